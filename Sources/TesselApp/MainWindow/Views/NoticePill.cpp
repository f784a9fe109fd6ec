/*
 * Sizes, places, paints and animates one floating line of text over its parent. setText chooses
 * between sliding in, sliding out and changing in place by m_shown, which tells the state aimed at
 * and not what is on screen: it is already false while the pill is still sliding out. An event
 * filter on the parent keeps the resting pill centred, as no layout does it.
 */
#include "TesselApp/MainWindow/Views/NoticePill.h"

#include <Text/TesselFont.h>

#include <QtCore/QEvent>
#include <QtCore/QParallelAnimationGroup>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsOpacityEffect>

#include <optional>

NoticePill::NoticePill(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("noticePill"));
    applyTesselFont(this, TesselFontRole::label);
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    hide();
    // The parent must not be null, as it is used here without a check.
    parent->installEventFilter(this);
}

QSize NoticePill::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, m_text);
    return {text.width() + 2 * paddingX, text.height() + 2 * paddingY};
}

QPoint NoticePill::restingPosition() const
{
    // Uses the pill's present width, so setText resizes first. A pill 124 wide in a parent 800
    // wide rests at x 338.
    return {(parentWidget()->width() - width()) / 2, topInset};
}

void NoticePill::setText(const std::optional<QString> &text)
{
    // m_text is kept, so the words stay readable while the pill leaves.
    if (!text) {
        if (m_shown)
            animate(false);
        return;
    }
    m_text = *text;
    resize(sizeHint());
    update();
    if (!m_shown)
        animate(true);
    else
        move(restingPosition());
}

void NoticePill::animate(bool in)
{
    m_shown = in;
    if (m_animation)
        m_animation->stop();
    delete m_animation;
    m_animation = new QParallelAnimationGroup(this);
    auto *slide = new QPropertyAnimation(this, "pos", m_animation);
    const QPoint rest = restingPosition();
    const QPoint above(rest.x(), -height());
    // Leaving starts from the present place and opacity, so a pill caught halfway in turns back
    // without a jump.
    slide->setStartValue(in ? above : pos());
    slide->setEndValue(in ? rest : above);
    slide->setDuration(animationMilliseconds);
    auto *fade = new QPropertyAnimation(m_opacity, "opacity", m_animation);
    fade->setStartValue(in ? 0.0 : m_opacity->opacity());
    fade->setEndValue(in ? 1.0 : 0.0);
    fade->setDuration(animationMilliseconds);
    m_animation->addAnimation(slide);
    m_animation->addAnimation(fade);
    if (in) {
        move(above);
        show();
        raise();
    } else {
        connect(m_animation, &QParallelAnimationGroup::finished, this, [this] {
            if (!m_shown)
                hide();
        });
    }
    m_animation->start();
}

void NoticePill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the 1-wide outline on pixel centres. A pill of 124 by 30
    // gives 123 by 29 and a radius of 14.5, so its ends are half circles.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = outline.height() / 2;
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.92f);
    QColor border = palette().color(QPalette::PlaceholderText);
    border.setAlphaF(float(borderOpacity));
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(outline, radius, radius);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

void NoticePill::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

bool NoticePill::eventFilter(QObject *watched, QEvent *event)
{
    // A running slide sets the position at each step and would overwrite a move made here.
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_shown
        && !(m_animation && m_animation->state() == QAbstractAnimation::Running))
        move(restingPosition());
    return QWidget::eventFilter(watched, event);
}
