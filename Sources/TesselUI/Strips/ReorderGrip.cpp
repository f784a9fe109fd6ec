/*
 * A small handle that turns a left press and enough movement into a move drag carrying text. The
 * press position is the only state between events: set on press, cleared on release or when the
 * drag starts. The begin handler supplies the text or refuses the drag, and the end handler runs
 * after a started drag is over.
 */
#include "Strips/ReorderGrip.h"

#include "Controls/TesselKitColours.h"
#include "Controls/TesselSymbolButton.h"
#include "Controls/TesselTooltips.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

ReorderGrip::ReorderGrip(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setActive(true);
}

// Ignoring the event lets a parent widget take the drag. The action is set to move because that is
// the only one the grip's drag offers.
bool ReorderGrip::takeMove(QDropEvent *event, bool acceptable)
{
    if (!acceptable) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return true;
}

void ReorderGrip::setActive(bool active)
{
    m_active = active;
    tesselTooltip(this, active ? QStringLiteral("Drag to reorder") : QString());
    if (active)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    update();
}

QSize ReorderGrip::sizeHint() const
{
    return {12, 12};
}

void ReorderGrip::paintEvent(QPaintEvent *)
{
    const QColor colour = m_active ? TesselKitColours::secondary(palette())
                                   : TesselKitColours::faded(TesselKitColours::primary(palette()), 0.3);
    QPainter painter(this);
    // The symbol is a centred square: a 20 by 12 grip draws it 12 wide, 4 pixels in.
    const QSize side(std::min(width(), height()), std::min(width(), height()));
    const QImage image
        = TesselSymbolButton::tinted(QStringLiteral("line.3.horizontal"), colour, side, devicePixelRatioF());
    painter.drawImage(QPointF((width() - side.width()) / 2.0, (height() - side.height()) / 2.0), image);
}

void ReorderGrip::mousePressEvent(QMouseEvent *event)
{
    if (!m_active || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressAt = event->position().toPoint();
}

void ReorderGrip::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt || (event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the handler and the nested event loop of exec run, so further moves cannot
    // start a second drag from the same press.
    m_pressAt.reset();
    const std::optional<QString> text = m_begin ? m_begin() : std::nullopt;
    if (!text)
        return;
    // Copied to the stack, since members cannot be read after exec if the grip was deleted
    // meanwhile.
    const EndDrag end = m_end;
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setText(*text);
    drag->setMimeData(mime);
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    drag->exec(Qt::MoveAction);
    QApplication::restoreOverrideCursor();
    // The return of exec is the drag's end, whether or not it reached a drop target; the grip
    // itself may be gone by then.
    if (end)
        end();
}

void ReorderGrip::mouseReleaseEvent(QMouseEvent *)
{
    m_pressAt.reset();
}
