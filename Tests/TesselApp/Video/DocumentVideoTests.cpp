/*
 * Exercises a document's video work from end to end: making preview caches, extracting sound,
 * rendering a movie and showing cached frames during playback. Most tests build small real movies
 * with ffmpeg, register them as objects in the document and start a job by object id. The jobs
 * finish later, so a test waits until the progress, the set of running jobs or the notice changes
 * and then looks at the files and messages left behind. Progress entries live in one object shared
 * by the process, which is why watchers pick out their own entries and are disconnected before
 * their captured locals go.
 */
#include "../Playback/DocumentPlaybackTestSupport.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Video/DocumentVideo.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselVideoCache/VideoFrameCacheReader.h>
#include <TesselVideoCache/VideoFrameCacheWriter.h>

#include "TesselTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using namespace EventCardsTesting;
using namespace PlaybackTesting;
using TesselTest::ProgramResult;
using TesselTest::runProgram;

namespace {

// Adds video helpers to the playback fixture, which supplies the document, the folder and the
// functions that build objects and strips.
class DocumentVideoTest : public PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        // Soundtracks mixed for a render go into the test's own folder, so a test can list it
        // afterwards and prove that nothing was left there.
        doc.video().soundtrackFolder = m_folder.filePath(QStringLiteral("soundtracks"));
    }
    QString ffmpeg(const QString &name, const QStringList &inputs, const QStringList &more = {})
    {
        const QString path = m_folder.filePath(name);
        // Options given in `more` come after the inputs and so apply to the output. With -shortest
        // the output ends with its shortest stream, and -y overwrites an earlier file of the same
        // name.
        const ProgramResult made = runProgram(QStringLiteral("ffmpeg"),
            QStringList{"-v", "error", "-y"} + inputs + more + QStringList{"-pix_fmt", "yuv420p", "-shortest", path});
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that has one to return.
        EXPECT_TRUE(made.succeeded()) << made.describe();
        return path;
    }
    QString movie(const QString &name, const QString &size = QStringLiteral("320x180"), double seconds = 0.4)
    {
        // With the default duration this is 0.4 s at 25 frames per second, or 10 frames.
        return ffmpeg(name, {"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=%1:d=%2:r=25").arg(size).arg(seconds)},
            {"-c:v", "libx264"});
    }
    // The width and height are what the object claims and are not read from the file, so callers
    // must pass the real size. The id doubles as the name, which is what progress entries and
    // alerts show.
    std::shared_ptr<VideoFile> videoObject(const QString &id, const QString &path, qint64 width, qint64 height)
    {
        std::shared_ptr<VideoFile> file = make<VideoFile>(id);
        file->setFilePath(path);
        put(file, "name", TCValue(id));
        file->setWidth(width);
        file->setHeight(height);
        addRoot(file);
        // Done after the root is added, so that looking the object up by its id finds it.
        doc.resetObjectIndex();
        return file;
    }
    DocumentVideo &video() { return doc.video(); }
};

