/*
 * Swaps the standard settings store for one at an absolute path and records that path under a
 * mutex. The start-up check ends in redirect(), which also hands back the way to undo the swap.
 */
#include "TesselApp/Scripting/ScriptingPreferences.h"

#include "TesselApp/Shell/ScriptingSwitch.h"

#include <TesselCore/TesselUserDefaults.h>

#include <mutex>

namespace {

std::mutex activeMutex;
std::optional<QString> active; // guarded by activeMutex

void setActive(std::optional<QString> path)
{
    std::lock_guard guard(activeMutex);
    active = std::move(path);
}

} // namespace

std::optional<QString> ScriptingPreferences::activePath()
{
    std::lock_guard guard(activeMutex);
    return active;
}

void ScriptingPreferences::redirectIfAsked()
{
    redirectIfAsked(QProcessEnvironment::systemEnvironment());
}

void ScriptingPreferences::redirectIfAsked(const QProcessEnvironment &environment)
{
    if (!ScriptingSwitch::isEnabled(TesselUserDefaults::standard(), environment))
        return;
    const QString path = environment.value(QStringLiteral("TESSEL_SCRIPTING_PREFERENCES"));
    // An unset variable reads as an empty string and fails this test too, leaving the standard
    // store in place.
    if (!path.startsWith(QLatin1Char('/')))
        return;
    // The undo operation is dropped here, so this redirection is not reversed.
    redirect(path);
}

std::function<void()> ScriptingPreferences::redirect(const QString &absolutePath)
{
    if (!absolutePath.startsWith(QLatin1Char('/')))
        return {};
    // Fetched before the swap; the returned function shares ownership, keeping the previous store
    // alive until it is needed.
    std::shared_ptr<TesselUserDefaults> previous = TesselUserDefaults::standardStore();
    TesselUserDefaults::redirectStandardToSuite(absolutePath);
    setActive(absolutePath);
    return [previous] {
        TesselUserDefaults::setStandard(previous);
        setActive(std::nullopt);
    };
}
