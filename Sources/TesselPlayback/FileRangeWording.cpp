/*
 * Compares a range in seconds with a file's duration and words what lies outside: entirely
 * outside, or by how much at either end.
 */
#include "TesselPlayback/FileRangeWording.h"

#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QStringList>

#include <algorithm>

std::optional<FileRangeWording::Report> FileRangeWording::report(
    double s, double t, double duration, const QString &name, double tolerance)
{
    // Written as negations so that NaN is turned away too.
    if (!(duration > 0) || !(s < t))
        return std::nullopt;
    const QString fileText = QStringLiteral("\"") + name + QStringLiteral("\" (") + TCFormatNumber("%.2f", duration)
        + QStringLiteral("s)");
    const double overlap = std::min(duration, t) - std::max(s, 0.0);
    // Capped at half the range, so a very short one inside the file isn't called outside: 0.04 s
    // with a tolerance of 0.05 allows 0.02, and its overlap is 0.04.
    const double allowance = std::min((t - s) * 0.5, tolerance);
    Report result;
    if (overlap <= allowance) {
        // A start within the tolerance before the end reads as past the end: nothing of the file is left.
        const bool pastEnd = s >= duration - tolerance;
        result.text = QStringLiteral("entirely ")
            + (pastEnd ? QStringLiteral("past the end") : QStringLiteral("before the start"));
        result.entirelyPastEnd = pastEnd;
    } else {
        QStringList parts;
        // A range from −1.5 to 12 in a 10 s file gives "1.50s before the start and 2.00s past the
        // end".
        if (s < -tolerance)
            parts.append(TCFormatNumber("%.2f", -s) + QStringLiteral("s before the start"));
        if (t > duration + tolerance)
            parts.append(TCFormatNumber("%.2f", t - duration) + QStringLiteral("s past the end"));
        if (parts.isEmpty())
            return std::nullopt;
        result.text = parts.join(QStringLiteral(" and "));
    }
    result.text += QStringLiteral(" of ") + fileText + QStringLiteral(".");
    return result;
}
