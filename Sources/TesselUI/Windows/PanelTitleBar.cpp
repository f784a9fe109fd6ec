/*
 * Draws a window's title in a strip and lets a drag on the strip move the window. `install` takes
 * off the window's frame, stacks the strip over the content and makes the strip an event filter on
 * the window, which is how a title change reaches it. A left press offers the move to the platform
 * first; only when that is refused does `m_grab` hold an offset, which the move handler follows
 * until a release clears it.
 */
#include "Windows/PanelTitleBar.h"

#include "Layout/PaintedTextLog.h"

#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

PanelTitleBar::PanelTitleBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("panelTitleBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
}

QSize PanelTitleBar::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int text = window() != nullptr ? int(std::ceil(metrics.horizontalAdvance(window()->windowTitle()))) : 0;
    // The 24 covers the 12 pixels that `paintEvent` leaves free on each side of the title.
    return QSize(text + 24, std::max(height, int(std::ceil(metrics.height())) + 6));
}

QSize PanelTitleBar::minimumSizeHint() const
{
    return QSize(24, sizeHint().height());
}

PanelTitleBar *PanelTitleBar::install(QWidget &window, QWidget &content)
{
    // Changing a window flag hides a window that is already visible, so it has to be shown after
    // this.
    window.setWindowFlag(Qt::FramelessWindowHint, true);
    auto *stack = new QVBoxLayout(&window);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto *bar = new PanelTitleBar(&window);
    stack->addWidget(bar);
    stack->addWidget(&content, 1);
    window.installEventFilter(bar);
    return bar;
}

bool PanelTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::WindowTitleChange) {
        updateGeometry();
        update();
    }
    return false;
}

void PanelTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window).lighter(115));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    const QRect space = rect().adjusted(12, 0, -12, -1);
    const QString title = QFontMetrics(font()).elidedText(window()->windowTitle(), Qt::ElideRight, space.width());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(space, Qt::AlignCenter | Qt::TextSingleLine, title);
    PaintedTextLog::note(this, title, space, font(), true);
}

void PanelTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The window manager moves it where it can; otherwise the strip follows the pointer itself.
    if (QWindow *handle = window()->windowHandle(); handle != nullptr && handle->startSystemMove())
        return;
    // The pointer's offset from the window's corner: a press at (130, 210) on a window at (100,
    // 200) keeps (30, 10), and a move to (150, 240) then puts the window at (120, 230).
    m_grab = event->globalPosition().toPoint() - window()->pos();
}

void PanelTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_grab)
        window()->move(event->globalPosition().toPoint() - *m_grab);
}

void PanelTitleBar::mouseReleaseEvent(QMouseEvent *)
{
    m_grab.reset();
}
