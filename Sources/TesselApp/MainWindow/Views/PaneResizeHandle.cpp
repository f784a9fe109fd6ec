/*
 * Turns a vertical drag into panel heights and lays out the handle and its panel together. place
 * feeds the handle through setInputs; mouse moves go to dragChanged, which works out the new
 * height within the bounds and hands it to the callback. That callback may call place again, so
 * the inputs can be renewed in the middle of a drag.
 */
#include "TesselApp/MainWindow/Views/PaneResizeHandle.h"

#include "TesselApp/MainWindow/AuxiliaryPanelBounds.h"

#include <Controls/TesselHorizontalDivider.h>

#include <QtGui/QMouseEvent>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

PaneResizeHandle::PaneResizeHandle(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("paneResizeHandle"));
    setFixedHeight(bandHeight);
    setCursor(Qt::SizeVerCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    auto *divider = new TesselHorizontalDivider(this);
    // The whole band takes the pointer, not only the line.
    divider->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(divider);
    layout->addStretch(1);
}

void PaneResizeHandle::setInputs(double height, double lower, double upper, std::function<void(double)> onHeightChange)
{
    // m_dragStartHeight is left alone, so inputs renewed during a drag do not shift its starting
    // point.
    m_height = height;
    m_lower = lower;
    m_upper = upper;
    m_onHeightChange = std::move(onHeightChange);
}

void PaneResizeHandle::place(PaneResizeHandle &handle, QWidget &panel, bool shown, double storedHeight,
    double columnHeight, std::function<void(double)> store)
{
    handle.setVisible(shown);
    panel.setVisible(shown);
    if (!shown)
        return;
    // The handle gets the stored height as it is; only the panel gets the one fitted to the
    // column.
    handle.setInputs(
        storedHeight, AuxiliaryPanelBounds::lowest, AuxiliaryPanelBounds::highest(columnHeight), std::move(store));
    panel.setFixedHeight(int(std::lround(AuxiliaryPanelBounds::shown(storedHeight, columnHeight))));
}

void PaneResizeHandle::dragChanged(double translation)
{
    // The translation counts from the press, so it belongs to the starting height. From 200, moves
    // of -10 and then -20 aim at 210 and 220; added to the running height they would reach 230.
    if (!m_dragStartHeight)
        m_dragStartHeight = m_height;
    m_height = AuxiliaryPanelBounds::dragged(*m_dragStartHeight, translation, m_lower, m_upper);
    if (m_onHeightChange)
        m_onHeightChange(m_height);
}

void PaneResizeHandle::dragEnded()
{
    m_dragStartHeight.reset();
    m_pressY.reset();
}

void PaneResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The starting height is taken at the first move, so a plain click changes nothing.
    m_pressY = event->globalPosition().y();
    event->accept();
}

void PaneResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressY)
        return QWidget::mouseMoveEvent(event);
    dragChanged(event->globalPosition().y() - *m_pressY);
    event->accept();
}

void PaneResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressY)
        return QWidget::mouseReleaseEvent(event);
    dragEnded();
    event->accept();
}
