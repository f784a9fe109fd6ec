#pragma once

#include <QtCore/QString>

/// The version entries a build carries: the short version, the build number and the revision.
struct TesselVersionRecord
{
    QString shortVersion;
    QString build;
    QString revision;

    /// The running application's record.
    static TesselVersionRecord running();
};

/// The texts the About panel, the installation check's report and the feedback link show.
namespace TesselVersion {
/// "build 12, 1a2b3c": the build part (none when the short version already ends in "-build") and
/// the revision, each only when present.
QString detail(const TesselVersionRecord &record = TesselVersionRecord::running());
/// "0.1.0 (build 12, 1a2b3c)", or the short version alone when there is no detail.
QString full(const TesselVersionRecord &record = TesselVersionRecord::running());
} // namespace TesselVersion
