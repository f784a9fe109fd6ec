#pragma once

#include <QtCore/QString>

/// What the application says about itself: name, version, build number and commit.
struct TesselApplicationInfo
{
    static QString applicationName();
    static QString version();
    static QString buildNumber();
    static QString gitCommit();
    /// "0.1.0 (12, 1a2b3c4d5e6f)": the form shown in the about box and the logs.
    static QString versionDescription();
};
