/*
 * Builds the version texts from a record: `full` puts what `detail` gives in brackets after the
 * short version, and copes with either being empty.
 */
#include "TesselApp/Shell/TesselVersion.h"

#include "TesselApp/Shell/TesselApplicationInfo.h"

#include <QtCore/QStringList>

TesselVersionRecord TesselVersionRecord::running()
{
    return {TesselApplicationInfo::version(), TesselApplicationInfo::buildNumber(), TesselApplicationInfo::gitCommit()};
}

QString TesselVersion::detail(const TesselVersionRecord &record)
{
    QStringList parts;
    // With build "12", "0.1.0-12" already ends in "-12", so the build is not repeated; "0.1.0-112"
    // does not match, because the hyphen is compared too.
    const bool buildInVersion = record.shortVersion.endsWith(QLatin1Char('-') + record.build);
    if (!record.build.isEmpty() && !buildInVersion)
        parts << QStringLiteral("build ") + record.build;
    if (!record.revision.isEmpty())
        parts << record.revision;
    return parts.join(QStringLiteral(", "));
}

QString TesselVersion::full(const TesselVersionRecord &record)
{
    const QString more = detail(record);
    if (more.isEmpty())
        return record.shortVersion;
    if (record.shortVersion.isEmpty())
        return QLatin1Char('(') + more + QLatin1Char(')');
    return record.shortVersion + QStringLiteral(" (") + more + QLatin1Char(')');
}
