/*
 * Checks which cached frame the player returns for a time, and with which opacity and geometry.
 * The fixture writes small numbered cache files and builds events that point at the current
 * cachePath. Two routes are covered: schedule followed by activeFrames, which needs begin and
 * respects muting, and frames, which takes events directly and also works on a player that was not
 * started. lastQueryLackedCache tells about the query just made, so it is read right after it.
 */
#include "PlayerTestSupport.h"

#include "TesselPlayback/VideoPlayer.h"

#include <TesselPluginAPI/Playback/PlayableEvent.h>
#include <TesselVideoCache/VideoFrameCacheWriter.h>

#include "TesselTestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace PlaybackTesting;

namespace {

// Frames of 4 × 2 pixels whose first byte is the frame's index.
std::vector<QByteArray> numberedFrames(int count, char fill = 0)
{
    std::vector<QByteArray> frames;
    for (int i = 0; i < count; ++i) {
        // Three bytes for each RGB pixel make 24 bytes a frame. The index has a single byte, so it
        // is unique for up to 256 frames.
        QByteArray frame(4 * 2 * 3, fill);
        frame[0] = char(i);
        frames.push_back(frame);
    }
    return frames;
}

class VideoPlayerTest : public ::testing::Test
{
protected:
    QString writeCache(const QString &name, int frames, double rate = 25,
        VideoFrameCacheFormat format = VideoFrameCacheFormat::raw, char fill = 0)
    {
        const QString path = folder.filePath(name);
        TesselError error;
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(VideoFrameCacheWriter::write(numberedFrames(frames, fill), 4, 2, rate, format, path, &error))
            << error.message().toStdString();
        return path;
    }
    PlayableEvent event(const QString &id, double time, double duration, TCDictionary extra = {},
        const QString &strip = QStringLiteral("S1"))
    {
        // The path is taken from cachePath when the event is built, so a test has to set cachePath
        // first.
        TCDictionary v = values(
            {{"filePath", TCValue(QStringLiteral("/videos/clip.mov"))}, {"videoCacheURL", TCValue(cachePath)}});
        for (qsizetype i = 0; i < extra.size(); ++i)
            v.insert(extra.keyAt(i), extra.valueAt(i));
        return PlayableEvent::eventWithObjectID(id, strip, time, duration, v);
    }
    // The unsigned cast keeps an index above 127 from turning negative. This suits raw caches,
    // since JPEG does not keep bytes exact.
    static int frameNumber(const VideoPlayer::ActiveFrame &frame) { return int(std::uint8_t(frame.rgb.data()[0])); }

