#pragma once

#include <QtCore/QString>

/// The project version ("0.1.0"), build number and git commit this library was built from.
QString TesselCoreVersionString();
QString TesselCoreBuildNumber();
QString TesselCoreGitCommit();
