#pragma once

#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <functional>
#include <optional>

/// A settings store of its own for a scripted run: `TESSEL_SCRIPTING_PREFERENCES` (an absolute
/// path) replaces the standard store for the whole run, so the run neither sees nor changes the
/// user's settings. Main thread.
class ScriptingPreferences
{
public:
    /// The suite in use while the standard store is redirected; none otherwise. Set before any
    /// request is served, so any thread may read it.
    static std::optional<QString> activePath();

    /// The first step of start-up, before anything reads settings: redirects when scripting is on
    /// and the variable holds a path that begins with "/".
    static void redirectIfAsked();
    static void redirectIfAsked(const QProcessEnvironment &environment);

    /// Makes the store at `absolutePath` the standard one; answers the operation that puts the
    /// previous store back, or an empty function when the path is not absolute.
    static std::function<void()> redirect(const QString &absolutePath);
};
