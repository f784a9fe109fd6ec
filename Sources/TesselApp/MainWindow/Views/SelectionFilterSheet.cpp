/*
 * Builds a window-modal dialog that edits a list of conditions and hands them to the document to
 * run. The rows in m_rows are the state, and the table widgets are a throwaway picture of them. A
 * menu choice, an add or a remove changes m_rows and queues rebuildTable(), while typing a value
 * just stores the text and updates the Select button. If the layer offers no keys there is no
 * table, and a message takes its place.
 */
#include "TesselApp/MainWindow/Views/SelectionFilterSheet.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"

#include <Controls/TesselButton.h>
#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselTooltips.h>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr std::array comparators{SelectionComparator::equal, SelectionComparator::notEqual,
    SelectionComparator::greater, SelectionComparator::greaterOrEqual, SelectionComparator::less,
    SelectionComparator::lessOrEqual};

QLabel *secondary(const QString &text, int pointSize, bool semibold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pointSize);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// The keys are read once, from the layer that is active as the sheet is built; nothing here asks
// playback for them again.
SelectionFilterSheet::SelectionFilterSheet(TesselDocument &document, QWidget *parent)
    : QDialog(parent)
    , m_document(&document)
    , m_rows(document.playback().selectableParameterKeysInActiveLayer())
{
    setObjectName(QStringLiteral("selectionFilterSheet"));
    setWindowTitle(QStringLiteral("Select by Parameter"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    auto *title = new QLabel(QStringLiteral("Select by Parameter"), this);
    QFont headline = title->font();
    headline.setWeight(QFont::Bold);
    title->setFont(headline);
    column->addWidget(title);

    if (m_rows.offeredKeys().isEmpty()) {
        auto *empty
            = new QLabel(QStringLiteral("The events in this layer carry no numeric parameters to compare."), this);
        empty->setObjectName(QStringLiteral("noParameters"));
        empty->setWordWrap(true);
        empty->setMaximumWidth(360);
        empty->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(empty);
    } else {
        // Created in this branch alone, so table() answers null when there are no keys, and a null
        // m_tableLayout is how rebuildTable() knows that case.
        m_table = new QWidget(this);
        m_tableLayout = new QVBoxLayout(m_table);
        m_tableLayout->setContentsMargins(0, 0, 0, 0);
        m_tableLayout->setSpacing(6);
        column->addWidget(m_table);
        m_note = secondary(QStringLiteral("An event is selected only if it matches every row."), 11, false, this);
        m_note->setObjectName(QStringLiteral("everyRowNote"));
        column->addWidget(m_note);
        m_rows.addFirstRow();
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_select = new QPushButton(QStringLiteral("Select"), this);
    m_select->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(m_select);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_select, &QPushButton::clicked, this, &SelectionFilterSheet::run);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because rebuildTable() ends in updateSelect() on both of its paths, and that
    // needs m_select to exist.
    rebuildTable();
}

// A position outside the list answers null. The pointer is good until the next rebuildTable(),
// which replaces the fields.
QLineEdit *SelectionFilterSheet::thresholdField(int position) const
{
    return m_fields.value(position);
}

// Throws away the header and rows and builds them again from m_rows, so the focus and cursor of a
// value field are lost too. That is why typing doesn't come through here.
void SelectionFilterSheet::rebuildTable()
{
    m_fields.clear();
    if (!m_tableLayout) {
        updateSelect();
        return;
    }
    // takeAt() hands over the layout item but not the widget it holds, so both need deleting.
    // deleteLater() keeps a widget alive until control is back in the event loop, in case its own
    // handler led here.
    while (QLayoutItem *item = m_tableLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The header repeats the widths, margins and spacing of the rows, which lines the columns up:
    // they start at 0, 150 + 8 = 158 and 158 + 70 + 8 = 236.
    auto *header = new QWidget(m_table);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    for (const auto &[text, width] : {std::pair{QStringLiteral("Parameter"), keyWidth},
             std::pair{QStringLiteral("Is"), comparatorWidth}, std::pair{QStringLiteral("Value"), valueWidth}}) {
        QLabel *label = secondary(text, 11, true, header);
        label->setFixedWidth(width);
        headerLayout->addWidget(label);
    }
    headerLayout->addStretch(1);
    m_tableLayout->addWidget(header);

    QList<TesselSmallMenuOption> keyOptions;
    for (const QString &key : m_rows.offeredKeys())
        keyOptions.append({key, key});
    QList<TesselSmallMenuOption> comparatorOptions;
    for (const SelectionComparator comparator : comparators)
        comparatorOptions.append({rawString(comparator), rawString(comparator)});

    for (const SelectionFilterRows::Row &row : m_rows.rows()) {
        // Handlers keep the id, not the row or its position, since adding or removing can move
        // rows before a handler runs. Those that edit a row look it up again and leave things
        // alone if it is gone.
        const int id = row.id;
        auto *line = new QWidget(m_table);
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto *key = new TesselSmallMenu(line);
        key->setFixedWidth(keyWidth);
        key->setTriggerAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        key->setInputs(keyOptions, row.key, QStringLiteral("\u2014"), std::nullopt, TesselSmallMenuSize::action);
        key->setOnSelect([this, id](const std::optional<QString> &chosen) {
            if (SelectionFilterRows::Row *edited = m_rows.row(id); edited && chosen) {
                edited->key = *chosen;
                // Queued because the rebuild discards the very menu whose handler is running. It
                // runs after the handler has returned, and is dropped if the sheet is destroyed
                // first.
                QMetaObject::invokeMethod(this, &SelectionFilterSheet::rebuildTable, Qt::QueuedConnection);
            }
        });
        auto *comparator = new TesselSmallMenu(line);
        comparator->setFixedWidth(comparatorWidth);
        comparator->setTriggerAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        comparator->setInputs(comparatorOptions, rawString(row.comparator), QStringLiteral("\u2014"), std::nullopt,
            TesselSmallMenuSize::action);
        comparator->setOnSelect([this, id](const std::optional<QString> &chosen) {
            SelectionFilterRows::Row *edited = m_rows.row(id);
            // No choice, or a string that names no comparator, leaves the row as it was and skips
            // the rebuild.
            const std::optional<SelectionComparator> value
                = chosen ? selectionComparatorFromRawString(*chosen) : std::nullopt;
            if (edited && value) {
                edited->comparator = *value;
                QMetaObject::invokeMethod(this, &SelectionFilterSheet::rebuildTable, Qt::QueuedConnection);
            }
        });
        auto *threshold = new QLineEdit(row.threshold, line);
        threshold->setFixedWidth(valueWidth);
        threshold->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // textEdited reports the user's typing and not a setText() from code. The text is stored
        // as typed, even if it isn't a number yet; updateSelect() then asks the rows whether they
        // can run.
        connect(threshold, &QLineEdit::textEdited, this, [this, id](const QString &text) {
            if (SelectionFilterRows::Row *edited = m_rows.row(id))
                edited->threshold = text;
            updateSelect();
        });
        // Return reaches the default button, which is enabled only while the rows can run.
        m_fields.append(threshold);
        auto *remove = new TesselButton(TesselButton::Style::action, QStringLiteral("\u2013"), line);
        tesselTooltip(remove, QStringLiteral("Remove this condition"));
        remove->setEnabled(m_rows.canRemove());
        connect(remove, &QAbstractButton::clicked, this, [this, id] {
            m_rows.remove(id);
            QMetaObject::invokeMethod(this, &SelectionFilterSheet::rebuildTable, Qt::QueuedConnection);
        });
        auto *add = new TesselButton(TesselButton::Style::action, QStringLiteral("+"), line);
        tesselTooltip(add, QStringLiteral("Add another condition"));
        connect(add, &QAbstractButton::clicked, this, [this, id] {
            m_rows.add(id);
            QMetaObject::invokeMethod(this, &SelectionFilterSheet::rebuildTable, Qt::QueuedConnection);
        });
        layout->addWidget(key);
        layout->addWidget(comparator);
        layout->addWidget(threshold);
        layout->addWidget(remove);
        layout->addWidget(add);
        layout->addStretch(1);
        m_tableLayout->addWidget(line);
    }
    // With a single row there is nothing to combine, so the note appears from the second row on.
    m_note->setVisible(m_rows.rows().size() >= 2);
    updateSelect();
}

void SelectionFilterSheet::updateSelect()
{
    m_select->setEnabled(m_rows.canRun());
}

void SelectionFilterSheet::run()
{
    // m_document turns null if the document is destroyed while the sheet is open. In that case, or
    // when the rows answer false, the sheet stays open.
    if (!m_document || !m_rows.run(*m_document))
        return;
    accept();
}
