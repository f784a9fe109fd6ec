/*
 * Shows one strip's settings as a column of rows and writes edits back to the document. refresh()
 * reads the strip into m_content, gives each row a key, has m_rows match widgets to the keys, and
 * passes rows whose data changed to updateRow(). Edits take the other path: handlers connected in
 * makeRow() write to the document, and the popover's other rows follow at the next refresh().
 * m_keys and m_shown hold the order and data of the last refresh, so both must be replaced
 * together.
 */
#include "TesselApp/Timeline/Views/StripSettingsPopover.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/HelpTopicPresenter.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/StripFieldText.h"

#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselSymbolButton.h>
#include <Controls/TesselTooltips.h>

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace {
using Row = StripSettingsRow;

// Scales the label's current font and sets the alpha of its text colour, then returns the same
// label so that a new one can be styled in place. The font needs a point size, as the factor
// multiplies it: 10 points at 0.85 give 8.5. The alpha replaces the palette's own rather than
// multiplying it.
QLabel *styled(QLabel *label, double scale, double alpha)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    QPalette palette = label->palette();
    QColor ink = palette.color(QPalette::WindowText);
    ink.setAlphaF(float(alpha));
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    return label;
}

// Dynamic property in which makeRow() stores a row's setting as an int, and by which rowWidget()
// finds it again.
const char *settingProperty = "stripSetting";
} // namespace

// Builds the parts that stay, the header line and the footer; the closing refresh() puts the rows
// between them, so the popover is filled before it is first shown.
StripSettingsPopover::StripSettingsPopover(TesselDocument &document, const QString &stripID, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_document(&document)
    , m_stripID(stripID)
{
    setObjectName(QStringLiteral("stripSettingsPopover"));
    setAccessibleName(QStringLiteral("Strip Settings"));
    setFrameShape(QFrame::StyledPanel);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(8);
    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(4);
    m_header = new QLabel;
    m_header->setObjectName(QStringLiteral("stripSettingsHeader"));
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    headerRow->addWidget(m_header);
    headerRow->addStretch(1);
    m_help = new TesselSymbolButton(QStringLiteral("questionmark.circle"));
    m_help->setObjectName(QStringLiteral("stripSettingsHelp"));
    // Reads m_content at the click, not when connected, so the topic is that of the latest
    // refresh.
    connect(m_help, &QAbstractButton::clicked, this, [this] {
        if (m_content.topic)
            HelpTopicPresenter::showTopic(*m_content.topic);
    });
    headerRow->addWidget(m_help);
    m_layout->addLayout(headerRow);
    // As faint as a hint can be and still read.
    m_footer = styled(new QLabel, 0.8, 0.45);
    m_footer->setObjectName(QStringLiteral("stripSettingsFooter"));
    m_footer->setWordWrap(true);
    // The fixed width also marks the label for the height pass in refresh(), which picks wrapping
    // labels whose minimum and maximum widths are equal.
    m_footer->setFixedWidth(200);
    m_footer->setAlignment(Qt::AlignHCenter);
    m_layout->addWidget(m_footer, 0, Qt::AlignHCenter);
    refresh();
}

// Tied to hiding rather than to a button, so closed() goes out whichever way the popup ends: a
// click outside, Escape or a call to close().
void StripSettingsPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    emit closed();
}

// Builds the identity that decides whether a row keeps its widget. A setting numbered 3 shown as
// kind 4 gives "s3:4", wherever it stands, so a field survives rows coming and going above it; a
// new kind gives a new key, and so a widget of the right class. For rows without a setting the
// index tells two equal texts apart. A setting may appear once per kind, or two rows would share a
// key.
QString StripSettingsPopover::keyOf(const StripSettingsRow &row, int index)
{
    // Fields keep their identity by what they edit; texts by their place and words.
    if (row.setting)
        return QStringLiteral("s%1:%2").arg(int(row.setting.value())).arg(int(row.kind));
    return QStringLiteral("t%1:%2:%3").arg(index).arg(int(row.kind)).arg(row.text);
}

QWidget *StripSettingsPopover::rowWidget(StripSetting setting) const
{
    // The validity check matters: a row without the property would read as 0 and pass for the
    // setting whose value is 0.
    for (QWidget *widget : rowWidgets())
        if (widget->property(settingProperty).isValid() && widget->property(settingProperty).toInt() == int(setting))
            return widget;
    return nullptr;
}

// Follows m_keys, so the widgets come in the order of the last refresh, top first.
QList<QWidget *> StripSettingsPopover::rowWidgets() const
{
    QList<QWidget *> out;
    for (const QString &key : m_keys)
        if (QWidget *widget = m_rows.find(key))
            out << widget;
    return out;
}

