/*
 * Shows the current value in a bordered box and opens a menu of options below it on a left click.
 * setChoices() stores the options, the value and the callback; painting and the size hint use only
 * the value, and the options are read when the menu is built. A pick is handed to the callback and
 * leaves m_value as it is, so the box shows a new value only after another setChoices().
 */
#include "Inspector/InspectorChoicePicker.h"

#include "Controls/TesselSymbol.h"
#include "Text/TesselFont.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include <cmath>

namespace {
constexpr double paddingX = 5;
constexpr double paddingY = 2;
constexpr double chevronSize = 8;
} // namespace

InspectorChoicePicker::InspectorChoicePicker(QWidget *parent)
    : QWidget(parent)
{
    applyTesselFont(this, TesselFontRole::detail);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::function<QAction *(QMenu &, const QPoint &)> &InspectorChoicePicker::menuRunner()
{
    // One runner serves every picker, and returning it by reference lets an assignment replace it
    // for all of them.
    static std::function<QAction *(QMenu &, const QPoint &)> runner
        = [](QMenu &menu, const QPoint &at) { return menu.exec(at); };
    return runner;
}

void InspectorChoicePicker::setChoices(
    const QStringList &options, const QString &value, std::function<void(const QString &)> onPick)
{
    // The options do not enter the size hint, so only another value needs a new layout.
    const bool resized = value != m_value;
    m_options = options;
    m_value = value;
    m_onPick = std::move(onPick);
    if (resized)
        updateGeometry();
    update();
}

QSize InspectorChoicePicker::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // A value 40 wide gives 2 * 5 + 40 + 4 + 8 = 62, where 4 is the gap before the chevron.
    const double width = 2 * paddingX + metrics.horizontalAdvance(m_value) + 4 + chevronSize;
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height() + 2 * paddingY)));
}

void InspectorChoicePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    QColor border = secondary;
    border.setAlphaF(0.35f);
    painter.setPen(QPen(border, 1));
    // The inset of half a pixel centres the one-pixel line on whole pixels, so the border stays
    // sharp and inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.setPen(secondary);
    const QRectF inner = QRectF(rect()).adjusted(paddingX, paddingY, -paddingX, -paddingY);
    // The text gives up the 12 points that sizeHint() adds for the gap and the chevron.
    painter.drawText(inner.adjusted(0, 0, -(chevronSize + 4), 0), Qt::AlignLeft | Qt::AlignVCenter, m_value);
    TesselSymbol::paint(painter,
        QRectF(inner.right() - chevronSize, inner.center().y() - chevronSize / 2, chevronSize, chevronSize),
        QStringLiteral("chevron.down"), secondary);
}

void InspectorChoicePicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QMenu menu(this);
    for (const QString &option : std::as_const(m_options)) {
        QAction *action = menu.addAction(option);
        action->setCheckable(true);
        action->setChecked(option == m_value);
        // The option travels as data, so the pick does not depend on the text the menu displays.
        action->setData(option);
    }
    // The menu opens at the lower left corner. The picked action belongs to this local menu, so
    // its data has to be read before the function returns.
    QAction *picked = menuRunner()(menu, mapToGlobal(QPoint(0, height())));
    // A menu closed without a choice gives null, and then nothing is written.
    if (picked != nullptr && m_onPick)
        m_onPick(picked->data().toString());
}
