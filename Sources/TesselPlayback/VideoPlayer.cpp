/*
 * Turns playable events into clips and answers, for a given time, which cached pictures they show
 * and with what geometry. Scheduling checks an event, builds its clip and keeps it in the active
 * list. Both frame queries pick their clips and then share one routine that finds the cache
 * reader, fetches the picture and evaluates the envelopes. Open readers stay in a map between
 * queries, and stopping clears clips and mutes but not that map. The live query honours muted
 * strips, while the event query works on temporary clips and leaves the schedule as it is.
 */
#include "TesselPlayback/VideoPlayer.h"

#include <TesselVideoCache/VideoFrameCachePlanning.h>

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(tesselVideoPlayerLog, "de.dravolt.tessel.playback")

namespace {

// opacity first, then the geometry keys in the order of `Clip::geometry`.
constexpr const char16_t *animatableKeys[]
    = {u"opacity", u"sourceX", u"sourceY", u"sizeX", u"sizeY", u"targetX", u"targetY", u"zoom"};
// Entry k belongs to `animatableKeys[k]`, so both arrays must change together; `framesOf` relies
// on the same positions.
constexpr const char16_t *envelopeKeys[] = {u"opacityEnvelope", u"sourceXEnvelope", u"sourceYEnvelope",
    u"sizeXEnvelope", u"sizeYEnvelope", u"targetXEnvelope", u"targetYEnvelope", u"zoomEnvelope"};

// A missing key and a value of another type both give nothing, so the caller's default applies.
std::optional<double> numberValue(const TCDictionary &values, const char16_t *key)
{
    const TCValue *value = values.find(key);
    if (!value || !value->isNumber())
        return std::nullopt;
    return value->realValue();
}

// A replaced file shows in device or inode, one rewritten in place in size or modification time.
struct FileIdentity
{
    quint64 device = 0, inode = 0;
    qint64 size = 0, modified = 0;
    bool operator==(const FileIdentity &) const = default;
};

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Whole nanoseconds: 5 s and 20 ns become 5000000020, so two writes within one second can
    // still differ.
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

} // namespace

// The optional is set on every path, which is why `schedule` and `canPlay` dereference it
// unchecked.
std::optional<QStringList> VideoPlayer::missingRequirements(const PlayableEvent &event)
{
    QStringList missing;
    if (!m_started)
        missing.append(QStringLiteral("a started video player"));
    missing.append(missingEventRequirements(event));
    return missing;
}

QStringList VideoPlayer::missingEventRequirements(const PlayableEvent &event)
{
    QStringList missing;
    const TCValue *path = event.values().find(u"filePath");
    if (!path || !path->isText() || path->textView().isEmpty())
        missing.append(QStringLiteral("\"filePath\""));
    // Written as a negated comparison so that NaN is refused too.
    if (!(event.duration() > 0))
        missing.append(QStringLiteral("a duration greater than 0"));
    return missing;
}

std::optional<QString> VideoPlayer::schedule(const PlayableEvent &event)
{
    const QStringList missing = *missingRequirements(event);
    if (missing.isEmpty()) {
        if (std::optional<Clip> clip = makeClip(event)) {
            const auto same = std::find_if(m_active.begin(), m_active.end(),
                [&](const Clip &active) { return active.objectID == clip->objectID; });
            // Replacing in place keeps the object's position, and with it the order in which
            // `activeFrames` returns the clips.
            if (same != m_active.end())
                *same = std::move(*clip);
            else
                m_active.push_back(std::move(*clip));
        }
        return std::nullopt;
    }
    const QString reason = QStringLiteral("missing ") + missing.join(QStringLiteral(", "));
    qCInfo(tesselVideoPlayerLog).noquote()
        << QStringLiteral("VideoPlayer: can't schedule %1 \u2014 %2.").arg(event.objectID(), reason);
    return reason;
}

void VideoPlayer::stop()
{
    m_started = false;
    m_active.clear();
    m_mutedStrips.clear();
}

void VideoPlayer::setStripAudible(const QString &stripID, bool audible)
{
    if (audible)
        m_mutedStrips.remove(stripID);
    else
        m_mutedStrips.insert(stripID);
}

// With {0, 100, 50} and 0.75, x is 1.5, so the result lies halfway from 100 to 50: 75. At fraction
// 1 both indices are the last one, so nothing is read past the end.
double VideoPlayer::interpolate(const std::vector<double> &values, double fraction)
{
    if (values.empty())
        return 0;
    const double f = fraction >= 0 ? std::min(fraction, 1.0) : 0.0;
    const std::size_t n = values.size();
    const double x = f * double(n - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(x), n - 1);
    const std::size_t j = std::min(i + 1, n - 1);
    return values[i] + (x - double(i)) * (values[j] - values[i]);
}

