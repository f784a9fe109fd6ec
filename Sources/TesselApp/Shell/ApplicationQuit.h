#pragma once

/// The one way to quit: the File menu's Quit and scripting's `app.quit` both come here. The open
/// document is closed first (its save question may cancel the quit), then the event loop ends.
class ApplicationQuit
{
public:
    /// Main thread.
    static void request();
};
