#pragma once

#include <TesselCore/TCByteBlock.h>
#include <TesselPluginAPI/Playback/TesselPlayer.h>
#include <TesselVideoCache/VideoFrameCacheReader.h>

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

/// The player of "video" strips. It makes no sound and follows no clock: scheduling records an
/// active clip, and the preview asks, for the time it shows, which frames are visible and where
/// they go. Pixels come from the preview cache files; the live preview never decodes a video.
/// Main thread only.
class VideoPlayer : public TesselPlayer
{
public:
    /// One frame to composite: packed RGB rows from the top, the cache's frame size, the opacity
    /// (0…100) and the geometry percentages at the queried time.
    struct ActiveFrame
    {
        QString objectID;
        QString stripID;
        TCByteBlock rgb;
        int width = 0;
        int height = 0;
        double opacity = 100;
        double sourceX = 0;
        double sourceY = 0;
        double sizeX = 100;
        double sizeY = 100;
        double targetX = 0;
        double targetY = 0;
        double zoom = 100;
        friend bool operator==(const ActiveFrame &, const ActiveFrame &) = default;
    };

    void begin() override { m_started = true; }
    bool canPlay(const PlayableEvent &event) override { return missingRequirements(event)->isEmpty(); }
    std::optional<QString> schedule(const PlayableEvent &event) override;
    void stop() override;
    bool isPlaying() const override { return m_started; }
    std::optional<QStringList> missingRequirements(const PlayableEvent &event) override;
    void setStripAudible(const QString &stripID, bool audible) override;

    /// What the event itself lacks: a "filePath" text and a duration above 0.
    static QStringList missingEventRequirements(const PlayableEvent &event);

    /// The scheduled clips visible at `time` on strips that are not muted.
    std::vector<ActiveFrame> activeFrames(double time);
    /// The frames the events show at `time`, in the events' order; muting does not apply.
    std::vector<ActiveFrame> frames(const std::vector<PlayableEvent> &events, double time);
    /// Whether the last frame query met a clip without a readable preview cache.
    bool lastQueryLackedCache() const { return m_lastQueryLackedCache; }

    /// The value `fraction` (0…1, NaN as 0) of the way through values spread evenly, joined by
    /// straight lines; needs at least two values.
    static double interpolate(const std::vector<double> &values, double fraction);

private:
    struct Clip
    {
        QString objectID;
        QString stripID;
        double time = 0;
        double duration = 0;
        double offset = 0;
        double opacity = 100;
        QString filePath;
        QString cachePath;
        double geometry[7] = {0, 0, 100, 100, 0, 0, 100};
        /// By animatable key index (0 opacity, then the seven geometry keys).
        std::map<int, std::vector<double>> envelopes;
    };
    /// An open cache with the identity of the file it was opened from.
    struct OpenCache
    {
        VideoFrameCacheReader reader;
        quint64 device = 0, inode = 0;
        qint64 size = 0, modified = 0;
    };

    static std::optional<Clip> makeClip(const PlayableEvent &event);
    std::vector<ActiveFrame> framesOf(const std::vector<const Clip *> &clips, double time);
    const VideoFrameCacheReader *cache(const QString &path);

    bool m_started = false;
    /// By object id, in the order the objects were first scheduled.
    std::vector<Clip> m_active;
    std::unordered_map<QString, OpenCache> m_caches;
    bool m_lastQueryLackedCache = false;
    QSet<QString> m_mutedStrips;
};