TEST_F(DocumentVideoTest, PreviewCachesAreMadeOneAtATime)
{
    // A limit on the width, not a fixed size: the 1920 wide movie must shrink to 320, while the
    // 200 wide one must keep its size.
    doc.settings().videoPreviewMaxWidth = 320;
    // Deliberately in capitals. The setting is matched exactly, so this value must lead to raw
    // frames.
    doc.settings().videoPreviewCacheFormat = QStringLiteral("JPEG");
    const auto hd = videoObject(QStringLiteral("hd"), movie(QStringLiteral("hd.mp4"), "1920x1080", 0.2), 1920, 1080);
    const auto little = videoObject(QStringLiteral("little"), movie(QStringLiteral("little.mp4"), "200x100"), 200, 100);
    const auto third = videoObject(QStringLiteral("third"), movie(QStringLiteral("third.mp4")), 320, 180);
    const auto gone = videoObject(QStringLiteral("gone"), movie(QStringLiteral("gone.mp4")), 320, 180);
    // A video object without a path, and below it an audio object: both have valid ids but nothing
    // to make a preview from.
    videoObject(QStringLiteral("empty"), QString(), 320, 180);
    std::shared_ptr<AudioFile> sound = make<AudioFile>(QStringLiteral("sound"));
    sound->setFilePath(m_folder.filePath(QStringLiteral("a.wav")));
    addRoot(sound);
    doc.resetObjectIndex();

    int mostEntries = 0;
    QStringList titles;
    // The connection has no context object and the lambda refers to locals, so it must be cut by
    // hand before the test ends.
    const auto watch = QObject::connect(&DocumentLoadProgress::shared(), &DocumentLoadProgress::changed, [&] {
        const auto entries = DocumentLoadProgress::shared().entries();
        mostEntries = std::max(mostEntries, int(entries.size()));
        // Collects each title once, in the order in which its job first appears.
        for (const DocumentLoadProgress::Entry &entry : entries)
            if (entry.message == u"Generating preview cache\u2026" && !titles.contains(entry.fileName))
                titles.append(entry.fileName);
    });
    // Seven ids go in and four are accepted. The audio object, the video without a path and the
    // unknown id are dropped without an error.
    video().generatePreviewCaches({"hd", "sound", "empty", "little", "third", "gone", "absent"});
    // Read straight after the call, before any job has moved on: waiting videos are listed at 0
    // like the first one.
    EXPECT_EQ(video().videoCacheGenerationProgress,
        (QHash<QString, double>{{"hd", 0}, {"little", 0}, {"third", 0}, {"gone", 0}}));
    // Deleting a video while it waits skips it when its turn comes.
    auto &roots = doc.model().objects();
    // The test still holds `gone`, so the object itself lives on; what makes its turn pass is that
    // the document no longer contains it.
    roots.erase(std::remove(roots.begin(), roots.end(), TesselObjectPtr(gone)), roots.end());
    doc.resetObjectIndex();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return video().videoCacheGenerationProgress.isEmpty(); }, 60000));
    QObject::disconnect(watch);
    // Four videos were queued, yet no more than one progress entry was seen at any time.
    EXPECT_EQ(mostEntries, 1);
    EXPECT_EQ(titles, (QStringList{"hd", "little", "third"}));
    // The text after << is evaluated only when the check fails, so the first entry is never read
    // from an empty hash.
    EXPECT_TRUE(video().videoCacheGenerationError().isEmpty())
        << video().videoCacheGenerationError().begin().value().toStdString();

    // 1920x1080 held to a width of 320 gives 1080 * 320 / 1920 = 180 lines. The other two are
    // within the limit and keep their size.
    struct Expected
    {
        std::shared_ptr<VideoFile> file;
        quint32 width, height;
    } expected[] = {{hd, 320, 180}, {little, 200, 100}, {third, 320, 180}};
    for (const Expected &e : expected) {
        const QString path = doc.videoPreviewCacheURL(*e.file, e.file->filePath());
        std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(path);
        ASSERT_TRUE(reader) << path.toStdString();
        EXPECT_EQ(reader->header().width, e.width);
        EXPECT_EQ(reader->header().height, e.height);
        EXPECT_EQ(reader->header().format, VideoFrameCacheFormat::raw) << "only \"jpeg\" selects JPEG";
    }
    // The skipped video left no file either.
    EXPECT_FALSE(QFile::exists(doc.videoPreviewCacheURL(*gone, gone->filePath())));

    // "jpeg" exactly selects JPEG; a failure is recorded and cleared by the next attempt.
    doc.settings().videoPreviewCacheFormat = QStringLiteral("jpeg");
    const QString realThird = third->filePath();
    // The same object is pointed at a file that is no movie, so that the failure and the later
    // success are recorded under one id.
    third->setFilePath(m_folder.write(QStringLiteral("broken.mp4"), "not a movie"));
    video().generatePreviewCaches({"third"});
    ASSERT_TRUE(TesselTest::waitUntil([&] { return video().videoCacheGenerationProgress.isEmpty(); }, 60000));
    EXPECT_TRUE(video().videoCacheGenerationError().contains(QStringLiteral("third")));
    third->setFilePath(realThird);
    // A second attempt for the same id, now with the good file. The earlier error must be gone
    // once it has finished.
    video().generatePreviewCaches({"third"});
    ASSERT_TRUE(TesselTest::waitUntil([&] { return video().videoCacheGenerationProgress.isEmpty(); }, 60000));
    EXPECT_FALSE(video().videoCacheGenerationError().contains(QStringLiteral("third")));
    std::optional<VideoFrameCacheReader> jpeg
        = VideoFrameCacheReader::open(doc.videoPreviewCacheURL(*third, realThird));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->header().format, VideoFrameCacheFormat::jpeg);
}

