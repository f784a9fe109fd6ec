#pragma once

#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

/// The player of "video" strips. Drawing frames from the preview caches is not here yet: it
/// checks what an event needs, accepts what it can play and answers no frames.
class VideoPlayer : public TesselPlayer
{
public:
    /// One frame to composite.
    struct ActiveFrame
    {
        QString objectID;
        QString stripID;
        QByteArray rgb;
        int width = 0;
        int height = 0;
        double opacity = 100;
        friend bool operator==(const ActiveFrame &, const ActiveFrame &) = default;
    };

    void begin() override { m_started = true; }
    bool canPlay(const PlayableEvent &event) override { return missingRequirements(event)->isEmpty(); }
    std::optional<QString> schedule(const PlayableEvent &event) override
    {
        const QStringList missing = *missingRequirements(event);
        if (missing.isEmpty())
            return std::nullopt;
        return QStringLiteral("missing ") + missing.join(QStringLiteral(", "));
    }
    void stop() override { m_started = false; }
    bool isPlaying() const override { return m_started; }
    std::optional<QStringList> missingRequirements(const PlayableEvent &event) override
    {
        QStringList missing;
        if (!m_started)
            missing.append(QStringLiteral("a started video player"));
        missing.append(missingEventRequirements(event));
        return missing;
    }

    /// What the event itself lacks: a "filePath" text and a duration above 0.
    static QStringList missingEventRequirements(const PlayableEvent &event)
    {
        QStringList missing;
        const TCValue *path = event.values().find(u"filePath");
        if (!path || !path->isText() || path->textView().isEmpty())
            missing.append(QStringLiteral("\"filePath\""));
        if (!(event.duration() > 0))
            missing.append(QStringLiteral("a duration greater than 0"));
        return missing;
    }

    /// The frames of the scheduled clips at a time.
    std::vector<ActiveFrame> activeFrames(double) const { return {}; }
    /// The frames the events show at a time, read from their preview caches.
    std::vector<ActiveFrame> frames(const std::vector<PlayableEvent> &, double) { return {}; }
    /// Whether the last frame query met a clip without its preview cache.
    bool lastQueryLackedCache() const { return false; }

private:
    bool m_started = false;
};
