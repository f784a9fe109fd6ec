#pragma once

#include <QtCore/QPointer>

class QWidget;

/// The one preferences window. Its content comes from the settings hook on the first show and
/// stays; closing only hides the window, which reopens at its remembered frame. Main thread.
class PreferencesWindowController
{
public:
    static constexpr const char *willShowName = "tesselPreferencesWillShow";

    static PreferencesWindowController &shared();

    /// Builds the content once, posts "tesselPreferencesWillShow", then shows and raises the window.
    void show();
    QWidget *window();

private:
    PreferencesWindowController() = default;
    QPointer<QWidget> m_window;
    bool m_hasContent = false;
};
