/*
 * Answers with a fixed name, and passes on the version, build number and commit that TesselCore
 * reports, so both agree.
 */
#include "TesselApp/Shell/TesselApplicationInfo.h"

#include <TesselCore/TesselCoreVersion.h>

QString TesselApplicationInfo::applicationName()
{
    return QStringLiteral("Tessel");
}

QString TesselApplicationInfo::version()
{
    return TesselCoreVersionString();
}

QString TesselApplicationInfo::buildNumber()
{
    return TesselCoreBuildNumber();
}

QString TesselApplicationInfo::gitCommit()
{
    return TesselCoreGitCommit();
}
