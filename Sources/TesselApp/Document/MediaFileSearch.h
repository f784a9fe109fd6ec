#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>

/// Looking for a media file that is no longer at its stored path: a bounded search below a list of
/// folders and the choice of the best of the files found. Neither touches shared state, so both
/// run on any thread; the choice works on the path texts alone. Names are compared with case
/// folding only (no locale, no diacritic or width folding).
class MediaFileSearch
{
public:
    /// Full paths of the regular files (symbolic links followed) named `name` below `folders`, in
    /// the order the walk meets them, each path once. Levels count from 1 for a folder's direct
    /// children; entries down to `maximumDepth` are compared, entries one level deeper are met and
    /// counted but neither compared nor entered. Hidden entries (names beginning with ".") are
    /// neither met nor entered. At most `visitLimit` entries are met over all folders together;
    /// the matches found so far are the answer when the limit is reached. Folders that do not
    /// exist or cannot be read contribute nothing; no errors are reported.
    static QStringList searchForFile(
        const QString &name, const QStringList &folders, std::int64_t maximumDepth, std::int64_t visitLimit);

    /// The candidate that best replaces `missingPath`: of those other than the path itself whose
    /// last component matches the missing name, the one sharing the most trailing components with
    /// it, then the one with fewer components, then the first in code-point order after canonical
    /// decomposition; the earlier of full ties. None when no candidate qualifies.
    static std::optional<QString> bestReplacement(const QString &missingPath, const QStringList &candidates);

    /// The components of a path: "/" first for an absolute path, then the names between slashes.
    static QStringList pathComponents(const QString &path);
};
