/*
 * Builds a button whose pop-up lists suggested keys by group and reports a pick through callbacks.
 * setInputs() stores the groups and callbacks; open() creates the pop-up's frame, scroll area and
 * column, and fill() puts the headers and rows into that column and sizes the scroll area to them.
 * The pop-up deletes itself on closing, so m_popup has to be checked before m_column is used.
 * Picking runs the callback first and closes the pop-up afterwards.
 */
#include "Inspector/InspectorKeySuggestionMenu.h"

#include "Controls/TesselTooltips.h"
#include "Text/TesselFont.h"
#include "Text/TesselFontScope.h"
#include "Windows/ScreenFit.h"

#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// The content widget is fixed at this width and the rows are measured at it, so both must use the
// same number or wrapped details would get the wrong height.
constexpr int columnWidth = 260;
constexpr int popupMaximumHeight = 420;

// Adds the opacity effect but never takes it off, so it suits freshly built widgets only; fill()
// makes new ones for every change of state. The widget owns its effect.
void dimWhenDisabled(QWidget *widget, bool enabled)
{
    widget->setEnabled(enabled);
    if (!enabled) {
        auto *effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(0.45);
        widget->setGraphicsEffect(effect);
    }
}

/// A label of a dimmed row in the primary ink whether enabled or not: at the row's opacity only that
/// still reads on the pop-up's background (the grey of a disabled or secondary text would not).
void inPrimaryInk(QLabel *label)
{
    QPalette palette = label->palette();
    const QColor ink = palette.color(QPalette::Active, QPalette::WindowText);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, ink);
    label->setPalette(palette);
    // label() may have given this text the placeholder role, and the ink set above is stored under
    // WindowText, so the role has to change too.
    label->setForegroundRole(QPalette::WindowText);
}

QLabel *label(
    const QString &text, TesselFontRole role, int adjustment, QFont::Weight weight, QPalette::ColorRole colour)
{
    auto *made = new QLabel(text);
    made->setFont(tesselFont(role, adjustment, weight));
    made->setForegroundRole(colour);
    // Mouse events pass through the text to the row behind it; otherwise a click on a word would
    // not reach the button.
    made->setAttribute(Qt::WA_TransparentForMouseEvents);
    return made;
}

/// One suggestion: its key (and "already set" or its value) over its detail, all of it clickable.
class SuggestionRow : public QAbstractButton
{
public:
    SuggestionRow(const InspectorKeySuggestion &suggestion, int adjustment)
    {
        setObjectName(QStringLiteral("suggestion:") + suggestion.key);
        setAccessibleName(suggestion.key);
        auto *lines = new QVBoxLayout(this);
        lines->setContentsMargins(8, 4, 8, 4);
        lines->setSpacing(1);
        auto *first = new QHBoxLayout;
        first->setSpacing(4);
        first->addWidget(label(suggestion.key, TesselFontRole::label, adjustment, QFont::Normal, QPalette::WindowText));
        // Secondary texts in the placeholder grey: Mid is a shade of the background itself.
        if (suggestion.alreadyPresent)
            first->addWidget(label(QStringLiteral("already set"), TesselFontRole::detail, adjustment, QFont::Normal,
                QPalette::PlaceholderText));
        first->addStretch(1);
        if (!suggestion.alreadyPresent && !suggestion.value.isEmpty())
            first->addWidget(
                label(suggestion.value, TesselFontRole::detail, adjustment, QFont::Normal, QPalette::PlaceholderText));
        lines->addLayout(first);
        QLabel *detail
            = label(suggestion.detail, TesselFontRole::detail, adjustment, QFont::Normal, QPalette::PlaceholderText);
        detail->setWordWrap(true);
        lines->addWidget(detail);
        dimWhenDisabled(this, !suggestion.alreadyPresent);
        if (suggestion.alreadyPresent)
            for (QLabel *text : findChildren<QLabel *>())
                inPrimaryInk(text);
    }

protected:
    // The child labels draw the texts, so the row itself adds only the hover tint, and none when
    // the key is already present.
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse() || !isEnabled())
            return;
        QPainter painter(this);
        QColor hover = palette().color(QPalette::Highlight);
        hover.setAlphaF(0.25);
        painter.fillRect(rect(), hover);
    }
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }
};

} // namespace

