/*
 * Keeps one slot of work for each step name, at the name's index in `order()`, and runs the filled
 * slots from first to last. Slots can be filled through `set` in whatever sequence suits the
 * callers, but before `run`: work set for a step the run has already passed stays unrun.
 */
#include "TesselApp/Shell/TesselStartup.h"

#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartup, "de.dravolt.tessel.startup")

void TesselStartup::note(const QString &text)
{
    qCInfo(lcStartup).noquote() << "Start-up:" << text;
}

const QStringList &TesselStartup::order()
{
    static const QStringList names{
        QStringLiteral("settingsRedirect"),
        QStringLiteral("toolTipDelay"),
        QStringLiteral("appearance"),
        QStringLiteral("cancelKey"),
        QStringLiteral("fullScreenKey"),
        QStringLiteral("privateComponentsKey"),
        QStringLiteral("launchUpdateCheck"),
        QStringLiteral("builtInFunctions"),
        QStringLiteral("csoundProbe"),
        QStringLiteral("lilyPondSearch"),
        QStringLiteral("inspectorChoices"),
        QStringLiteral("progressWindow"),
        QStringLiteral("fileMenuTidy"),
        QStringLiteral("pluginLoaders"),
        QStringLiteral("installationCheck"),
        QStringLiteral("midiMonitor"),
        QStringLiteral("preferences"),
    };
    return names;
}

bool TesselStartup::set(const QString &name, std::function<void()> work)
{
    const qsizetype at = order().indexOf(name);
    if (at < 0) {
        qCWarning(lcStartup) << "No start-up step is called" << name;
        return false;
    }
    // Setting a step twice replaces its earlier work.
    m_work[size_t(at)] = std::move(work);
    return true;
}

void TesselStartup::run()
{
    if (m_done)
        return;
    // Set before the first step, so that a step calling `run` itself does not start the sequence
    // again.
    m_done = true;
    for (qsizetype i = 0; i < order().size(); ++i) {
        std::function<void()> &work = m_work[size_t(i)];
        if (!work)
            continue;
        qCInfo(lcStartup).noquote() << "Start-up:" << order()[i];
        work();
        m_ran.append(order()[i]);
    }
}
