/*
 * Computes where windows, popovers and submenus go, and keeps shown windows and popovers in place.
 * `fittedGeometry`, `popoverGeometry` and `submenuGeometry` are plain arithmetic on rectangles;
 * most of the rest applies the first two to widgets. A filter on the application attaches a keeper
 * to windows as they are shown, and the keeper runs `fitNow` at several delays after each show.
 * Popovers go through `popUpBeside`, whose helper places them again when their layout or size
 * changes. Both helpers are children of the widget they watch and are looked up by object name, so
 * a repeated call adds no second one.
 */
#include "Windows/ScreenFit.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {

/// Window managers frame a window some time after it maps, and some content is built a turn after
/// the show; these turns after each show catch both, well before a person can move the window.
constexpr int settleDelaysMilliseconds[] = {0, 120, 400, 1000};
// Set by `growWithContent` and read by the keeper on each of its turns.
constexpr char growsProperty[] = "tesselGrowsWithContent";

class ScreenFitKeeper : public QObject
{
public:
    explicit ScreenFitKeeper(QWidget &window)
        : QObject(&window)
        , m_window(&window)
    {
        setObjectName(QStringLiteral("ScreenFitKeeper"));
        window.installEventFilter(this);
        // A window that is already up may send no Show for a long time, so its turns start here.
        if (window.isVisible())
            settle();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            settle();
        return false;
    }

private:
    void settle()
    {
        // The keeper is the timers' context object, so turns still pending are dropped when it
        // goes away with its window.
        for (const int delay : settleDelaysMilliseconds)
            QTimer::singleShot(delay, this, [this] {
                // A hidden window waits for its next show; the size of a full-screen or maximised
                // one is not the content's to decide.
                if (!m_window || !m_window->isVisible() || m_window->isFullScreen() || m_window->isMaximized())
                    return;
                // Content that arrives a turn after the show (a sheet's rows) is measured here too.
                if (m_window->property(growsProperty).toBool())
                    ScreenFit::growToContent(*m_window);
                // Comes after the growing, which can push the right or bottom edge off the screen.
                ScreenFit::fitNow(*m_window);
            });
    }

    QPointer<QWidget> m_window;
};

/// Keeps a shown popover placed for its anchor when its content makes it grow (a control that shows
/// more rows): a top-level widget grows from its top-left corner, which runs it off the screen.
class PopoverAnchor : public QObject
{
public:
    explicit PopoverAnchor(QWidget &popup)
        : QObject(&popup)
        , m_popup(&popup)
    {
        setObjectName(QStringLiteral("PopoverAnchor"));
        popup.installEventFilter(this);
    }
    void place(const QRect &anchor)
    {
        m_anchor = anchor;
        // The anchor's centre picks the screen. A centre outside every screen falls back to the
        // primary one, and with no screen at all the popover is centred below the anchor without
        // limits.
        const QScreen *screen = QGuiApplication::screenAt(anchor.center());
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
        const QSize size = m_popup->size();
        // Resizing a shown popover delivers its Resize event from within `setGeometry`; without
        // this flag the filter would queue another placement for it.
        m_placing = true;
        m_popup->setGeometry(area.isValid() ? ScreenFit::popoverGeometry(size, anchor, area)
                                            : QRect(anchor.center().x() - size.width() / 2,
                                                  anchor.top() + anchor.height(), size.width(), size.height()));
        m_placing = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_popup || m_placing)
            return false;
        // The layout asks for more room on the next turn: the popover is sized to it, then placed again.
        if (event->type() == QEvent::LayoutRequest && m_popup->isVisible())
            QTimer::singleShot(0, this, [this] {
                if (!m_popup || !m_popup->isVisible())
                    return;
                const QSize wanted = m_popup->sizeHint().expandedTo(m_popup->minimumSizeHint());
                if (wanted != m_popup->size()) {
                    m_placing = true;
                    m_popup->adjustSize();
                    m_placing = false;
                }
                // Runs even when the size stayed the same. Placing from the stored anchor makes a
                // popover that sits above its anchor grow upwards instead of over it.
                place(m_anchor);
            });
        else if (event->type() == QEvent::Resize && m_popup->isVisible())
            QTimer::singleShot(0, this, [this] {
                if (m_popup && m_popup->isVisible())
                    place(m_anchor);
            });
        return false;
    }

