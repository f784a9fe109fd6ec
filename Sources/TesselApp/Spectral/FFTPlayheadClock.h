#pragma once

#include <QtCore/QObject>

#include <optional>

/// The preview playhead in seconds, or nothing while nothing plays. The canvas's poll writes it;
/// the transport reads it.
class FFTPlayheadClock : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    std::optional<double> time() const { return m_time; }
    void setTime(std::optional<double> time)
    {
        if (m_time == time)
            return;
        m_time = time;
        emit timeChanged();
    }

signals:
    void timeChanged();

private:
    std::optional<double> m_time;
};
