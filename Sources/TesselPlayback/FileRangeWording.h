#pragma once

#include <QtCore/QString>

#include <optional>

/// The user's wording of a media-file range that leaves its file.
namespace FileRangeWording {

struct Report
{
    /// One sentence ending with a full stop.
    QString text;
    /// The range lies entirely outside the file, starting at or after its end (or within the
    /// tolerance before it).
    bool entirelyPastEnd = false;
    friend bool operator==(const Report &, const Report &) = default;
};

/// Nothing when the range lies within the file up to the tolerance, or the question does not apply.
std::optional<Report> report(double from, double to, double fileDuration, const QString &name, double tolerance);

} // namespace FileRangeWording