std::optional<VideoPlayer::Clip> VideoPlayer::makeClip(const PlayableEvent &event)
{
    const TCDictionary &values = event.values();
    const TCValue *path = values.find(u"filePath");
    // `frames` comes here without the requirements check, so the path is tested again.
    if (!path || !path->isText())
        return std::nullopt;
    Clip clip;
    clip.objectID = event.objectID();
    clip.stripID = event.stripID();
    clip.time = event.time();
    clip.duration = event.duration();
    clip.filePath = path->text();
    clip.offset = numberValue(values, u"videoFileOffset").value_or(0);
    clip.opacity = numberValue(values, u"opacity").value_or(100);
    const TCValue *cache = values.find(u"videoCacheURL");
    clip.cachePath = cache && cache->isText() ? cache->text() : VideoFrameCachePlanning::cacheURL(clip.filePath);
    // Key 0, the opacity, is read above, hence the shift by one. Absent keys keep the defaults of
    // `Clip`.
    for (int k = 1; k < 8; ++k)
        clip.geometry[k - 1] = numberValue(values, animatableKeys[k]).value_or(clip.geometry[k - 1]);
    for (int k = 0; k < 8; ++k) {
        const TCValue *list = values.find(envelopeKeys[k]);
        // A list with fewer than two points, or with one item that is no number, is dropped whole
        // and the constant value stays in force.
        if (!list || !list->isArray() || list->array().size() < 2)
            continue;
        std::vector<double> numbers;
        bool allNumbers = true;
        for (const TCValue &item : list->array()) {
            if (!item.isNumber()) {
                allNumbers = false;
                break;
            }
            numbers.push_back(item.realValue());
        }
        if (allNumbers)
            clip.envelopes[k] = std::move(numbers);
    }
    return clip;
}

// The pointer refers into `m_caches`. A later call for the same path may erase that entry, so use
// it before asking again.
const VideoFrameCacheReader *VideoPlayer::cache(const QString &path)
{
    // A cache made again after a relink replaces the file under the same name: a reader of the old
    // file would show stale frames, so the file's identity is checked on every query.
    const std::optional<FileIdentity> now = identityOf(path);
    auto found = m_caches.find(path);
    if (found != m_caches.end()) {
        const OpenCache &kept = found->second;
        if (now && FileIdentity{kept.device, kept.inode, kept.size, kept.modified} == *now)
            return &kept.reader;
        m_caches.erase(found);
    }
    if (!now)
        return nullptr;
    std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(path);
    if (!reader)
        return nullptr;
    // The identity was taken before opening. If the file is swapped in between, the stored
    // identity is the older one and the next query opens the file again.
    found = m_caches.emplace(path, OpenCache{std::move(*reader), now->device, now->inode, now->size, now->modified})
                .first;
    return &found->second.reader;
}

std::vector<VideoPlayer::ActiveFrame> VideoPlayer::framesOf(const std::vector<const Clip *> &clips, double time)
{
    m_lastQueryLackedCache = false;
    std::vector<ActiveFrame> frames;
    for (const Clip *clip : clips) {
        const VideoFrameCacheReader *reader = cache(clip->cachePath);
        if (!reader) {
            // Only a missing reader sets the flag; a reader that gives no picture for this time
            // just leaves the clip out.
            m_lastQueryLackedCache = true;
            continue;
        }
        // A clip at 10 s lasting 4 s with offset 5, asked at 11 s, reads the cache at 6 s and its
        // envelopes at 0.25.
        const double local = time - clip->time;
        TCByteBlock rgb = reader->frame(reader->frameIndex(clip->offset + local));
        if (rgb.isNull())
            continue;
        const double fraction = clip->duration > 0 ? local / clip->duration : 0;
        double animated[8] = {clip->opacity};
        std::copy(std::begin(clip->geometry), std::end(clip->geometry), animated + 1);
        for (const auto &[key, envelope] : clip->envelopes)
            animated[key] = interpolate(envelope, fraction);
        // Envelope values may lie outside 0…100, and NaN would survive the clamp, so it becomes
        // invisible here.
        const double opacity = std::isnan(animated[0]) ? 0 : std::min(std::max(animated[0], 0.0), 100.0);
        frames.push_back(ActiveFrame{clip->objectID, clip->stripID, std::move(rgb), int(reader->header().width),
            int(reader->header().height), opacity, animated[1], animated[2], animated[3], animated[4], animated[5],
            animated[6], animated[7]});
    }
    return frames;
}

std::vector<VideoPlayer::ActiveFrame> VideoPlayer::activeFrames(double time)
{
    std::vector<const Clip *> visible;
    // The end is exclusive: of two clips that meet at 4 s, only the second shows at 4 s.
    for (const Clip &clip : m_active)
        if (clip.time <= time && time < clip.time + clip.duration && !m_mutedStrips.contains(clip.stripID))
            visible.push_back(&clip);
    return framesOf(visible, time);
}

std::vector<VideoPlayer::ActiveFrame> VideoPlayer::frames(const std::vector<PlayableEvent> &events, double time)
{
    std::vector<Clip> clips;
    for (const PlayableEvent &event : events)
        if (event.time() <= time && time < event.time() + event.duration())
            if (std::optional<Clip> clip = makeClip(event))
                clips.push_back(std::move(*clip));
    // Collected after `clips` is complete, because its growth would move the elements and leave
    // earlier pointers dangling.
    std::vector<const Clip *> pointers;
    for (const Clip &clip : clips)
        pointers.push_back(&clip);
    return framesOf(pointers, time);
}
