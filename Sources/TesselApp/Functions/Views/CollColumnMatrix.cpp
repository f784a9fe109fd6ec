/*
 * Shows coll columns in a table with a key picker each, or a plain text field when no table can be
 * made. setInputs stores the preview and mapping text, rebuilds the widgets when the table's shape
 * changes, then runs the m_updates closures that fill them. Edits leave through m_changed as new
 * mapping text and are not stored here, so the owner has to pass the text back through setInputs
 * for the display to follow.
 */
#include "TesselApp/Functions/Views/CollColumnMatrix.h"

#include <Text/TesselFont.h>

#include <QtGui/QFontDatabase>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace {

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(10);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

CollColumnMatrix::CollColumnMatrix(const QString &fieldTitle, QWidget *parent)
    : QWidget(parent)
    , m_fieldTitle(fieldTitle)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
}

void CollColumnMatrix::setInputs(const QList<QStringList> &preview, const QString &columns)
{
    m_preview = preview;
    m_columns = columns;
    const std::optional<CollColumnRows> rows = CollColumnRows::make(m_preview, m_columns);
    const qsizetype shape = rows && !m_preview.isEmpty() ? rows->rows.size() : -1;
    // m_shape starts at -2, which neither the plain field (-1) nor a row count can equal, so the
    // first call always builds.
    if (shape != m_shape) {
        m_shape = shape;
        rebuild();
    }
    update();
}

void CollColumnMatrix::rebuild()
{
    // A pick in the old content can lead back here through m_changed, so its widgets must outlive
    // the running signal.
    if (m_content)
        m_content->deleteLater();
    // The closures hold plain pointers into the old content and must go before the next update.
    m_updates.clear();
    m_content = new QWidget;
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_layout->addWidget(m_content);

    const std::optional<CollColumnRows> rows = CollColumnRows::make(m_preview, m_columns);
    if (m_shape < 0) {
        auto *field = new QLineEdit;
        field->setObjectName(QStringLiteral("columnsField"));
        field->setPlaceholderText(m_fieldTitle);
        // textEdited reports typing only, so the setText in the closure below is not sent out as a
        // change.
        connect(field, &QLineEdit::textEdited, this, [this](const QString &text) {
            if (m_changed)
                m_changed(text);
        });
        layout->addWidget(field);
        layout->addWidget(caption(QStringLiteral("Choose a coll file above to see its columns.")));
        m_updates.append([this, field](const CollColumnRows &) {
            if (!field->hasFocus() && field->text() != m_columns)
                field->setText(m_columns);
        });
        return;
    }
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    int column = 0;
    for (const char *header : {"Column", "First values", "Parameter"})
        grid->addWidget(caption(QString::fromLatin1(header)), 0, column++);
    for (const CollColumnRows::Row &row : rows->rows) {
        // The captions take grid row 0 and each column sits in the grid row of its own number.
        const int at = int(row.column);
        grid->addWidget(new QLabel(QString::number(row.column)), at, 0);
        auto *values = new QLabel;
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(12);
        values->setFont(mono);
        // Long values are cut off instead of widening the table.
        values->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addWidget(values, at, 1);
        grid->addWidget(keyControl(row), at, 2);
        const std::int64_t number = row.column;
        m_updates.append([values, number](const CollColumnRows &now) {
            for (const CollColumnRows::Row &r : now.rows)
                if (r.column == number) {
                    const bool missing = r.values.isEmpty();
                    values->setText(missing ? QStringLiteral("not in this file") : r.values.join(QStringLiteral("  ")));
                    values->setStyleSheet(missing ? QStringLiteral("color: red;") : QString());
                }
        });
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
}

QWidget *CollColumnMatrix::keyControl(const CollColumnRows::Row &row)
{
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *picker = new QComboBox;
    picker->setObjectName(QStringLiteral("collKey%1").arg(row.column));
    picker->setFixedWidth(110);
    picker->addItem(QStringLiteral("None"), QString());
    for (const QString &key : CollColumnRows::commonKeys())
        picker->addItem(key, key);
    picker->addItem(QStringLiteral("Other\u2026"), CollColumnRows::otherValue());
    auto *typed = new QLineEdit;
    typed->setObjectName(QStringLiteral("collTyped%1").arg(row.column));
    typed->setPlaceholderText(QStringLiteral("key"));
    typed->setFixedWidth(90);
    layout->addWidget(picker);
    layout->addWidget(typed);
    const std::int64_t number = row.column;
    const auto write = [this, number](const QString &key) {
        // The mapping is parsed again at each edit, so changes made to other columns since the row
        // was built are kept.
        if (const std::optional<CollColumnRows> now = CollColumnRows::make(m_preview, m_columns); now && m_changed)
            m_changed(now->columns(number, key));
    };
    connect(picker, &QComboBox::activated, this, [this, picker, number, write](int index) {
        const QString value = picker->itemData(index).toString();
        if (value == CollColumnRows::otherValue()) {
            // The key stays assigned; only the field opens.
            m_typing.insert(number);
            update();
            return;
        }
        m_typing.remove(number);
        write(value);
    });
    connect(typed, &QLineEdit::textEdited, this, write);
    m_updates.append([this, picker, typed, number](const CollColumnRows &now) {
        for (const CollColumnRows::Row &r : now.rows) {
            if (r.column != number)
                continue;
            // A key outside the common list opens the text field even if "Other…" was never
            // picked.
            const bool typing
                = m_typing.contains(number) || (!r.key.isEmpty() && !CollColumnRows::commonKeys().contains(r.key));
            // "Other…" is the last item; findData gives -1 for an unknown key, which max turns
            // into "None" at 0.
            picker->setCurrentIndex(typing ? picker->count() - 1 : std::max(0, picker->findData(r.key)));
            typed->setVisible(typing);
            if (!typed->hasFocus() && typed->text() != r.key)
                typed->setText(r.key);
        }
    });
    return cell;
}

void CollColumnMatrix::update()
{
    const std::optional<CollColumnRows> rows = CollColumnRows::make(m_preview, m_columns);
    const CollColumnRows none;
    // Without a mapping the closures still run, on empty rows, because the plain field takes its
    // text from m_columns.
    for (const auto &apply : m_updates)
        apply(rows ? *rows : none);
}
