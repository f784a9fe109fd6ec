#pragma once

#include <QtCore/QString>

/// What the application says about itself: name, version, build number and commit.
struct TesselApplicationInfo
{
    static QString applicationName();
    static QString version();
    static QString buildNumber();
    static QString gitCommit();
};
