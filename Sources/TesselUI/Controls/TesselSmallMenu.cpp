/*
 * Shows the current choice on a trigger button and builds a fresh pop-up list each time it opens.
 * Inputs are stored first and the trigger is updated from them; opening turns the same inputs into
 * rows, sizes the list and places it by the trigger. A clicked row reports its id to the callback,
 * and only then is the list closed. The stored selection changes through new inputs alone, so the
 * caller has to send the choice back for the trigger to show it.
 */
#include "Controls/TesselSmallMenu.h"

#include "Controls/TesselButton.h"
#include "Text/TesselFont.h"

#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
/// One flat row of the list: padded text, tinted when it is the selection, no check mark.
class MenuRow final : public QAbstractButton
{
public:
    // The selection and padding are fixed when the row is made, so showing a different selection
    // means building the list again.
    MenuRow(const QString &title, bool selected, TesselSmallMenuSize size)
        : m_selected(selected)
        , m_verticalPadding(size == TesselSmallMenuSize::compact ? 4 : 6)
    {
        setText(title);
        applyTesselFont(
            this, size == TesselSmallMenuSize::compact ? TesselFontRole::detail : TesselFontRole::label, QFont::Normal);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 2 * horizontalPadding,
            int(std::ceil(metrics.height())) + 2 * m_verticalPadding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_selected) {
            QColor tint = palette().color(QPalette::Highlight);
            tint.setAlphaF(0.15f);
            painter.fillRect(rect(), tint);
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }

private:
    static constexpr int horizontalPadding = 8;
    bool m_selected;
    int m_verticalPadding;
};
} // namespace

QString TesselSmallMenu::selectedTitle(
    const QList<Option> &options, const std::optional<QString> &selection, const QString &placeholder)
{
    // An id that matches no option gives the placeholder, the same as having no selection; with
    // duplicate ids the first title wins.
    if (selection)
        for (const Option &option : options)
            if (option.id == *selection)
                return option.title;
    return placeholder;
}

