#pragma once

class ScriptCommandRegistry;

/// `transport.play`, `transport.stop` and `transport.state`: the document window's Play and Stop
/// buttons pressed as a person presses them, and what playback shows then (playing, Csound starting,
/// the Csound Log, the Csound alert). Main thread.
class ScriptingTransportCommands
{
public:
    static void registerInto(ScriptCommandRegistry &registry);
};