void StripSettingsPopover::refresh()
{
    // The guarded pointer turns null when the document is destroyed; the popover then keeps what
    // it last showed.
    if (!m_document)
        return;
    // The strip may have been removed while the popover is open, which also leaves everything as
    // it was.
    const Strip *strip = m_document->strips().strip(m_stripID);
    if (!strip)
        return;
    m_content = StripSettingsContent::of(
        *strip, StripSettingsContext::of(*m_document, *strip, ApplicationPreferences::instance()));
    m_header->setText(m_content.header);
    m_help->setVisible(m_content.topic.has_value());
    if (m_content.topic)
        tesselTooltip(m_help, *m_content.topic + QStringLiteral(" reference"));
    m_footer->setText(m_content.footer);

    QList<QString> keys;
    // The maker passed to sync() receives just a key, so the rows are kept by key for it to look
    // up.
    QHash<QString, Row> rows;
    for (int i = 0; i < m_content.rows.size(); ++i) {
        const QString key = keyOf(m_content.rows[i], i);
        keys << key;
        rows.insert(key, m_content.rows[i]);
    }
    const QList<QWidget *> widgets
        = m_rows.sync(keys, [this, &rows](const QString &key) { return makeRow(rows.value(key)); });
    for (int i = 0; i < widgets.size(); ++i) {
        QWidget *widget = widgets[i];
        // Taken out and put back at each refresh, so that kept widgets follow a changed order.
        // Position 0 is the header line, hence 1 + i: three rows take places 1 to 3, above the
        // footer.
        m_layout->removeWidget(widget);
        m_layout->insertWidget(1 + i, widget, 0, Qt::AlignLeft);
        const Row &row = rows.value(keys[i]);
        // The contains() test is needed because value() answers a default row for an unknown key,
        // and a new row equal to that default would never be filled in.
        if (!m_shown.contains(keys[i]) || m_shown.value(keys[i]) != row)
            updateRow(widget, row);
    }
    // Assistive tools read each field and menu by the caption above it.
    for (int i = 1; i < widgets.size(); ++i)
        if (rows.value(keys[i]).setting && rows.value(keys[i - 1]).kind == Row::Kind::caption)
            widgets[i]->setAccessibleName(rows.value(keys[i - 1]).text);
    m_keys = keys;
    // Replaced after the loop above, which compares each row with what the previous refresh
    // showed.
    m_shown = rows;
    // A layout asks a wrapping label its height for the layout's width, wider than the label's own:
    // each gets the height its fixed width needs.
    for (QLabel *label : findChildren<QLabel *>())
        if (label->wordWrap() && label->minimumWidth() == label->maximumWidth())
            label->setMinimumHeight(label->heightForWidth(label->maximumWidth()));
    // The footer wraps: its height is known only once the rows and their fonts are laid out.
    ensurePolished();
    // The label heights set above must enter the layout before adjustSize() asks for its size, or
    // the popup would take the old one.
    m_layout->invalidate();
    m_layout->activate();
    adjustSize();
}

// Makes the widget for a row's kind and connects its edits; texts and values are left to
// updateRow(), apart from the segment buttons, which are created here with their titles. The
// handlers capture copies, not the row, because the row passed in does not outlive the refresh.
// The document is captured as a guarded pointer and tested at each edit.
QWidget *StripSettingsPopover::makeRow(const StripSettingsRow &row)
{
    QWidget *widget = nullptr;
    const QPointer<TesselDocument> doc = m_document;
    const QString stripID = m_stripID;
    const std::optional<StripSetting> setting = row.setting;
    switch (row.kind) {
    case Row::Kind::caption:
        widget = styled(new QLabel, 0.85, 0.55);
        break;
    case Row::Kind::help: {
        auto *label = styled(new QLabel, 0.85, 0.55);
        label->setWordWrap(true);
        label->setFixedWidth(220);
        widget = label;
        break;
    }
    case Row::Kind::note:
        widget = styled(new QLabel, 0.8, 0.26);
        break;
    case Row::Kind::warning: {
        auto *label = new QLabel;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 149, 0));
        label->setPalette(palette);
        widget = label;
        break;
    }
    case Row::Kind::menu: {
        auto *menu = new TesselSmallMenu;
        menu->setFixedWidth(200);
        menu->setOnSelect([doc, stripID, setting](const std::optional<QString> &id) {
            if (doc && setting)
                StripSettingsWrites::choice(doc->strips(), stripID, *setting, id);
        });
        widget = menu;
        break;
    }
    case Row::Kind::textField:
    case Row::Kind::integerField: {
        auto *field = new QLineEdit;
        field->setFixedWidth(200);
        // textEdited fires for typing but not for setText(), so filling the field from updateRow()
        // writes nothing back.
        connect(field, &QLineEdit::textEdited, field, [doc, stripID, setting](const QString &text) {
            if (doc && setting)
                StripSettingsWrites::text(doc->strips(), stripID, *setting, text);
        });
        widget = field;
        break;
    }
    case Row::Kind::segments: {
        auto *holder = new QWidget;
        // As wide as the fields, or as its segments need where there are many (the installed shells).
        holder->setMinimumWidth(200);
        auto *layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *group = new QButtonGroup(holder);
        group->setExclusive(true);
        for (int i = 0; i < row.segments.size(); ++i) {
            auto *button = new QPushButton(row.segments[i]);
            button->setCheckable(true);
            button->setFlat(true);
            // The button's id is its index in the segments, which the click handler uses to find
            // the choice to write.
            group->addButton(button, i);
            layout->addWidget(button);
        }
        const QStringList segments = row.segments;
        // idClicked answers to the user's clicks, not to setChecked(), so showing a selection does
        // not write one.
        connect(group, &QButtonGroup::idClicked, holder, [doc, stripID, setting, segments](int id) {
            if (doc && setting && id >= 0 && id < segments.size())
                StripSettingsWrites::choice(doc->strips(), stripID, *setting, segments[id]);
        });
        widget = holder;
        break;
    }
    case Row::Kind::stepper: {
        auto *holder = new QWidget;
        holder->setFixedWidth(260);
        auto *layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = styled(new QLabel, 0.85, 0.85);
        label->setObjectName(QStringLiteral("groupLabel"));
        layout->addWidget(label, 1);
        auto *spin = new QSpinBox;
        // The same limits as the clamp in updateRow(); change both together.
        spin->setRange(0, 99);
        spin->setSingleStep(1);
        layout->addWidget(spin);
        // valueChanged fires for setValue() as well, so updateRow() must block the signals of the
        // spin box.
        connect(spin, &QSpinBox::valueChanged, spin, [doc, stripID](int value) {
            if (doc)
                StripSettingsWrites::group(doc->strips(), stripID, value);
        });
        widget = holder;
        break;
    }
    case Row::Kind::toggle: {
        auto *box = new QCheckBox;
        // This row writes to the document's view state, not to the strip, which is why the handler
        // captures no strip id.
        connect(box, &QCheckBox::toggled, box, [doc](bool on) {
            if (doc)
                doc->viewState().setShowsCsoundClassPicker(on);
        });
        widget = box;
        break;
    }
    }
    // Rows without a setting get no property, and rowWidget() passes over them.
    if (row.setting)
        widget->setProperty(settingProperty, int(*row.setting));
    widget->setParent(this);
    return widget;
}