TesselSmallMenu::TesselSmallMenu(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuildTrigger();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

TesselSmallMenu::~TesselSmallMenu()
{
    // The menu may go while a row of its list still reports a click.
    if (m_list) {
        m_list->hide();
        // The list has no parent widget to delete it, and hiding does not trigger its
        // delete-on-close attribute, so it is deleted explicitly.
        m_list->deleteLater();
    }
}

void TesselSmallMenu::rebuildTrigger()
{
    const TesselButton::Style style
        = m_size == Size::compact ? TesselButton::Style::small : TesselButton::Style::action;
    // The button is replaced only when the size calls for another style; otherwise just its text
    // changes. A pointer taken from trigger() must therefore not be kept across a change of size.
    if (m_trigger == nullptr || m_trigger->style() != style) {
        delete m_trigger;
        m_trigger = new TesselButton(style, QString(), this);
        // Read once and shared: reading the file for each menu was most of what a strip of
        // hundreds of layers spent on its cells.
        static const QIcon *const chevron = new QIcon(QStringLiteral(":/TesselUI/symbols/chevron.down.svg"));
        m_trigger->setIcon(*chevron);
        m_trigger->setIconSize(QSize(9, 9));
        m_trigger->setTrailingIcon(true);
        layout()->addWidget(m_trigger);
        // Alignment belongs to the button's place in the layout, so a new button needs the stored
        // value applied again.
        layout()->setAlignment(m_trigger, m_triggerAlignment);
        connect(m_trigger, &TesselButton::clicked, this, &TesselSmallMenu::open);
    }
    m_trigger->setText(selectedTitle(m_options, m_selection, m_placeholder));
    m_trigger->updateGeometry();
}

void TesselSmallMenu::setTriggerAlignment(Qt::Alignment alignment)
{
    m_triggerAlignment = alignment;
    layout()->setAlignment(m_trigger, alignment);
}

void TesselSmallMenu::setInputs(QList<Option> options, std::optional<QString> selection, QString placeholder,
    std::optional<QString> noneTitle, Size size)
{
    m_options = std::move(options);
    m_selection = std::move(selection);
    m_placeholder = std::move(placeholder);
    m_noneTitle = std::move(noneTitle);
    m_size = size;
    rebuildTrigger();
    // An open list shows the new inputs in place; during a choice it closes instead, and its row
    // is still reporting the click.
    if (m_list && m_list->isVisible() && !m_choosing)
        open();
}

void TesselSmallMenu::open()
{
    // A list that is still up is retired before its pointer is overwritten. Deletion is deferred,
    // since this can run while that list is handling an event.
    if (m_list) {
        m_list->hide();
        m_list->deleteLater();
    }
    auto *list = new QFrame(nullptr, Qt::Popup);
    list->setAttribute(Qt::WA_DeleteOnClose);
    list->setFrameShape(QFrame::StyledPanel);
    // Assistive tools read the list under the menu's own name, as they read the trigger's choice.
    list->setAccessibleName(accessibleName());
    auto *outer = new QVBoxLayout(list);
    outer->setContentsMargins(1, 1, 1, 1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, listPadding, 0, listPadding);
    column->setSpacing(0);
    int rowCount = 0;
    if (m_noneTitle) {
        auto *none = new MenuRow(*m_noneTitle, !m_selection, m_size);
        connect(none, &QAbstractButton::clicked, this, [this] { choose(std::nullopt); });
        column->addWidget(none);
        ++rowCount;
        if (!m_options.isEmpty()) {
            auto *divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setObjectName(QStringLiteral("tesselSmallMenuDivider"));
            column->addWidget(divider);
        }
    }
    for (const Option &option : m_options) {
        // An empty selection equals no id, so no option is tinted then and the none row, if there
        // is one, is tinted instead.
        auto *row = new MenuRow(option.title, m_selection == option.id, m_size);
        // The row keeps its own copy of the id, so it does not depend on the stored options, which
        // new inputs replace.
        connect(row, &QAbstractButton::clicked, this, [this, id = option.id] { choose(id); });
        column->addWidget(row);
        ++rowCount;
    }
    scroll->setWidget(rows);

    const QSize natural = rows->sizeHint();
    // The none row counts towards the limit, the divider does not. Compact allows int(472 / 19) =
    // 24 rows; from 25 on the height is capped at 19 × 24.5 + 8 = 473.5, floored to 473. The half
    // row left visible at the bottom hints that the list goes on.
    const bool scrolls = rowCount > rowsBeforeScrolling(m_size);
    scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    const int height = scrolls ? std::min(natural.height(), int(std::floor(maxListHeight(m_size)))) : natural.height();
    // The bar takes its width from the viewport, so it is added to the rows' natural width to keep
    // long titles from being cut.
    const int scrollBar = scrolls ? scroll->verticalScrollBar()->sizeHint().width() : 0;
    scroll->setFixedSize(std::max(minimumListWidth, natural.width() + scrollBar), height);
    const QMargins frame = outer->contentsMargins();
    // The scroll area has a fixed size and the layout adds 1 on each side, so the list is 2 larger
    // both ways.
    list->setFixedSize(scroll->width() + frame.left() + frame.right(), scroll->height() + frame.top() + frame.bottom());

    // Below the trigger, or above it when the screen has no room there.
    const QPoint below = m_trigger->mapToGlobal(QPoint(0, m_trigger->height()));
    QPoint place = below;
    if (const QScreen *screen = m_trigger->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect::bottom() is the last row inside the area, hence the + 1: on an area covering rows
        // 0 to 1079, a list whose end is at 1080 still fits.
        if (below.y() + list->height() > area.bottom() + 1)
            place = m_trigger->mapToGlobal(QPoint(0, -list->height()));
    }
    list->move(place);
    m_list = list;
    m_scroll = scroll;
    list->show();
}

// Runs the callback with the choosing flag set, so that inputs handed back from inside it update
// the trigger without rebuilding the list under the clicked row. The callback may also delete this
// menu; the guarded pointer detects that, and no member is touched afterwards. Otherwise the flag
// is cleared before the list closes, and closing also deletes it.
void TesselSmallMenu::choose(const std::optional<QString> &id)
{
    const QPointer<TesselSmallMenu> self(this);
    m_choosing = true;
    if (m_onSelect)
        m_onSelect(id);
    if (!self)
        return;
    m_choosing = false;
    if (m_list)
        m_list->close();
}