InspectorKeySuggestionMenu::InspectorKeySuggestionMenu(QWidget *parent)
    : TesselSymbolButton(QStringLiteral("list.bullet"), parent)
{
    setAccessibleName(QStringLiteral("Add a Parameter"));
    // Nothing can be opened until setInputs() brings at least one group.
    setEnabled(false);
    connect(this, &QAbstractButton::clicked, this, [this] { open(); });
}

void InspectorKeySuggestionMenu::setInputs(QList<InspectorKeySuggestionGroup> groups, const QString &tooltip,
    std::function<void(const InspectorKeySuggestion &)> onPick,
    std::function<void(const InspectorKeySuggestionGroup &)> onPickAll)
{
    m_groups = std::move(groups);
    m_onPick = std::move(onPick);
    m_onPickAll = std::move(onPickAll);
    tesselTooltip(this, tooltip);
    setEnabled(!m_groups.isEmpty());
    // A pop-up that still exists is refilled and resized, but keeps its position: only open()
    // moves it.
    if (m_popup)
        fill();
}

bool InspectorKeySuggestionMenu::isOpen() const
{
    // A pop-up deleted on close goes away through a deferred delete, so the pointer can outlive
    // the closing for a moment; visibility tells the two states apart.
    return m_popup && m_popup->isVisible();
}

QFrame *InspectorKeySuggestionMenu::popup() const
{
    return isOpen() ? m_popup.data() : nullptr;
}

void InspectorKeySuggestionMenu::open()
{
    // The disabled button already stops clicks, but open() can also be called directly.
    if (m_groups.isEmpty())
        return;
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        // Closing deletes the frame with everything in it, and the QPointer then turns null.
        // m_column is a plain pointer that does not, hence the rule to test m_popup first.
        m_popup->setAttribute(Qt::WA_DeleteOnClose);
        m_popup->setFrameShape(QFrame::StyledPanel);
        auto *outer = new QVBoxLayout(m_popup);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(m_popup);
        scroll->setObjectName(QStringLiteral("suggestionScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setWidgetResizable(true);
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("suggestionColumn"));
        content->setFixedWidth(columnWidth);
        m_column = new QVBoxLayout(content);
        m_column->setContentsMargins(0, 4, 0, 4);
        m_column->setSpacing(0);
        scroll->setWidget(content);
        outer->addWidget(scroll);
    }
    // Has to run before adjustSize(): it gives the scroll area the fixed size from which the
    // pop-up takes its own.
    fill();
    // Below the button, or above it where the screen has no room below.
    m_popup->adjustSize();
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    const QScreen *shown = screen();
    // Without a screen the column is centred under the button. A button at x 400, y 100, 24 wide
    // and 24 high has its centre at x 411 and its bottom at y 123, so the pop-up goes to x 281, y
    // 124.
    m_popup->move(shown != nullptr
            ? ScreenFit::popoverGeometry(m_popup->size(), anchor, shown->availableGeometry()).topLeft()
            : QPoint(anchor.center().x() - columnWidth / 2, anchor.bottom() + 1));
    m_popup->show();
}

void InspectorKeySuggestionMenu::closePopup()
{
    if (m_popup)
        m_popup->close();
}

