/*
 * Finds files by name below a list of folders and ranks found paths against the missing one. The
 * search walks the folders in turn, filtering each entry by hidden name, visit budget, depth, name
 * and file type, in that order, and drops paths already listed. The ranking splits paths into
 * components and keeps a running best while it goes through the candidates. Both halves use the
 * same name comparison, so a file found under different letter case still qualifies as a
 * replacement.
 */
#include "TesselApp/Document/MediaFileSearch.h"

#include <QtCore/QFile>
#include <QtCore/QSet>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

bool namesMatch(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

/// Plain string order: Unicode scalar values (not UTF-16 code units) after canonical decomposition.
bool sortsBefore(const QString &a, const QString &b)
{
    // Code units would misplace characters beyond U+FFFF: U+1F3B5 starts with the unit 0xD83C and
    // would sort before U+FF21, although its scalar value is larger.
    const QList<uint> left = a.normalized(QString::NormalizationForm_D).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_D).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

// The result is a view into `path`, so it must not outlive that string. "/a/b.wav" gives "b.wav";
// a path without a slash is returned whole.
std::string_view fileNameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

} // namespace

QStringList MediaFileSearch::searchForFile(
    const QString &name, const QStringList &folders, std::int64_t maximumDepth, std::int64_t visitLimit)
{
    namespace fs = std::filesystem;
    QStringList result;
    if (name.isEmpty() || folders.isEmpty())
        return result;
    // One folder of the list may lie inside another: what is met twice is listed where first met.
    QSet<QString> listed;
    std::int64_t visits = 0;
    for (const QString &folder : folders) {
        // The error-code overloads keep file system errors from being thrown. A folder that cannot
        // be opened is skipped, and a failed increment turns the iterator into the end, which
        // finishes this folder and lets the next one start.
        std::error_code error;
        // Directory links are not followed, so a link cycle cannot keep the walk going.
        fs::recursive_directory_iterator walk(
            fs::path(QFile::encodeName(folder).toStdString()), fs::directory_options::skip_permission_denied, error);
        if (error)
            continue;
        for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
            const fs::directory_entry &entry = *walk;
            // This reference and the view below point into the iterator's current entry, and are
            // valid only until the next increment.
            const std::string &path = entry.path().native();
            const std::string_view fileName = fileNameOf(path);
            // Hidden by name is all there is here: no folder is a package to be kept closed.
            if (fileName.starts_with('.')) {
                // Skipping the entry is not enough: without this call the next increment would
                // descend into a hidden directory.
                walk.disable_recursion_pending();
                continue;
            }
            // Tested after the hidden-name check, so hidden entries cost nothing. With a limit of
            // 2, the third visible entry ends the whole search.
            if (visits + 1 > visitLimit)
                return result;
            ++visits;
            // depth() is 0 for direct children. With a maximum of 1, a child folder is level 1 and
            // still entered; its entries are level 2, so they use up visits but are not compared.
            if (std::int64_t(walk.depth()) + 1 > maximumDepth) {
                walk.disable_recursion_pending();
                continue;
            }
            if (!namesMatch(
                    QFile::decodeName(QByteArray::fromRawData(fileName.data(), qsizetype(fileName.size()))), name))
                continue;
            // A folder of the missing file's name is no media file; a link is judged by its target.
            std::error_code typeError;
            // Asked only once the name matches, which spares other entries the type check. A link
            // whose target is gone is not a regular file and drops out here.
            if (!entry.is_regular_file(typeError))
                continue;
            QString found = QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
            // Duplicates are recognised by path text alone. Entries met again through a nested
            // folder still count as visits.
            if (!listed.contains(found)) {
                listed.insert(found);
                result.append(std::move(found));
            }
        }
    }
    return result;
}

QStringList MediaFileSearch::pathComponents(const QString &path)
{
    // "/a//b/" gives "/", "a", "b", while "a/b" gives just "a", "b".
    QStringList components;
    if (path.startsWith(u'/'))
        components.append(QStringLiteral("/"));
    for (const QStringView part : QStringView(path).split(u'/', Qt::SkipEmptyParts))
        components.append(part.toString());
    return components;
}

std::optional<QString> MediaFileSearch::bestReplacement(const QString &missingPath, const QStringList &candidates)
{
    const QStringList missingComponents = pathComponents(missingPath);
    const QString missingName = missingComponents.isEmpty() ? QString() : missingComponents.last();

    // Counts equal components from the end and stops at the first difference. For
    // "/Old/Audio/kick.wav" against "/New/Audio/kick.wav" the answer is 2: the file name and
    // "Audio".
    auto trailingMatch = [&missingComponents](const QStringList &components) {
        qsizetype count = 0;
        const qsizetype most = std::min(components.size(), missingComponents.size());
        while (count < most
            && namesMatch(components.at(components.size() - 1 - count),
                missingComponents.at(missingComponents.size() - 1 - count)))
            ++count;
        return count;
    };

    struct Scored
    {
        QString path;
        qsizetype trailing = 0;
        qsizetype components = 0;
    };
    std::optional<Scored> best;
    for (const QString &candidate : candidates) {
        if (candidate == missingPath)
            continue;
        const QStringList components = pathComponents(candidate);
        // An empty missing path leaves an empty name, which no component equals, so nothing
        // qualifies then.
        if (components.isEmpty() || !namesMatch(components.last(), missingName))
            continue;
        Scored scored{candidate, trailingMatch(components), components.size()};
        if (!best) {
            best = std::move(scored);
            continue;
        }
        bool replaces = false;
        // Later criteria count only when the earlier ones tie. A full tie leaves `replaces` false,
        // which keeps the earlier candidate.
        if (scored.trailing != best->trailing)
            replaces = scored.trailing > best->trailing;
        else if (scored.components != best->components)
            replaces = scored.components < best->components;
        else
            replaces = sortsBefore(scored.path, best->path);
        if (replaces)
            best = std::move(scored);
    }
    if (!best)
        return std::nullopt;
    return best->path;
}