TEST_F(DocumentVideoTest, AFailedPreviewCacheSaysWhyInTheDocumentsAlert)
{
    videoObject(QStringLiteral("broken"), m_folder.write(QStringLiteral("broken.mp4"), "not a movie"), 320, 180);
    video().generatePreviewCaches({"broken"});
    ASSERT_TRUE(TesselTest::waitUntil([&] { return video().videoCacheGenerationProgress.isEmpty(); }, 60000));
    const QString reason = video().videoCacheGenerationError().value(QStringLiteral("broken"));
    // Checked first, since an empty reason would let the comparison below pass with an alert that
    // explains nothing.
    ASSERT_FALSE(reason.isEmpty());
    ASSERT_TRUE(doc.notices().errorMessage());
    EXPECT_EQ(*doc.notices().errorMessage(),
        QStringLiteral("Couldn't generate the preview cache for \"broken\" \u2014 ") + reason);
}

TEST_F(DocumentVideoTest, ExtractionNeverReplacesAnExistingRecording)
{
    // Six channels at 44100 Hz, so that a change of channel count or sample rate during extraction
    // would show in the result.
    const QString clip = ffmpeg(QStringLiteral("clip.mov"),
        {"-f", "lavfi", "-i", "testsrc2=s=160x90:d=1:r=25", "-f", "lavfi", "-i", "sine=f=440:r=44100:d=1"},
        {"-ac", "6", "-c:a", "aac", "-c:v", "libx264"});
    // Takes the name the extraction would use first. It is plain text, so any overwriting is seen
    // by comparing the bytes.
    const QString recording = m_folder.write(QStringLiteral("clip.wav"), "a separate recording");
    videoObject(QStringLiteral("v"), clip, 160, 90);
    // A movie without an audio stream, for the failing case.
    const QString silent = movie(QStringLiteral("silent.mov"));
    videoObject(QStringLiteral("s"), silent, 320, 180);

    video().extractAudioFromVideoFile(QStringLiteral("v"));
    video().extractAudioFromVideoFile(QStringLiteral("s"));
    video().extractAudioFromVideoFile(QStringLiteral("absent"));
    // Both extractions are listed at once right after the calls, and the unknown id starts
    // nothing. The silent movie counts as running until its failure is known.
    EXPECT_EQ(video().videoAudioExtractionInProgress(), (QSet<QString>{"v", "s"}));
    EXPECT_TRUE(DocumentLoadProgress::shared().entries().isEmpty()) << "no progress entry for an extraction";
    ASSERT_TRUE(TesselTest::waitUntil([&] { return video().videoAudioExtractionInProgress().isEmpty(); }, 30000));

    QFile kept(recording);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("a separate recording"));
    const QString extracted = m_folder.filePath(QStringLiteral("clip 2.wav"));
    // The keys are left out of the output, so the values are told apart by their order alone.
    // ffprobe uses its own order, not that of the request: the sample rate comes before the
    // channels.
    const ProgramResult probe = runProgram(QStringLiteral("ffprobe"),
        {"-v", "error", "-show_entries", "stream=codec_name,channels,sample_rate", "-of", "default=nw=1:nk=1",
            extracted});
    ASSERT_TRUE(probe.succeeded()) << probe.describe();
    EXPECT_EQ(QString::fromUtf8(probe.standardOutput).trimmed().split(QLatin1Char('\n')),
        (QStringList{"pcm_s16le", "44100", "6"}));
    EXPECT_TRUE(doc.pool().audioFile(QStringLiteral("clip 2.wav"))) << "imported into the pool";

    // The only error is that of the silent movie, and it leaves no sound file behind.
    EXPECT_EQ(video().videoAudioExtractionError(),
        (QHash<QString, QString>{{"s", QStringLiteral("The video has no sound.")}}));
    EXPECT_FALSE(QFile::exists(m_folder.filePath(QStringLiteral("silent.wav"))));
    // clip.wav and "clip 2.wav" are both taken by now, so the next free number is 3.
    EXPECT_EQ(DocumentVideo::freeAudioDestination(clip), m_folder.filePath(QStringLiteral("clip 3.wav")));
}

