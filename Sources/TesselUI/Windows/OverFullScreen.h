#pragma once

class QWidget;

/// Windows that show over another application's full-screen window rather than taking a
/// full-screen space of their own. The behaviour is kept as the int property
/// "tesselCollectionBehavior" of the window (full-screen primary 1 << 7, auxiliary 1 << 8).
class OverFullScreen
{
public:
    static constexpr int fullScreenPrimary = 1 << 7;
    static constexpr int fullScreenAuxiliary = 1 << 8;
    static constexpr const char *propertyName = "tesselCollectionBehavior";

    /// Takes full-screen primary out of the window's behaviour and puts auxiliary in; every other
    /// bit stays. X11 has no counterpart: such windows are never put into full screen by Tessel.
    static void apply(QWidget *window);
    /// True exactly when the window's behaviour has full-screen auxiliary and lacks primary.
    static bool applies(const QWidget *window);
};