private:
    QPointer<QWidget> m_popup;
    QRect m_anchor;
    bool m_placing = false;
};

class ApplicationScreenFit : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An application filter sees the events of all kinds of objects, so the cheap event test
        // comes first, and the cast below is valid only after `isWidgetType`.
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow())
            return false;
        const Qt::WindowType type = widget->windowType();
        // Popups and tooltips have other window types and are left where their own code puts them.
        if (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool)
            ScreenFit::keepOnScreen(*widget);
        return false;
    }
};

} // namespace

void ScreenFit::installForApplication()
{
    // The pointer clears itself when the filter is destroyed with its application, so a later
    // application object in the same process can get a filter of its own. A call made before there
    // is an application does nothing and can be repeated.
    static QPointer<QObject> installed;
    if (installed || QCoreApplication::instance() == nullptr)
        return;
    installed = new ApplicationScreenFit(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

// Works on the outer frame and converts back to the client area at the end. With a 30 pixel title
// bar and an area of 1920 x 1080 at the origin, a 400 x 300 client at (1800, 900) has its frame at
// (1800, 870); that moves to (1520, 750), and the client comes back at (1520, 780).
QRect ScreenFit::fittedGeometry(const QRect &geometry, const QMargins &margins, const QRect &area, QSize minimum)
{
    if (!area.isValid())
        return geometry;
    const int chromeWidth = margins.left() + margins.right();
    const int chromeHeight = margins.top() + margins.bottom();
    const int width = std::max(minimum.width(), std::min(geometry.width(), area.width() - chromeWidth));
    const int height = std::max(minimum.height(), std::min(geometry.height(), area.height() - chromeHeight));
    int frameX = geometry.x() - margins.left();
    int frameY = geometry.y() - margins.top();
    frameX = std::max(area.left(), std::min(frameX, area.left() + area.width() - (width + chromeWidth)));
    frameY = std::max(area.top(), std::min(frameY, area.top() + area.height() - (height + chromeHeight)));
    return QRect(frameX + margins.left(), frameY + margins.top(), width, height);
}

// For a 200 x 300 popover, an anchor 80 x 20 at (100, 700) and an area of 1000 x 800 at the
// origin, x is 100 + (80 - 200) / 2 = 40. Below, it would end at 1020, past 800, so it goes above,
// at y = 400.
QRect ScreenFit::popoverGeometry(QSize size, const QRect &anchor, const QRect &area)
{
    const int width = std::min(size.width(), area.width());
    const int height = std::min(size.height(), area.height());
    // Edges are computed as start plus extent because QRect's `right()` and `bottom()` lie one
    // pixel short of that.
    const int areaRight = area.left() + area.width();
    const int areaBottom = area.top() + area.height();
    const int anchorBottom = anchor.top() + anchor.height();
    int x = anchor.left() + (anchor.width() - width) / 2;
    x = std::max(area.left(), std::min(x, areaRight - width));
    int y = anchorBottom;
    if (y + height > areaBottom) {
        if (anchor.top() - height >= area.top())
            y = anchor.top() - height;
        else
            y = std::max(area.top(), areaBottom - height);
    }
    return QRect(x, y, width, height);
}

// Tries the preferred side, the other side, below the row, then above it. A 200 x 150 submenu for
// a row 250 x 24 at (700, 500) in a 1000 x 600 area is raised to y = 450; at x = 950 it would
// leave the area, so it opens on the left at x = 500.
QRect ScreenFit::submenuGeometry(QSize size, const QRect &row, const QRect &area, bool leftFirst)
{
    QRect placed(QPoint(), size.boundedTo(area.size()));
    // Level with the row, raised where the bottom of the screen is too near.
    placed.moveTop(std::max(area.top(), std::min(row.top(), area.top() + area.height() - placed.height())));
    const int rightOfRow = row.left() + row.width();
    const int leftOfRow = row.left() - placed.width();
    placed.moveLeft(leftFirst ? leftOfRow : rightOfRow);
    // Height and top were already brought into the area, so only the horizontal position can fail
    // here.
    if (area.contains(placed))
        return placed;
    placed.moveLeft(leftFirst ? rightOfRow : leftOfRow);
    if (area.contains(placed))
        return placed;
    placed.moveLeft(std::max(area.left(), std::min(row.left(), area.left() + area.width() - placed.width())));
    placed.moveTop(row.top() + row.height());
    if (area.contains(placed))
        return placed;
    placed.moveTop(std::max(area.top(), row.top() - placed.height()));
    return placed;
}

void ScreenFit::popUpBeside(QWidget &popup, const QRect &anchor)
{
    // `place` reads the popup's current size, so the size has to be settled first; placing before
    // the show keeps the popup from appearing elsewhere and jumping.
    popup.adjustSize();
    auto *placement = popup.findChild<PopoverAnchor *>(QStringLiteral("PopoverAnchor"), Qt::FindDirectChildrenOnly);
    if (placement == nullptr)
        placement = new PopoverAnchor(popup);
    placement->place(anchor);
    popup.show();
}

QSize ScreenFit::contentMinimum(const QWidget &window)
{
    if (const QLayout *layout = window.layout())
        return layout->totalMinimumSize();
    // A widget without a layout has a default hint of (-1, -1), which this turns into zero.
    return window.minimumSizeHint().expandedTo(QSize(0, 0));
}

void ScreenFit::growToContent(QWidget &window)
{
    QSize needed = contentMinimum(window);
    if (QLayout *layout = window.layout())
        layout->activate();
    int wider = 0;
    // Scrolling areas have their widths only once the window is shown.
    for (const QScrollArea *area : window.isVisible() ? window.findChildren<QScrollArea *>() : QList<QScrollArea *>()) {
        if (area->widget() == nullptr || !area->widgetResizable() || !area->isVisible())
            continue;
        const int rows = area->widget()->minimumSizeHint().width();
        const int bar = area->verticalScrollBar()->sizeHint().width();
        // How much the area lacks for its rows. The scroll bar counts even while hidden: rows of
        // 300, a bar of 15 and a frame of 1 in an area 280 wide lack 37. Starting from 0, areas
        // with room to spare never narrow the window.
        wider = std::max(wider, rows + bar + 2 * area->frameWidth() - area->width());
    }
    if (wider > 0)
        needed.setWidth(std::max(needed.width(), window.width() + wider));
    const QSize minimum = window.minimumSize().expandedTo(needed);
    window.setMinimumSize(minimum);
    // Raising the maximum too lets a window of fixed size grow: one fixed at 400 x 300 that needs
    // 437 x 280 becomes fixed at 437 x 300. Nothing here shrinks, so content that gets smaller
    // later leaves the window as it is.
    window.setMaximumSize(window.maximumSize().expandedTo(minimum));
    window.resize(window.size().expandedTo(minimum));
}

void ScreenFit::growWithContent(QWidget &window)
{
    // As a property, the wish also reaches a keeper that was attached to the window earlier.
    window.setProperty(growsProperty, true);
    growToContent(window);
    keepOnScreen(window);
}

void ScreenFit::keepOnScreen(QWidget &window)
{
    if (window.findChild<ScreenFitKeeper *>(QStringLiteral("ScreenFitKeeper"), Qt::FindDirectChildrenOnly) == nullptr)
        new ScreenFitKeeper(window);
}

void ScreenFit::fitNow(QWidget &window)
{
    const QScreen *screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QWindow *handle = window.windowHandle();
    // Before the native window exists there are no margins to know, so the client area alone is
    // fitted.
    const QMargins margins = handle != nullptr ? handle->frameMargins() : QMargins();
    const QRect fitted = fittedGeometry(window.geometry(), margins, screen->availableGeometry(), window.minimumSize());
    // The keeper calls this several times per show; a window that already fits gets no geometry
    // request.
    if (fitted != window.geometry())
        window.setGeometry(fitted);
}