TEST_F(DocumentVideoTest, RenderClipsAndTheRenderToFile)
{
    const QString red = ffmpeg(
        QStringLiteral("red.mp4"), {"-f", "lavfi", "-i", "color=c=red:s=320x180:d=2:r=30"}, {"-c:v", "libx264"});
    const QString blue = ffmpeg(
        QStringLiteral("blue.mp4"), {"-f", "lavfi", "-i", "color=c=blue:s=320x180:d=2:r=30"}, {"-c:v", "libx264"});
    videoObject(QStringLiteral("redFile"), red, 320, 180);
    videoObject(QStringLiteral("blueFile"), blue, 320, 180);
    // Builds a root that names its video by object id, with one event below it whose id is the
    // root's id plus "1". The event is returned so that a test can set values on it.
    const auto videoRoot = [&](const QString &id, const QString &file, double start, double duration) {
        const TesselObjectPtr root = addRoot(make(id, 0, 0));
        put(root, "videoFile", TCValue(file));
        const TesselObjectPtr event = adopt(root, make(id + QStringLiteral("1"), start, duration));
        doc.resetObjectIndex();
        return event;
    };
    // Red runs from 0.5 to 1.5 s and blue from 0.25 to 1.25 s. The rendered movie must therefore
    // last 1.5 s, up to the later of the two ends.
    const TesselObjectPtr first = videoRoot(QStringLiteral("r"), QStringLiteral("redFile"), 0.5, 1);
    // A start two seconds before the beginning of the source, which cannot be played and is raised
    // to 0.
    put(first, "videoStart", TCValue(-2.0));
    const TesselObjectPtr second = videoRoot(QStringLiteral("b"), QStringLiteral("blueFile"), 0.25, 1);
    put(second, "opacity", TCValue(40.0));
    put(second, "sizeX", TCValue(50.0));
    // Red's strip is added first, so its clip comes first and lies at the bottom, although the
    // blue event starts earlier.
    const QString redStrip = addPlayerStrip(PlayerKindVideo, QStringLiteral("r"));
    const QString blueStrip = addPlayerStrip(PlayerKindVideo, QStringLiteral("b"));
    doc.noteEdit();

    std::vector<VideoRenderClip> clips = video().videoRenderClips();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].filePath, red);
    EXPECT_EQ(clips[0].time, 0.5);
    EXPECT_EQ(clips[0].sourceOffset, 0) << "a negative offset becomes 0";
    EXPECT_EQ(clips[0].opacity, 100);
    // None of these values is set on the event, so they are the defaults: the whole picture, in
    // place, at full size.
    EXPECT_EQ(std::make_tuple(clips[0].sourceX, clips[0].sourceY, clips[0].sizeX, clips[0].sizeY, clips[0].targetX,
                  clips[0].targetY, clips[0].zoom),
        std::make_tuple(0.0, 0.0, 100.0, 100.0, 0.0, 0.0, 100.0));
    EXPECT_EQ(clips[0].zOrder, 0);
    EXPECT_EQ(clips[1].zOrder, 1) << "the later strip is drawn on top";
    EXPECT_EQ(clips[1].opacity, 40);
    EXPECT_EQ(clips[1].sizeX, 50);

    // With audio asked for and no audio-file strip: a silent movie and the note in the notice.
    const QString destination = m_folder.filePath(QStringLiteral("out.mov"));
    VideoRenderOptions options;
    options.width = 320;
    options.height = 180;
    options.includeAudio = true;
    QStringList messages;
    QString watched = QStringLiteral("out.mov");
    // Records the messages of one file, leaving out repeats in a row. `watched` is captured by
    // reference, so giving it another name later points this same connection at the next render.
    const auto watch = QObject::connect(&DocumentLoadProgress::shared(), &DocumentLoadProgress::changed, [&] {
        for (const DocumentLoadProgress::Entry &entry : DocumentLoadProgress::shared().entries())
            if (entry.fileName == watched && (messages.isEmpty() || messages.back() != entry.message))
                messages.append(entry.message);
    });
    // The wait below ends as soon as there is a notice. One left from earlier would end it at
    // once, so the notice is cleared before each render.
    doc.notices().setFunctionNotice(std::nullopt);
    video().renderVideoToFile(options, destination);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return doc.notices().functionNotice().has_value(); }, 60000));
    EXPECT_EQ(*doc.notices().functionNotice(),
        QStringLiteral("Rendered to out.mov (no audio track \u2014 no AudioFile events found)."));
    const ProgramResult length = runProgram(QStringLiteral("ffprobe"),
        {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", destination});
    // The tolerance of 0.05 s is a little more than one frame at 30 frames per second.
    EXPECT_NEAR(QString::fromUtf8(length.standardOutput).toDouble(), 1.5, 0.05) << "to the latest clip end";
    EXPECT_EQ(messages.front(), QStringLiteral("Rendering video\u2026"));
    EXPECT_EQ(messages.back(), QStringLiteral("Finishing\u2026"));

    // With an audio-file strip the soundtrack is mixed first; Cancel during the mix stops before
    // the movie, and the soundtrack file goes.
    const QString tone = m_folder.filePath(QStringLiteral("tone.wav"));
    // Two seconds of stereo tone. The audio event added below also runs from 0 to 2 s.
    ASSERT_TRUE(runProgram(QStringLiteral("sox"), {"-n", "-r", "48000", "-c", "2", tone, "synth", "2", "sine", "300"})
                    .succeeded());
    doc.pool().importAudioFile(tone);
    const TesselObjectPtr audioRoot = addRoot(make(QStringLiteral("a"), 0, 0));
    // The audio root names its file by the file name in the pool, unlike the video roots, which
    // use the object's id.
    put(audioRoot, "audioFile", TCValue(QStringLiteral("tone.wav")));
    adopt(audioRoot, make(QStringLiteral("a1"), 0, 2));
    doc.resetObjectIndex();
    addPlayerStrip(PlayerKindAudioFile, QStringLiteral("a"));
    messages.clear();
    watched = QStringLiteral("sound.mov");
    doc.notices().setFunctionNotice(std::nullopt);
    const QString sounding = m_folder.filePath(QStringLiteral("sound.mov"));
    video().renderVideoToFile(options, sounding);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return doc.notices().functionNotice().has_value(); }, 60000));
    EXPECT_EQ(*doc.notices().functionNotice(), QStringLiteral("Rendered to sound.mov."));
    // The rendering message appears twice: once when the job is entered, before the mix, and again
    // when the movie itself is written.
    EXPECT_EQ(messages,
        (QStringList{QStringLiteral("Rendering video\u2026"), QStringLiteral("Mixing the soundtrack\u2026"),
            QStringLiteral("Rendering video\u2026"), QStringLiteral("Finishing\u2026")}));
    // Looks at the first audio stream only, and proves that the mixed sound has reached the movie
    // as AAC.
    const ProgramResult audio = runProgram(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name", "-of", "default=nw=1:nk=1",
            sounding});
    EXPECT_EQ(QString::fromUtf8(audio.standardOutput).trimmed(), QStringLiteral("aac"));

    doc.notices().setFunctionNotice(std::nullopt);
    const QString cancelled = m_folder.filePath(QStringLiteral("cancelled.mov"));
    bool asked = false;
    const auto canceller = QObject::connect(&DocumentLoadProgress::shared(), &DocumentLoadProgress::changed, [&] {
        // Waits for an entry that can be cancelled. The flag keeps later changes from asking a
        // second time.
        for (const DocumentLoadProgress::Entry &entry : DocumentLoadProgress::shared().entries())
            if (entry.fileName == u"cancelled.mov" && entry.cancellable && !asked) {
                asked = true;
                // Queued, because this code runs inside the signal that reports the entries;
                // cancelling here would change them in the middle of it. The id is copied, since
                // `entry` is gone by the time the call is made.
                QMetaObject::invokeMethod(
                    &DocumentLoadProgress::shared(), [id = entry.id] { DocumentLoadProgress::shared().cancel(id); },
                    Qt::QueuedConnection);
            }
    });
    video().renderVideoToFile(options, cancelled);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return doc.notices().functionNotice().has_value(); }, 60000));
    QObject::disconnect(canceller);
    QObject::disconnect(watch);
    EXPECT_EQ(*doc.notices().functionNotice(), QStringLiteral("Rendering cancelled \u2014 nothing was saved."));
    // Neither the movie nor the partial file beside it may remain after a cancel.
    EXPECT_FALSE(QFile::exists(cancelled));
    EXPECT_FALSE(QFile::exists(cancelled + QStringLiteral(".partial")));
    // Gives the entries up to two seconds to disappear. The result is not checked, because what
    // matters is the empty soundtrack folder on the next line.
    TesselTest::waitUntil([] { return DocumentLoadProgress::shared().entries().isEmpty(); }, 2000);
    EXPECT_TRUE(QDir(video().soundtrackFolder).entryList(QDir::Files).isEmpty()) << "no soundtrack outlives a render";

    // A muted video strip gives no clips: the nothing-to-render notice.
    updateStrip(redStrip, [](Strip &s) { s.muted = true; });
    updateStrip(blueStrip, [](Strip &s) { s.muted = true; });
    doc.notices().setFunctionNotice(std::nullopt);
    video().renderVideoToFile(options, m_folder.filePath(QStringLiteral("none.mov")));
    // Compared without waiting: with nothing to render the notice is there when the call returns.
    EXPECT_EQ(doc.notices().functionNotice(),
        QStringLiteral(
            "Nothing to render \u2014 no video events found (check a strip is assigned to the Video player)."));
}