// Fills a widget with its row's current data. The casts rely on the kind being part of the key: a
// widget kept under a key was made by makeRow() for that same kind. A kind added to one switch
// needs its case in the other.
void StripSettingsPopover::updateRow(QWidget *widget, const StripSettingsRow &row)
{
    switch (row.kind) {
    case Row::Kind::caption:
    case Row::Kind::help:
    case Row::Kind::note:
        static_cast<QLabel *>(widget)->setText(row.text);
        // A single '<' makes the whole text rich; without one it is shown literally, so an
        // ampersand stays as written.
        static_cast<QLabel *>(widget)->setTextFormat(row.text.contains(u'<') ? Qt::RichText : Qt::PlainText);
        break;
    case Row::Kind::warning:
        static_cast<QLabel *>(widget)->setText(QStringLiteral("\u26a0 ") + row.text);
        break;
    case Row::Kind::menu: {
        QList<TesselSmallMenuOption> options;
        for (const auto &[id, title] : row.options)
            options << TesselSmallMenuOption{id, title};
        static_cast<TesselSmallMenu *>(widget)->setInputs(
            options, row.selection, row.placeholder, row.noneTitle, TesselSmallMenuSize::compact);
        break;
    }
    case Row::Kind::textField:
    case Row::Kind::integerField: {
        auto *field = static_cast<QLineEdit *>(widget);
        field->setPlaceholderText(row.placeholder);
        // A field being typed in keeps its text and its cursor.
        if (!field->hasFocus() && field->text() != row.fieldText)
            field->setText(row.fieldText);
        break;
    }
    case Row::Kind::segments: {
        // findChildren() lists the buttons in the order they were created, which is the order of
        // the segments, so the position can be compared with selectedSegment.
        const QList<QAbstractButton *> buttons = widget->findChildren<QAbstractButton *>();
        for (int i = 0; i < buttons.size(); ++i) {
            const QSignalBlocker blocker(buttons[i]);
            buttons[i]->setChecked(i == row.selectedSegment);
        }
        break;
    }
    case Row::Kind::stepper: {
        widget->findChild<QLabel *>(QStringLiteral("groupLabel"))->setText(row.text);
        auto *spin = widget->findChild<QSpinBox *>();
        // Without the blocker, showing a value would write it back to the document in the middle
        // of a refresh. A stored 120 is displayed as 99, and the write would replace the 120.
        const QSignalBlocker blocker(spin);
        spin->setValue(int(std::clamp<qint64>(row.value, 0, 99)));
        break;
    }
    case Row::Kind::toggle: {
        auto *box = static_cast<QCheckBox *>(widget);
        // Keeps setChecked() from reaching the toggled handler, which would write the view state
        // again.
        const QSignalBlocker blocker(box);
        box->setText(row.text);
        box->setChecked(row.on);
        break;
    }
    }
}
