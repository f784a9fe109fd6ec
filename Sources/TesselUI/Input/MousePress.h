#pragma once

#include <QtCore/QObject>

#include <cstdint>

/// Counts the application's presses of the canvas buttons from `install()` on, so that a gesture can tell a
/// new press from the one it already serves. A press counts once, at its window.
class MousePress : public QObject
{
    Q_OBJECT

public:
    /// Installs the counter on the application once; later calls do nothing.
    static void install();
    static std::int64_t current() { return s_current; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;

    static inline std::int64_t s_current = 0;
    static inline MousePress *s_monitor = nullptr;
};
