/*
 * Runs the four plug-in loaders in a fixed order at start-up and gathers their failure lines in a
 * shared list behind a mutex. The report keeps a line once, while the log gets it each time a
 * loader returns it.
 */
#include "TesselApp/Plugins/PluginLoadReport.h"

#include "TesselApp/Plugins/ChildViewPluginLoader.h"
#include "TesselApp/Plugins/ContainerViewPluginLoader.h"
#include "TesselApp/Plugins/FunctionPluginLoader.h"
#include "TesselApp/Plugins/RecipePluginLoader.h"

#include <QtCore/QLoggingCategory>

#include <functional>

namespace {
Q_LOGGING_CATEGORY(lcPluginLoading, "de.dravolt.tessel.plugins")
} // namespace

PluginLoadReport &PluginLoadReport::shared()
{
    static PluginLoadReport report;
    return report;
}

void PluginLoadReport::record(const QStringList &lines)
{
    // Held over the whole loop, so that search and append count as one step and two threads cannot
    // both add the same line.
    const QMutexLocker locker(&m_lock);
    for (const QString &line : lines)
        if (!m_lines.contains(line))
            m_lines.append(line);
}

QStringList PluginLoadReport::lines() const
{
    const QMutexLocker locker(&m_lock);
    // Hands out a copy made under the lock, so the reader needs no lock afterwards.
    return m_lines;
}

void loadUserPlugins()
{
    const std::function<QStringList()> refreshes[] = {
        [] { return ChildViewPluginLoader::shared().refresh(); },
        [] { return ContainerViewPluginLoader::shared().refresh(); },
        [] { return FunctionPluginLoader::shared().refresh(); },
        [] { return RecipePluginLoader::shared().refresh(); },
    };
    for (const auto &refresh : refreshes) {
        const QStringList lines = refresh();
        PluginLoadReport::shared().record(lines);
        for (const QString &line : lines)
            qCWarning(lcPluginLoading).noquote() << line;
    }
}
