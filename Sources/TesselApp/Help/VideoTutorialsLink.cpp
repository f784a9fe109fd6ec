/*
 * Builds the tutorial page addresses on the update server's host and picks one from the short
 * version.
 */
#include "TesselApp/Help/VideoTutorialsLink.h"

#include "TesselApp/Shell/TesselUpdateServer.h"

namespace {

QUrl onHost(const char *path)
{
    return QUrl(QStringLiteral("https://") + QLatin1String(TesselUpdateServer::host) + QLatin1String(path));
}

} // namespace

QUrl VideoTutorialsLink::publicURL()
{
    static const QUrl page = onHost("/videos/");
    return page;
}

QUrl VideoTutorialsLink::betaURL()
{
    static const QUrl page = onHost("/beta/videos.html");
    return page;
}

QUrl VideoTutorialsLink::url(const TesselVersionRecord &record)
{
    // "2.1-b1" goes to the beta page, "2.1" to the public one.
    return record.shortVersion.contains(QLatin1Char('-')) ? betaURL() : publicURL();
}
