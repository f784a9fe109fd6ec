/*
 * Turns playback times and log contents into the transport bar's label, help text and choice of
 * log tab. The functions keep no state and work only from their arguments.
 */
#include "TesselApp/Timeline/TransportTexts.h"

#include "TesselApp/Playback/DocumentPlayback.h"

#include <cmath>

namespace TransportTexts {

QString timeLabel(double seconds)
{
    // The comparison fails for NaN, and infinity is caught before the cast to an integer, which
    // could not hold it.
    const double s = seconds > 0 && std::isfinite(seconds) ? seconds : 0;
    const auto minutes = static_cast<long long>(s / 60);
    // 75.5 s splits into 1 minute and 15.5 s and reads "1:15.500"; the width of 6 includes the
    // point and decimals.
    return QString::asprintf("%lld:%06.3f", minutes, s - 60.0 * double(minutes));
}

bool hasAnyLogActivity(const TransportLogs &logs)
{
    return !logs.playbackLog.isEmpty() || !logs.shellOutputLog.isEmpty() || !logs.csoundLog.isEmpty()
        || !logs.scriptLog.isEmpty();
}

LogTab defaultLogTab(const TransportLogs &logs)
{
    if (!logs.playbackLog.isEmpty())
        return LogTab::Player;
    if (!logs.shellOutputLog.isEmpty())
        return LogTab::Shell;
    if (!logs.csoundLog.isEmpty())
        return LogTab::Csound;
    if (!logs.scriptLog.isEmpty())
        return LogTab::Script;
    return LogTab::Player;
}

QString logsHelp(const TransportLogs &logs)
{
    if (!hasAnyLogActivity(logs))
        return QStringLiteral("Logs");
    const DocumentPlayback::LogCounts counts = DocumentPlayback::playbackLogCounts(logs.playbackLog);
    QStringList parts;
    // Zero counts are left out: 2 skipped events and 3 shell lines read "2 event(s) skipped, 3
    // shell line(s) — Logs".
    const auto add = [&parts](qint64 count, const char *what) {
        if (count > 0)
            parts << QString::number(count) + QLatin1String(what);
    };
    add(counts.skipped, " event(s) skipped");
    add(counts.warnings, " warning(s)");
    add(logs.shellOutputLog.size(), " shell line(s)");
    add(logs.csoundLog.size(), " csound line(s)");
    add(logs.scriptLog.size(), " script line(s)");
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" \u2014 Logs");
}

} // namespace TransportTexts