// Rebuilds the column from m_groups and then fits the scroll area to it. Needs a live pop-up, as
// it uses m_column and m_popup unchecked.
void InspectorKeySuggestionMenu::fill()
{
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget's delete is deferred because a pick callback that calls setInputs() leads here
    // while the clicked row is still emitting its signal.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The popup is a window of its own: it takes the text size of the window its button is in.
    const TesselFontScope *scope = TesselFontScope::of(this);
    const int adjustment = scope != nullptr ? scope->adjustment() : 0;
    for (const InspectorKeySuggestionGroup &group : std::as_const(m_groups)) {
        auto *header = new QWidget;
        header->setObjectName(QStringLiteral("group:") + group.name);
        auto *line = new QHBoxLayout(header);
        line->setContentsMargins(8, 8, 8, 2);
        line->setSpacing(4);
        line->addWidget(label(
            group.name.toUpper(), TesselFontRole::detail, adjustment, QFont::DemiBold, QPalette::PlaceholderText));
        line->addStretch(1);
        // A group of one gets no "Add All", since its single row does the same.
        if (m_onPickAll && group.suggestions.size() >= 2) {
            auto *all = new QPushButton(QStringLiteral("Add All"));
            all->setObjectName(QStringLiteral("addAll:") + group.name);
            all->setFlat(true);
            all->setFont(tesselFont(TesselFontRole::detail, adjustment, QFont::Normal));
            all->setForegroundRole(QPalette::PlaceholderText);
            all->setAccessibleName(QStringLiteral("Add All ") + group.name);
            tesselTooltip(all, QStringLiteral("Add every ") + group.name + QStringLiteral(" parameter not set yet"));
            // One missing key is enough to keep the button enabled; it is dimmed only when the
            // whole group is set.
            const bool allPresent = std::all_of(group.suggestions.cbegin(), group.suggestions.cend(),
                [](const InspectorKeySuggestion &s) { return s.alreadyPresent; });
            dimWhenDisabled(all, !allPresent);
            // The group is captured by value, so the handler does not depend on m_groups, which
            // setInputs() may replace. The callback gets the group whole, keys already present
            // included, and has to tell them apart by alreadyPresent.
            connect(all, &QPushButton::clicked, this, [this, group] {
                if (m_onPickAll)
                    m_onPickAll(group);
                closePopup();
            });
            line->addWidget(all);
        }
        m_column->addWidget(header);
        // Shown now, not on the next turn as a child added to an open popup is: the height below
        // counts only shown rows.
        header->show();
        for (const InspectorKeySuggestion &suggestion : group.suggestions) {
            auto *row = new SuggestionRow(suggestion, adjustment);
            // Also holds its own copy of the suggestion. A row already present is disabled and so
            // emits no click.
            connect(row, &QAbstractButton::clicked, this, [this, suggestion] {
                if (m_onPick)
                    m_onPick(suggestion);
                closePopup();
            });
            m_column->addWidget(row);
            row->show();
        }
    }
    // Each row as high as its wrapped detail needs at the column's width.
    for (SuggestionRow *row :
        m_column->parentWidget()->findChildren<SuggestionRow *>(QString(), Qt::FindDirectChildrenOnly))
        if (const int height = row->heightForWidth(columnWidth); height > 0)
            row->setFixedHeight(height);
    // Applies the row heights just fixed at once, so that the measurement below includes them.
    m_column->activate();
    QWidget *content = m_column->parentWidget();
    auto *scroll = m_popup->findChild<QScrollArea *>(QStringLiteral("suggestionScroll"));
    // heightForWidth() answers -1 when nothing in the layout depends on the width; the size hint
    // then serves instead.
    const int wanted = content->heightForWidth(columnWidth) > 0 ? content->heightForWidth(columnWidth)
                                                                : content->sizeHint().height();
    // Past the maximum the scroll area is widened by the bar, so the bar does not cover the
    // column. A wanted height of 600 gives 420 and room for the bar; 300 stays 300 at the plain
    // 260 width.
    const int bar = wanted > popupMaximumHeight ? scroll->verticalScrollBar()->sizeHint().width() : 0;
    scroll->setFixedSize(columnWidth + bar, std::min(wanted, popupMaximumHeight));
}
