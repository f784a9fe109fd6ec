/*
 * Steps a stored integer up or down from two auto-repeating arrow buttons. The owner supplies the
 * value and its bounds; each click moves the stored value by one, refreshes which arrows are
 * enabled and then reports the result. Setting inputs never calls the callback, so the owner can
 * do so from inside it.
 */
#include "Controls/TesselStepper.h"

#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

TesselStepper::TesselStepper(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto arrow = [this, layout](Qt::ArrowType type, int by, const char *name) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setArrowType(type);
        button->setAutoRepeat(true);
        button->setFixedSize(16, 11);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, by] { step(by); });
        layout->addWidget(button);
        return button;
    };
    m_up = arrow(Qt::UpArrow, 1, "stepUp");
    m_down = arrow(Qt::DownArrow, -1, "stepDown");
}

void TesselStepper::setInputs(std::int64_t value, std::int64_t minimum, std::int64_t maximum)
{
    m_value = value;
    m_minimum = minimum;
    m_maximum = maximum;
    m_up->setEnabled(value < maximum);
    m_down->setEnabled(value > minimum);
}

void TesselStepper::step(int by)
{
    // The bound is tested before the addition, so a value at the largest 64-bit integer cannot
    // overflow. With value 5 and maximum 5 nothing changes and nothing is reported.
    const std::int64_t next
        = by > 0 ? (m_value < m_maximum ? m_value + 1 : m_value) : (m_value > m_minimum ? m_value - 1 : m_value);
    if (next == m_value)
        return;
    // The new value is stored before the callback runs, so inputs the owner sets from there have
    // the last word.
    setInputs(next, m_minimum, m_maximum);
    if (m_onStep)
        m_onStep(next);
}
