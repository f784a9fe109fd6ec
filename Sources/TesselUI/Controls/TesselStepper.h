#pragma once

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

class QToolButton;

/// Two small arrows that step an integer held by the owner by one within a range; an arrow is
/// disabled at its bound.
class TesselStepper : public QWidget
{
    Q_OBJECT
public:
    explicit TesselStepper(QWidget *parent = nullptr);

    void setInputs(std::int64_t value, std::int64_t minimum, std::int64_t maximum);
    /// Called with the stepped value.
    void setOnStep(std::function<void(std::int64_t)> onStep) { m_onStep = std::move(onStep); }

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

private:
    void step(int by);

    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    std::int64_t m_value = 0;
    std::int64_t m_minimum = 0;
    std::int64_t m_maximum = 0;
    std::function<void(std::int64_t)> m_onStep;
};