TEST_F(DocumentVideoTest, ThePreviewShowsTheVideoStripsFromTheirCaches)
{
    // The movie itself is never written. The preview depends on the cache alone, and the object
    // supplies the path from which the cache's name is derived.
    const auto file = videoObject(QStringLiteral("clip"), m_folder.filePath(QStringLiteral("clip.mov")), 4, 2);
    const TesselObjectPtr root = addRoot(make(QStringLiteral("v"), 0, 0));
    put(root, "videoFile", TCValue(QStringLiteral("clip")));
    const TesselObjectPtr event = adopt(root, make(QStringLiteral("v1"), 1, 2));
    put(event, "opacity", TCValue(60.0));
    doc.resetObjectIndex();
    addPlayerStrip(PlayerKindVideo, QStringLiteral("v"));
    doc.noteEdit();

    // Without a cache there is no frame to show, and the flag tells this case apart from a time at
    // which no clip is active.
    EXPECT_TRUE(playback().currentVideoFrames(1.5).empty());
    EXPECT_TRUE(playback().currentVideoFramesLackedCache());

    std::vector<QByteArray> frames;
    // A frame of 4 by 2 pixels with three bytes each takes 24 bytes. Frame i is filled with the
    // value i, so any byte of a picture tells which frame it came from.
    for (int i = 0; i < 50; ++i)
        frames.push_back(QByteArray(24, char(i)));
    const QString cache = doc.videoPreviewCacheURL(*file, file->filePath());
    // The folder of the cache is made first, since the file is written straight into it.
    QDir().mkpath(QFileInfo(cache).absolutePath());
    ASSERT_TRUE(VideoFrameCacheWriter::write(frames, 4, 2, 10, VideoFrameCacheFormat::raw, cache));
    const std::vector<VideoPlayer::ActiveFrame> shown = playback().currentVideoFrames(1.5);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(playback().currentVideoFramesLackedCache());
    EXPECT_EQ(shown[0].objectID, QStringLiteral("v1"));
    EXPECT_EQ(shown[0].opacity, 60);
    // The event starts at 1 s, so at 1.5 s the frame is (1.5 - 1) * 10 = 5.
    EXPECT_EQ(int(shown[0].rgb.data()[0]), 5) << "half a second in at 10 frames per second";
    // The event covers 1 to 3 s and its end is not included. The cache holds 50 frames, or 5 s, so
    // the empty result comes from the event's end and not from a lack of frames.
    EXPECT_TRUE(playback().currentVideoFrames(3).empty()) << "the clip ends at 3 s";
}

