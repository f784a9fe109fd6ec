/*
 * Edits go straight to the document's strips, and `refresh()` then reads the strip back into
 * `m_content`, from which the widgets are filled. The handlers work out new bounds from that same
 * snapshot, so it has to be renewed after a range or limit is written. Text fields write on
 * `textEdited`, which `setText` doesn't emit, while the check boxes write on `toggled`, which
 * `setChecked` does emit and which `refresh()` therefore blocks. Document and pane are held
 * weakly, and once either is gone `refresh()` does nothing.
 */
#include "TesselApp/Timeline/Views/StripOptionsPopover.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/StripFieldText.h"
#include "TesselApp/Timeline/TimelinePaneModel.h"

#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselTooltips.h>
#include <Inspector/InspectorKeySuggestionMenu.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {
/// The field's width: 70 points, or what its text needs, so that no bound shows only its tail.
void fitWidth(QLineEdit *field)
{
    const QMargins margins = field->textMargins() + field->contentsMargins();
    // QLineEdit keeps two pixels of its own on each side, and the frame its style draws.
    const int frame = 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
    // With no margins and a frame one pixel wide, a text 80 pixels wide needs 80 + 4 + 2 + 2 = 88,
    // which is used; one of 30 needs 38 and gets the minimum of 70.
    const int needed
        = field->fontMetrics().horizontalAdvance(field->text()) + margins.left() + margins.right() + 4 + frame + 2;
    field->setFixedWidth(std::max(70, needed));
}

QLineEdit *numberField(QWidget *parent, const QString &name)
{
    auto *field = new QLineEdit(parent);
    field->setAccessibleName(name);
    field->setFixedWidth(70);
    // `textChanged` fires for typing and for `setText` alike, so the width also follows numbers
    // filled in by a refresh.
    QObject::connect(field, &QLineEdit::textChanged, field, [field] { fitWidth(field); });
    return field;
}

QLabel *dash()
{
    auto *label = new QLabel(QStringLiteral("\u2013"));
    QPalette palette = label->palette();
    // The ink starts from the label's own text colour, so the fainter dash still suits a light or
    // dark palette.
    QColor ink = palette.color(QPalette::WindowText);
    ink.setAlphaF(0.55F);
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    return label;
}

// The column owns the new row, and widgets added to the row become children of the widget the
// column lays out.
QHBoxLayout *row(QVBoxLayout *column)
{
    auto *layout = new QHBoxLayout;
    layout->setSpacing(4);
    column->addLayout(layout);
    return layout;
}

/// Shows a stored number unless the field is being typed in.
void showNumber(QLineEdit *field, double value)
{
    // A refresh runs during typing, and rewriting the focused field would replace a half-typed
    // number and move the cursor.
    if (!field->hasFocus())
        field->setText(StripFieldText::trimmedNumber(value));
}

/// Once an entry ends (Return or the focus going), the field shows the bound the strip now holds: an
/// entry past the other bound was taken as that bound, and the field says so.
void showStoredWhenDone(QLineEdit *field, const std::function<std::optional<double>()> &stored)
{
    // Return leaves the focus in the field, where `showNumber` would skip it, so the text is set
    // here regardless of focus.
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, stored] {
        if (const std::optional<double> value = stored())
            field->setText(StripFieldText::trimmedNumber(*value));
    });
}
} // namespace

