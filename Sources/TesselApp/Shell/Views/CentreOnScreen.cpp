/*
 * Centres windows by their outer frame, title bar and borders included: a rectangle of that size
 * is centred first, and its top left corner then goes to move(), which also counts from the frame.
 */
#include "TesselApp/Shell/Views/CentreOnScreen.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <algorithm>

void centreOnPrimaryScreen(QWidget &window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

void centreOverWindow(QWidget &window, const QWidget *parent)
{
    const QWidget *over = parent != nullptr ? parent->window() : nullptr;
    if (over == nullptr || over == &window || !over->isVisible()) {
        centreOnPrimaryScreen(window);
        return;
    }
    QRect frame(QPoint(0, 0), window.frameGeometry().size());
    frame.moveCenter(over->frameGeometry().center());
    if (const QScreen *screen = over->screen()) {
        const QRect area = screen->availableGeometry();
        // right() is the last pixel inside, hence the + 1: for an area from 0 to 1919 and a frame
        // 400 wide, left may reach 1520. The max() keeps the upper bound from falling below the
        // lower one, which std::clamp forbids, so an oversized window starts at the area's left
        // edge.
        frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
        frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
    }
    window.move(frame.topLeft());
}

QWidget *ownerWindow(const QWidget &window, QWidget *active)
{
    QWidget *owner = active != nullptr ? active->window() : nullptr;
    return owner == &window ? nullptr : owner;
}
