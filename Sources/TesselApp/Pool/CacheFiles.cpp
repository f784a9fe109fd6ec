/*
 * Finds the cache files that belong to pool objects, moves them to the Trash, and describes or
 * sizes the preview cache of a video. The cache folder is derived from the document's current URL
 * on each call, so a list of files made earlier is checked against the folder as it is now. Paths
 * are brought to one cleaned absolute form before they are compared. Ownership goes by object id,
 * over whole subtrees.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Preferences/DocumentSettings.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselVideoCache/VideoFrameCachePlanning.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cmath>

namespace {

QString cleanedAbsolutePath(const QString &path)
{
    // Works on the text of the path: "/a/b/../c" becomes "/a/c", and symbolic links are not
    // resolved. Both sides of a comparison must pass through here.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::shared_ptr<VideoFile> videoFileWithPath(TesselDocument &document, const QString &id)
{
    const TesselDocument::ObjectIndex &index = document.objectIndex();
    const auto found = index.constFind(id);
    if (found == index.constEnd())
        return nullptr;
    std::shared_ptr<VideoFile> video = std::dynamic_pointer_cast<VideoFile>(found.value());
    // A video without a path is treated like a missing one, since the callers build the cache
    // location from that path.
    if (!video || video->filePath().isEmpty())
        return nullptr;
    return video;
}

// 2^63: the first double that no longer fits in an int64.
constexpr double int64Limit = 9223372036854775808.0;

bool fitsInInt64(double value)
{
    // Only the upper end is checked, so this is for values that are not negative. NaN and infinity
    // fail at isfinite. The bound itself is excluded, as the largest qint64 is one less.
    return std::isfinite(value) && value < int64Limit;
}

} // namespace

QList<TesselObjectDataCache::OwnedFile> DocumentPool::cacheFilesOwned(const QSet<QString> &subtreeRootIDs)
{
    const std::optional<QString> folder = TesselObjectDataCache::directoryURL(m_document.currentDocumentURL());
    if (!folder)
        return {};
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    QSet<QString> ids;
    // Roots may overlap; uniting their subtrees keeps each id once. Roots that are not in the
    // index add nothing.
    for (const QString &rootID : subtreeRootIDs) {
        const auto found = index.constFind(rootID);
        if (found != index.constEnd() && found.value())
            ids.unite(TesselDocument::idsInSubtree(*found.value()));
    }
    // Ids come from the document file; one that could lead out of the folder owns nothing.
    for (auto it = ids.begin(); it != ids.end();) {
        // erase returns the next valid iterator, so the loop advances in one branch only.
        if (TesselObjectDataCache::isUsableObjectID(*it))
            ++it;
        else
            it = ids.erase(it);
    }
    if (ids.isEmpty())
        return {};
    return TesselObjectDataCache::ownedFiles(ids, *folder);
}

void DocumentPool::trashCacheFiles(const QList<TesselObjectDataCache::OwnedFile> &files)
{
    if (files.isEmpty())
        return;
    qint64 total = 0;
    for (const TesselObjectDataCache::OwnedFile &file : files)
        total += std::max<qint64>(0, file.byteSize);
    // A list may have been built from a crafted document or kept past a save elsewhere: only
    // files directly inside this document's cache folder are ever moved.
    QStringList movable;
    if (const std::optional<QString> folder = TesselObjectDataCache::directoryURL(m_document.currentDocumentURL())) {
        const QString cacheFolder = cleanedAbsolutePath(*folder);
        for (const TesselObjectDataCache::OwnedFile &file : files) {
            const QString path = cleanedAbsolutePath(file.url);
            const QFileInfo info(path);
            // The parent must equal the folder exactly. With the folder "/p/cache",
            // "/p/cache/a/../x" is cleaned to "/p/cache/x" and passes, while "/p/cache/a/x" has
            // the parent "/p/cache/a" and is dropped.
            if (info.absolutePath() == cacheFolder && info.fileName() != u"." && info.fileName() != u"..")
                movable.append(path);
        }
    }
    // With nothing movable the Trash is not called, and the zero leads to the same error notice as
    // a failed move.
    const qint64 moved = movable.isEmpty() ? 0 : TesselObjectDataCache::moveToTrash(movable);
    if (moved == 0) {
        m_document.notices().setErrorMessage(QStringLiteral("Couldn't move the cached data to the Trash."));
        return;
    }
    m_document.notices().setFunctionNotice(QStringLiteral("Moved ") + TesselObjectDataCache::formattedByteCount(total)
        + QStringLiteral(" of cached data to the Trash."));
}

QString DocumentPool::previewCacheDestinationDescription(const QString &videoFileNodeID)
{
    static const QString besideTheSource = QStringLiteral("next to the source file");
    const std::shared_ptr<VideoFile> video = videoFileWithPath(m_document, videoFileNodeID);
    if (!video)
        return besideTheSource;
    const std::optional<QString> folder = TesselObjectDataCache::directoryURL(m_document.currentDocumentURL());
    if (!folder)
        return besideTheSource;
    const QString cacheFolder = cleanedAbsolutePath(*folder);
    const QString location = cleanedAbsolutePath(m_document.videoPreviewCacheURL(*video, video->filePath()));
    // The preview cache may be placed elsewhere even when the document has a folder, so the folder
    // is named only if the file would lie directly in it.
    if (QFileInfo(location).absolutePath() != cacheFolder)
        return besideTheSource;
    return QStringLiteral("in \"") + QFileInfo(cacheFolder).fileName() + u'"';
}

std::optional<qint64> DocumentPool::estimatedPreviewCacheSize(const QString &videoFileNodeID)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const auto found = index.constFind(videoFileNodeID);
    if (found == index.constEnd())
        return std::nullopt;
    const std::shared_ptr<VideoFile> video = std::dynamic_pointer_cast<VideoFile>(found.value());
    if (!video)
        return std::nullopt;
    const TCValue durationValue = video->valueForKey(u"duration");
    const double duration = durationValue.realValue();
    const double frameRate = video->frameRate();
    // Written as !(x > 0) so that NaN is refused too, which x <= 0 would let through.
    if (!durationValue.isNumber() || !(duration > 0) || !(frameRate > 0) || video->width() <= 0 || video->height() <= 0)
        return std::nullopt;

    const DocumentSettings &settings = m_document.settings();
    // The estimate uses the reduced frame size, not the size of the source video, and so follows
    // the preview width setting.
    const VideoFrameCacheDimensions frame
        = VideoFrameCachePlanning::targetDimensions(video->width(), video->height(), settings.videoPreviewMaxWidth);
    // Any setting other than "jpeg" counts as raw.
    const VideoFrameCacheFormat format
        = settings.videoPreviewCacheFormat == u"jpeg" ? VideoFrameCacheFormat::jpeg : VideoFrameCacheFormat::raw;

    // The planner saturates; a damaged header must give no size at all rather than a huge or
    // wrapped one, so the products are checked in double first.
    const double frames = std::max(0.0, std::ceil(duration * frameRate));
    // For a 640 by 360 frame, 4 s at 25 frames per second give 100 frames and a product of
    // 69120000. Raw then comes to 69120064 bytes and jpeg to 64 + 1200 + 6912000 = 6913264.
    const double pixels = double(frame.width) * double(frame.height) * 3.0 * frames;
    const double bytes
        = format == VideoFrameCacheFormat::jpeg ? 64.0 + 12.0 * frames + std::floor(pixels / 10.0) : 64.0 + pixels;
    // All three are tested, as the byte count for jpeg is smaller than the product it comes from.
    // These doubles serve as a check; the planner gives the returned size.
    if (!fitsInInt64(frames) || !fitsInInt64(pixels) || !fitsInInt64(bytes))
        return std::nullopt;
    return VideoFrameCachePlanning::estimatedByteSize(duration, frameRate, frame.width, frame.height, format);
}

bool DocumentPool::previewCacheAlreadyExists(const QString &videoFileNodeID)
{
    const std::shared_ptr<VideoFile> video = videoFileWithPath(m_document, videoFileNodeID);
    return video && QFileInfo::exists(m_document.videoPreviewCacheURL(*video, video->filePath()));
}
