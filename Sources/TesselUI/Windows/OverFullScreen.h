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

    /// True exactly when the window's behaviour has full-screen auxiliary and lacks primary.
    static bool applies(const QWidget *window);
};
