#pragma once

#include <QtCore/QMutex>
#include <QtCore/QStringList>

/// The plug-in load failures the installation check shows, each line kept once.
class PluginLoadReport
{
public:
    static PluginLoadReport &shared();
    /// Appends each line not held yet.
    void record(const QStringList &lines);
    QStringList lines() const;

private:
    mutable QMutex m_lock;
    QStringList m_lines;
};

/// Start-up: refreshes the four shared loaders (child view, container view, function, recipe),
/// records each list in the shared report right after its refresh and logs every line. Run once,
/// after the built-ins have registered.
void loadUserPlugins();