StripOptionsPopover::StripOptionsPopover(
    TesselDocument &document, TimelinePaneModel &pane, const QString &stripID, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_document(&document)
    , m_pane(&pane)
    , m_stripID(stripID)
{
    setObjectName(QStringLiteral("stripOptionsPopover"));
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(QStringLiteral("Strip Options"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    // Looks the strips up at each use, giving null once the document is gone; handlers copy this
    // lambda and test its result.
    const auto strips = [this]() -> DocumentStrips * { return m_document ? &m_document->strips() : nullptr; };

    QHBoxLayout *parameter = row(column);
    parameter->addWidget(new QLabel(QStringLiteral("Parameter:")));
    m_parameterLabel = new QLabel;
    parameter->addWidget(m_parameterLabel);
    m_parameterMenu = new TesselSmallMenu;
    m_parameterMenu->setFixedWidth(110);
    m_parameterMenu->setAccessibleName(QStringLiteral("Parameter"));
    m_parameterMenu->setOnSelect([this, strips](const std::optional<QString> &key) {
        if (DocumentStrips *s = strips(); s && key)
            s->setFlexParameter(m_stripID, *key);
    });
    parameter->addWidget(m_parameterMenu);
    m_suggestions = new InspectorKeySuggestionMenu;
    parameter->addWidget(m_suggestions);
    m_newKey = new QLineEdit;
    m_newKey->setPlaceholderText(QStringLiteral("or new key\u2026"));
    m_newKey->setAccessibleName(m_newKey->placeholderText());
    m_newKey->setFixedWidth(90);
    // The unfinished key is kept in the pane, so it outlives this popover and `refresh()` can put
    // it back.
    connect(m_newKey, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_pane)
            m_pane->stripOptionsDraftKey = text;
    });
    connect(m_newKey, &QLineEdit::returnPressed, this, [this, strips] {
        const QString key = m_newKey->text();
        if (key.isEmpty())
            return;
        if (DocumentStrips *s = strips())
            s->setFlexParameter(m_stripID, key);
        // Clearing the field emits no `textEdited`, so the draft has to be emptied separately.
        if (m_pane)
            m_pane->stripOptionsDraftKey.clear();
        // After Return the field still has the focus, and `refresh()` would leave its text alone.
        m_newKey->clear();
        refresh();
    });
    parameter->addWidget(m_newKey);
    parameter->addStretch(1);

    QHBoxLayout *range = row(column);
    range->addWidget(new QLabel(QStringLiteral("Range:")));
    m_lower = numberField(this, QStringLiteral("Range lower bound"));
    m_upper = numberField(this, QStringLiteral("Range upper bound"));
    range->addWidget(m_lower);
    range->addWidget(dash());
    range->addWidget(m_upper);
    range->addStretch(1);
    // Each bound is read against the other as shown when the field was drawn.
    connect(m_lower, &QLineEdit::textEdited, this, [this, strips](const QString &text) {
        // Text that doesn't parse changes nothing and stays in the field. Text that does is stored
        // at each keystroke, before the entry is finished.
        if (const std::optional<double> value = StripFieldText::parsedDouble(text))
            if (DocumentStrips *s = strips()) {
                s->setStripValueWindow(m_stripID, StripOptionsContent::withLower(m_content.shownWindow, *value));
                refresh();
            }
    });
    connect(m_upper, &QLineEdit::textEdited, this, [this, strips](const QString &text) {
        if (const std::optional<double> value = StripFieldText::parsedDouble(text))
            if (DocumentStrips *s = strips()) {
                s->setStripValueWindow(m_stripID, StripOptionsContent::withUpper(m_content.shownWindow, *value));
                refresh();
            }
    });

    // The bound is read from `m_content` when the entry ends, not when the connection is made.
    showStoredWhenDone(m_lower, [this] { return std::optional<double>(m_content.shownWindow.first); });
    showStoredWhenDone(m_upper, [this] { return std::optional<double>(m_content.shownWindow.second); });

    m_flip = new QCheckBox(QStringLiteral("Flip vertical axis"));
    connect(m_flip, &QCheckBox::toggled, this, [this, strips](bool on) {
        if (DocumentStrips *s = strips())
            s->setStripFlipsValueAxis(m_stripID, on);
    });
    column->addWidget(m_flip);

    // The limit row is a widget rather than a bare layout so that one `setVisible` call can hide
    // all of it.
    m_limitRow = new QWidget;
    auto *limit = new QHBoxLayout(m_limitRow);
    limit->setContentsMargins(0, 0, 0, 0);
    limit->setSpacing(4);
    m_limit = new QCheckBox(QStringLiteral("Limit:"));
    connect(m_limit, &QCheckBox::toggled, this, [this, strips](bool on) {
        // Ticking the box starts the limit at the range now shown, for example 0 to 10; unticking
        // it removes the limit.
        if (DocumentStrips *s = strips())
            s->setStripClampRange(m_stripID, on ? std::optional(m_content.shownWindow) : std::nullopt);
        refresh();
    });
    limit->addWidget(m_limit);
    m_limitLower = numberField(m_limitRow, QStringLiteral("Limit lower bound"));
    m_limitUpper = numberField(m_limitRow, QStringLiteral("Limit upper bound"));
    limit->addWidget(m_limitLower);
    limit->addWidget(dash());
    limit->addWidget(m_limitUpper);
    limit->addStretch(1);
    connect(m_limitLower, &QLineEdit::textEdited, this, [this, strips](const QString &text) {
        const std::optional<double> value = StripFieldText::parsedDouble(text);
        // The box can be ticked while `limitOn` is false, when its toggle is disabled, so the
        // snapshot decides whether a range is written.
        if (value && m_content.limitOn)
            if (DocumentStrips *s = strips())
                s->setStripClampRange(m_stripID, StripOptionsContent::withLower(m_content.limitFields, *value));
        refresh();
    });
    connect(m_limitUpper, &QLineEdit::textEdited, this, [this, strips](const QString &text) {
        const std::optional<double> value = StripFieldText::parsedDouble(text);
        if (value && m_content.limitOn)
            if (DocumentStrips *s = strips())
                s->setStripClampRange(m_stripID, StripOptionsContent::withUpper(m_content.limitFields, *value));
        refresh();
    });
    showStoredWhenDone(m_limitLower, [this] { return std::optional<double>(m_content.limitFields.first); });
    showStoredWhenDone(m_limitUpper, [this] { return std::optional<double>(m_content.limitFields.second); });
    column->addWidget(m_limitRow);
    // Must come last, since it uses every widget made above.
    refresh();
}

void StripOptionsPopover::refresh()
{
    if (!m_document || !m_pane)
        return;
    DocumentStrips &strips = m_document->strips();
    const Strip *strip = strips.strip(m_stripID);
    // If the strip is no longer found, the widgets and `m_content` keep their last values.
    if (!strip)
        return;
    // The snapshot is replaced before any widget is touched, so a handler that runs from here on
    // sees the new values.
    m_content = StripOptionsContent::of(strips, m_pane->valueWindows(), *strip);
    const StripOptionsContent &c = m_content;
    m_parameterLabel->setVisible(!c.flexible);
    m_parameterLabel->setText(c.parameterLabel);
    m_parameterMenu->setVisible(c.flexible);
    m_suggestions->setVisible(c.flexible);
    m_newKey->setVisible(c.flexible);
    if (c.flexible) {
        QList<TesselSmallMenuOption> options;
        for (const QString &key : c.parameterOptions)
            options << TesselSmallMenuOption{key, key};
        m_parameterMenu->setInputs(
            options, c.currentParameter, QStringLiteral("\u2014"), std::nullopt, TesselSmallMenuSize::compact);
        const QString stripID = m_stripID;
        // The callback copies the ID and a weak document pointer instead of `this`, so it doesn't
        // depend on the popover being alive.
        const QPointer<TesselDocument> doc = m_document;
        m_suggestions->setInputs(strips.flexParameterSuggestionGroups(m_stripID),
            QStringLiteral("Add one of the parameters Tessel itself uses"),
            [doc, stripID](const InspectorKeySuggestion &suggestion) {
                if (doc)
                    doc->strips().setFlexParameter(stripID, suggestion.key);
            });
        // Restores the draft, but not over a key being typed.
        if (!m_newKey->hasFocus())
            m_newKey->setText(m_pane->stripOptionsDraftKey);
    }
    showNumber(m_lower, c.shownWindow.first);
    showNumber(m_upper, c.shownWindow.second);
    m_flip->setVisible(c.showsFlip);
    {
        const QSignalBlocker blocker(m_flip);
        m_flip->setChecked(c.flipOn);
    }
    m_limitRow->setVisible(c.showsLimit);
    {
        // Unblocked, ticking the box here would run its handler: a strip limited to 2 to 8 and
        // showing 0 to 10 would have its limit overwritten with 0 to 10, and `refresh()` would be
        // entered again.
        const QSignalBlocker blocker(m_limit);
        // A disabled toggle shows as ticked even when `limitOn` is false.
        m_limit->setChecked(c.limitOn || !c.limitToggleEnabled);
    }
    m_limit->setEnabled(c.limitToggleEnabled);
    tesselTooltip(m_limit, c.limitHelp);
    showNumber(m_limitLower, c.limitFields.first);
    showNumber(m_limitUpper, c.limitFields.second);
    m_limitLower->setEnabled(c.limitFieldsEnabled);
    m_limitUpper->setEnabled(c.limitFieldsEnabled);
    // Comes after the visibility and text changes, because hidden widgets take no room in the
    // layout and the number fields set their own width.
    adjustSize();
}
