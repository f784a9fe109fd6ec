#pragma once

/// The process-wide switch of the canvas probes that scripting reads: off at launch, switched on
/// by the scripting start-up and never back. Main thread only.
class CanvasProbe
{
public:
    static bool isOn() { return state(); }
    static void setOn(bool on) { state() = on; }

private:
    static bool &state()
    {
        static bool on = false;
        return on;
    }
};
