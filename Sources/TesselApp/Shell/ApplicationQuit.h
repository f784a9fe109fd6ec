#pragma once

/// The one way to quit: the File menu's Quit, scripting's `app.quit` and the last close all come
/// here. Windows with something to decide settle first (a refusal cancels the quit), then the open
/// document is closed (its save question may cancel the quit), then the event loop ends.
class ApplicationQuit
{
public:
    /// Main thread. False when a settling window refused, so nothing was closed.
    static bool request();
};
