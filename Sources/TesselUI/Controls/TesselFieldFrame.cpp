/*
 * Puts a text field into a box that it paints itself, so the field keeps only its text. The
 * constructor lays the field out inside the padding, strips its frame and background, and installs
 * the box as the field's event filter. Focus events seen there set the focus flag and ask for a
 * repaint, and the paint step chooses the border from that flag.
 */
#include "Controls/TesselFieldFrame.h"

#include "Controls/TesselKitColours.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>

#include <cmath>

TesselFieldFrame::TesselFieldFrame(QWidget *field, double padding, QWidget *parent)
    : QWidget(parent)
    , m_field(field)
{
    auto *layout = new QHBoxLayout(this);
    // Layout margins are whole pixels, so the padding is rounded, with one more at the sides: 3.5
    // gives 4 above and below and 5 left and right.
    const int vertical = int(std::lround(padding));
    const int horizontal = int(std::lround(padding + 1));
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->addWidget(field);
    // QLineEdit isn't a QFrame and has its own frame switch, so both casts are needed to cover
    // line edits and QFrame-based fields such as text edits.
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->setFrame(false);
    if (auto *frame = qobject_cast<QFrame *>(field))
        frame->setFrameShape(QFrame::NoFrame);
    // The fill is ours; the field draws its text over it.
    field->setAutoFillBackground(false);
    field->setAttribute(Qt::WA_TranslucentBackground);
    field->setStyleSheet(QStringLiteral("background: transparent;"));
    field->installEventFilter(this);
}

bool TesselFieldFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        update();
    }
    // The base class returns false here, so the field still receives its focus events.
    return QWidget::eventFilter(watched, event);
}

void TesselFieldFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = m_focused ? 1.5 : 0.5;
    const QColor border = m_focused ? TesselKitColours::faded(palette().color(QPalette::Highlight), 0.8)
                                    : TesselKitColours::faded(TesselKitColours::primary(palette()), 0.22);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, 3, 3);
    painter.fillPath(shape, palette().color(QPalette::Base));
    // Inset by half the line so the stroke stays inside the box.
    QPainterPath edge;
    edge.addRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), 3, 3);
    painter.setPen(QPen(border, width));
    painter.drawPath(edge);
}

TesselFieldFrame *tesselFieldFrame(QWidget *field, double padding)
{
    return new TesselFieldFrame(field, padding);
}
