/*
 * Wraps three string-literal macros in functions, so that callers get QStrings without needing the
 * macros themselves.
 */
#include "TesselCoreVersion.h"

#include "TesselVersionInfo.h"

QString TesselCoreVersionString()
{
    return QStringLiteral(TESSEL_VERSION_STRING);
}

QString TesselCoreBuildNumber()
{
    return QStringLiteral(TESSEL_BUILD_NUMBER);
}

QString TesselCoreGitCommit()
{
    return QStringLiteral(TESSEL_GIT_COMMIT);
}