    TesselTest::TemporaryFolder folder;
    QString cachePath;
};

TEST_F(VideoPlayerTest, RequirementsAndReasons)
{
    VideoPlayer player;
    const PlayableEvent bare = PlayableEvent::eventWithObjectID(QStringLiteral("E"), QStringLiteral("S"), 0, 0, {});
    // schedule returns the reason for a refusal, or nullopt when it accepts the event. Everything
    // missing is listed in one text, and the entry about the player goes away after begin.
    EXPECT_EQ(player.schedule(bare),
        QStringLiteral("missing a started video player, \"filePath\", a duration greater than 0"));
    player.begin();
    EXPECT_EQ(player.schedule(bare), QStringLiteral("missing \"filePath\", a duration greater than 0"));
    // No such cache exists, yet the event is accepted below: a missing cache matters when frames
    // are asked for, not when scheduling.
    cachePath = QStringLiteral("/nowhere.tesselpreview");
    EXPECT_EQ(player.schedule(event(QStringLiteral("E"), 0, 0)), QStringLiteral("missing a duration greater than 0"));
    EXPECT_TRUE(player.canPlay(event(QStringLiteral("E"), 0, 1)));
    EXPECT_EQ(player.schedule(event(QStringLiteral("E"), 0, 1)), std::nullopt);
}

TEST_F(VideoPlayerTest, FrameIndexVisibilityAndCacheDefaults)
{
    cachePath = writeCache(QStringLiteral("c.tesselpreview"), 100);
    VideoPlayer player;
    player.begin();
    // The frame index is (time - 10 + 2) * 25 rounded down: 10.5 gives 62.5, so frame 62, and
    // 10.999 gives 74.975, so frame 74. The start belongs to the clip, the end at 11 does not.
    TCDictionary offset = values({{"videoFileOffset", TCValue(2.0)}});
    ASSERT_EQ(player.schedule(event(QStringLiteral("E"), 10, 1, offset)), std::nullopt);

    struct Case
    {
        double time;
        int frame; // -1: not visible
    } cases[] = {{9.999, -1}, {10, 50}, {10.5, 62}, {10.999, 74}, {11, -1}};
    for (const Case &c : cases) {
        const auto frames = player.activeFrames(c.time);
        if (c.frame < 0) {
            EXPECT_TRUE(frames.empty()) << c.time;
            continue;
        }
        ASSERT_EQ(frames.size(), 1u) << c.time;
        EXPECT_EQ(frameNumber(frames[0]), c.frame) << c.time;
        EXPECT_EQ(frames[0].width, 4);
        EXPECT_EQ(frames[0].height, 2);
        EXPECT_EQ(frames[0].rgb.size(), 24u);
        // Without values of its own a clip is opaque, uncropped, unmoved and unzoomed; 100 means
        // full size, as these are percentages.
        EXPECT_EQ(std::make_tuple(frames[0].opacity, frames[0].sourceX, frames[0].sourceY, frames[0].sizeX,
                      frames[0].sizeY, frames[0].targetX, frames[0].targetY, frames[0].zoom),
            std::make_tuple(100.0, 0.0, 0.0, 100.0, 100.0, 0.0, 0.0, 100.0));
    }
    // Past the cached frames: dropped without claiming a missing cache.
    ASSERT_EQ(player.schedule(event(QStringLiteral("E"), 10, 10, offset)), std::nullopt);
    // (19 - 10 + 2) * 25 = 275 lies beyond the 100 cached frames, although the clip itself runs
    // until 20.
    EXPECT_TRUE(player.activeFrames(19).empty());
    EXPECT_FALSE(player.lastQueryLackedCache());

    // Without "videoCacheURL" the cache sits beside the video.
    const QString video = folder.filePath(QStringLiteral("beside.mov"));
    writeCache(QStringLiteral("beside.tesselpreview"), 3);
    const PlayableEvent beside = PlayableEvent::eventWithObjectID(
        QStringLiteral("B"), QStringLiteral("S"), 0, 1, values({{"filePath", TCValue(video)}}));
    EXPECT_EQ(player.frames({beside}, 0.05).size(), 1u);

    player.stop();
    // The clip scheduled again above would show frame 62 here, so the empty result comes from
    // stop.
    EXPECT_TRUE(player.activeFrames(10.5).empty());
}

TEST_F(VideoPlayerTest, OpacityAndEnvelopes)
{
    // JPEG changes pixel values, so this test compares opacity, sourceX and the decoded size, not
    // the bytes.
    cachePath = writeCache(QStringLiteral("c.tesselpreview"), 100, 25, VideoFrameCacheFormat::jpeg, char(200));
    VideoPlayer player;
    const auto list = [](std::initializer_list<TCValue> items) { return TCValue(TCArray(items)); };
    // Clips start at 0 and last 1 s, so "at" is also the progress through an envelope. Three
    // points span two segments: 0.75 * 2 = 1.5 lands half-way between 20 and 40, which is 30.
    // Plain opacity is clamped to 0…100, NaN counts as 0 and a text gives the default 100. One
    // unusable item discards the whole envelope, and the plain value is used.
    struct Case
    {
        const char *name;
        TCDictionary extra;
        double at;
        double opacity;
        double sourceX;
    } cases[] = {
        {"opacity 150", values({{"opacity", TCValue(150.0)}}), 0.5, 100, 0},
        {"opacity -20", values({{"opacity", TCValue(-20.0)}}), 0.5, 0, 0},
        {"opacity NaN", values({{"opacity", TCValue(std::nan(""))}}), 0.5, 0, 0},
        {"opacity text", values({{"opacity", TCValue("50")}}), 0.5, 100, 0},
        {"envelope quarter", values({{"opacityEnvelope", list({0.0, 100.0})}}), 0.25, 25, 0},
        {"envelope middle", values({{"opacityEnvelope", list({0.0, 100.0})}}), 0.5, 50, 0},
        {"envelope after the end stays", values({{"opacityEnvelope", list({0.0, 100.0})}}), 0.999, 99.9, 0},
        {"envelope of one value ignored", values({{"opacity", TCValue(40.0)}, {"opacityEnvelope", list({0.0})}}), 0.5,
            40, 0},
        {"envelope with a text ignored", values({{"sourceX", TCValue(7.0)}, {"sourceXEnvelope", list({1.0, "a"})}}),
            0.5, 100, 7},
        {"three-point envelope", values({{"sourceXEnvelope", list({10.0, 20.0, 40.0})}}), 0.75, 100, 30},
    };
    for (const Case &c : cases) {
        const auto frames = player.frames({event(QStringLiteral("E"), 0, 1, c.extra)}, c.at);
        ASSERT_EQ(frames.size(), 1u) << c.name;
        EXPECT_NEAR(frames[0].opacity, c.opacity, 1e-9) << c.name;
        EXPECT_NEAR(frames[0].sourceX, c.sourceX, 1e-9) << c.name;
        EXPECT_EQ(frames[0].rgb.size(), 24u) << c.name << ": decoded from JPEG";
    }
    EXPECT_EQ(VideoPlayer::interpolate({10, 20, 40}, 0.75), 30);
    // NaN gives the first value and a progress beyond 1 the last, so the lookup stays inside the
    // list.
    EXPECT_EQ(VideoPlayer::interpolate({10, 20, 40}, std::nan("")), 10);
    EXPECT_EQ(VideoPlayer::interpolate({10, 20, 40}, 7), 40);
}

TEST_F(VideoPlayerTest, ReplacedClipsMutingAndMissingCaches)
{
    cachePath = writeCache(QStringLiteral("c.tesselpreview"), 100);
    VideoPlayer player;
    player.begin();
    ASSERT_EQ(player.schedule(event(QStringLiteral("E"), 0, 2)), std::nullopt);
    ASSERT_EQ(player.schedule(
                  event(QStringLiteral("E"), 0, 2, values({{"videoFileOffset", TCValue(1.0)}}), QStringLiteral("S2"))),
        std::nullopt);
    auto frames = player.activeFrames(0);
    ASSERT_EQ(frames.size(), 1u) << "a later event of the same object replaces its clip";
    EXPECT_EQ(frames[0].stripID, QStringLiteral("S2"));
    // An offset of 1.0 s at 25 frames a second is frame 25; the replaced clip would have shown
    // frame 0.
    EXPECT_EQ(frameNumber(frames[0]), 25);

    player.setStripAudible(QStringLiteral("S2"), false);
    EXPECT_TRUE(player.activeFrames(0).empty());
    EXPECT_EQ(player.frames({event(QStringLiteral("E"), 0, 2, {}, QStringLiteral("S2"))}, 0).size(), 1u)
        << "the preview of events ignores muting";
    player.setStripAudible(QStringLiteral("S2"), true);
    EXPECT_EQ(player.activeFrames(0).size(), 1u);

    const QString good = cachePath;
    cachePath = folder.filePath(QStringLiteral("later.tesselpreview"));
    const PlayableEvent later = event(QStringLiteral("L"), 0, 2);
    // The event names a cache that is not written yet. The same player and event are used again
    // once the file exists.
    EXPECT_TRUE(player.frames({later}, 0.1).empty());
    EXPECT_TRUE(player.lastQueryLackedCache());
    writeCache(QStringLiteral("later.tesselpreview"), 10);
    EXPECT_EQ(player.frames({later}, 0.1).size(), 1u) << "a failed opening is not remembered";
    EXPECT_FALSE(player.lastQueryLackedCache());
    cachePath = good;
}

TEST_F(VideoPlayerTest, AReplacedCacheFileIsReadAgain)
{
    cachePath = writeCache(QStringLiteral("c.tesselpreview"), 10, 25, VideoFrameCacheFormat::raw, char(10));
    VideoPlayer player;
    const PlayableEvent clip = event(QStringLiteral("E"), 0, 1);
    auto frames = player.frames({clip}, 0.1);
    ASSERT_EQ(frames.size(), 1u);
    // Byte 0 holds the frame index, so the fill value is read from byte 1.
    EXPECT_EQ(std::uint8_t(frames[0].rgb.data()[1]), 10);

    // Made again after a relink: the same name, another file.
    writeCache(QStringLiteral("c.tesselpreview"), 10, 25, VideoFrameCacheFormat::raw, char(99));
    // Name, frame count, rate and format are as before and just the fill differs, so none of those
    // can tell the player that what it read earlier is out of date.
    frames = player.frames({clip}, 0.1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(std::uint8_t(frames[0].rgb.data()[1]), 99) << "the old file's frames are stale";

    ASSERT_TRUE(QFile::remove(cachePath));
    // The player read this cache a moment ago and has to notice the removal instead of serving
    // frames it still holds.
    EXPECT_TRUE(player.frames({clip}, 0.1).empty());
    EXPECT_TRUE(player.lastQueryLackedCache()) << "a cache that has gone counts as missing";
}

} // namespace