// A cache made in the cache folder before a Save As into another folder goes with the copy: the
// video events of the saved document, and of the copy opened again, name the one in the copy's own
// cache folder, and it is there.
TEST_F(DocumentVideoTest, APreviewMadeBeforeASaveAsIntoAnotherFolderIsTheOneTheCopyNames)
{
    QDir(m_folder.path()).mkpath(QStringLiteral("media"));
    QDir(m_folder.path()).mkpath(QStringLiteral("elsewhere"));
    const QString clip = m_folder.write(QStringLiteral("media/clip.mov"), QByteArray("movie"));
    // Two events share the one video, so each list of names below must hold the same path twice.
    const TesselObjectPtr clips = sequence(QStringLiteral("v"), 2);
    const std::shared_ptr<VideoFile> film = videoObject(QStringLiteral("V1"), clip, 320, 180);
    put(clips, "videoFile", TCValue(QStringLiteral("V1")));
    addPlayerStrip(QStringLiteral("video"), QStringLiteral("v"));
    doc.settings().videoPreviewCacheLocation = QStringLiteral("localCacheDirectory");
    // Gathers first, so that the events reflect the document's present place, then reads the cache
    // path that each event carries. It takes the document as an argument because the reopened copy
    // is asked as well.
    const auto namedCaches = [](TesselDocument &document) {
        document.playback().gatherIfNeeded();
        QStringList named;
        for (const PlayableEvent &event : document.playback().cachedDispatchableEvents)
            named.append(event.values().value(u"videoCacheURL").text());
        return named;
    };
    // Unsaved, the events name a cache beside the video; the first save moves it into the cache folder.
    EXPECT_EQ(namedCaches(doc), QStringList(2, m_folder.filePath(QStringLiteral("media/clip.tesselpreview"))));
    // From here the cache has its place in a folder named after the document, and its file is
    // named after the video's id instead of the movie.
    doc.setCurrentDocumentURL(m_folder.filePath(QStringLiteral("Piece.tessel")));
    const QString made = doc.videoPreviewCacheURL(*film, clip);
    ASSERT_EQ(made, m_folder.filePath(QStringLiteral("Piece.tesselcache/V1.tesselpreview")));
    QDir().mkpath(QFileInfo(made).absolutePath());
    // Not a real cache, just bytes that can be recognised in the copy's folder later on.
    m_folder.write(QStringLiteral("Piece.tesselcache/V1.tesselpreview"), QByteArray("frames"));
    ASSERT_EQ(namedCaches(doc), QStringList(2, made));

    // Saved as a copy elsewhere, which the window then follows as its document's place.
    const QString copy = m_folder.filePath(QStringLiteral("elsewhere/Copy.tessel"));
    // Taken for the copy's path while the document still has its old place; its URL changes only
    // afterwards. The bytes are kept for reopening the copy below.
    const std::optional<QByteArray> bytes = doc.snapshot(copy);
    ASSERT_TRUE(bytes);
    doc.setCurrentDocumentURL(copy);
    const QString carried = m_folder.filePath(QStringLiteral("elsewhere/Copy.tesselcache/V1.tesselpreview"));
    EXPECT_EQ(namedCaches(doc), QStringList(2, carried));
    // A correct name is not enough: the file must be there with the contents of the first cache.
    QFile carriedFile(carried);
    ASSERT_TRUE(carriedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(carriedFile.readAll(), QByteArray("frames"));

    const std::unique_ptr<TesselDocument> reopened = TesselDocument::fromData(*bytes);
    ASSERT_TRUE(reopened);
    reopened->settings().videoPreviewCacheLocation = QStringLiteral("localCacheDirectory");
    // The document was built from bytes alone, so it has to be told where it lies before it can
    // name a cache folder beside itself.
    reopened->setCurrentDocumentURL(copy);
    EXPECT_EQ(namedCaches(*reopened), QStringList(2, carried));
}

} // namespace
