#pragma once

#include <QtCore/QString>

#include <functional>

class QWidget;

/// What the application shell asks of the parts that come with their own windows and services:
/// the editor windows' contents, the settings content, the about panel, the update and
/// installation checks and the help links. An empty hook does nothing; the owners fill theirs
/// before the first window opens. Main thread.
struct ApplicationHooks
{
    /// The content of a new secondary window, by its identifier; called once per window made.
    std::function<QWidget *(const QString &identifier)> windowContents;
    /// The preferences window's content; called on its first show only.
    std::function<QWidget *()> settingsContent;
    std::function<void()> about;
    std::function<void()> launchUpdateCheck;
    std::function<void()> checkForUpdatesNow;
    std::function<void()> installationCheckIfNeeded;
    std::function<void()> installationCheckNow;
    std::function<void()> sendFeedback;
    std::function<void()> videoTutorials;
    /// The bundled user manual, or an empty path when this build has none.
    std::function<QString()> manualPDFPath;

    static ApplicationHooks &shared();

    /// Runs a hook when it is set.
    static void call(const std::function<void()> &hook)
    {
        if (hook)
            hook();
    }
};
