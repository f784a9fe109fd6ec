#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

/// The application's start-up, as named steps that always run in the one fixed order, each once,
/// each logged under "de.dravolt.tessel.startup". The order matters in three places: the settings
/// redirect before anything reads settings, the built-in functions before any plug-in (a name
/// keeps its first class), and the plug-in failures recorded before the installation check.
class TesselStartup
{
public:
    /// Every step name, in the order the steps run.
    static const QStringList &order();
    /// Logs a start-up fact under the steps' category ("Start-up: " and the text).
    static void note(const QString &text);

    /// Sets the work of a named step; an unknown name is refused (false, logged).
    bool set(const QString &name, std::function<void()> work);
    /// Runs the steps that have work, in order; a second call runs nothing.
    void run();
    /// The names of the steps run so far, in order.
    const QStringList &ran() const { return m_ran; }

private:
    std::vector<std::function<void()>> m_work = std::vector<std::function<void()>>(order().size());
    QStringList m_ran;
    bool m_done = false;
};
