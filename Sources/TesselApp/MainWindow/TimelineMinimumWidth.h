#pragma once

#include <QtCore/QObject>

/// The timeline pane's measured minimum width, one for the process: 470 until the pane measures it.
/// The windows' minimum-width probes follow its changes.
class TimelineMinimumWidth : public QObject
{
    Q_OBJECT

public:
    static constexpr double unmeasured = 470;

    static TimelineMinimumWidth &shared();
    double value() const { return m_value; }
    void setValue(double width);

signals:
    void changed();

private:
    double m_value = unmeasured;
};
