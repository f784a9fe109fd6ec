// A video enters the pool at once; its header arrives from a background read, and the videos that
// arrived together are then asked about together (sound tracks first, preview caches second).
#include "PoolTestSupport.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/MediaHeaderReaders.h"
#include "TesselApp/Pool/FileReadProgress.h"
#include "TesselApp/Video/DocumentVideo.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselTestSupport.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

using TesselTest::waitUntil;

namespace {

/// Holds a background read until the test lets it go.
class Latch
{
public:
    // Once open, a latch stays open, so a read that arrives later passes straight through.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers a latch opened before the wait began as well as a wakeup without
        // cause.
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

/// Video headers by path, each optionally held on a latch; every other kind reads nothing.
class LatchedVideoReaders final : public MediaHeaderReaders
{
public:
    // A later answer for the same path replaces the earlier one. Without a latch the read returns
    // at once.
    void answer(const QString &path, std::optional<TesselVideoFileHeader> header, std::shared_ptr<Latch> latch = {})
    {
        std::lock_guard lock(m_mutex);
        m_answers.insert_or_assign(path, Answer{header, std::move(latch)});
    }

    // Called on a background thread while the test may be adding answers. A path with no answer
    // counts as an unreadable file.
    std::optional<TesselVideoFileHeader> videoHeader(const QString &path, TesselError *error) const override
    {
        Answer found;
        {
            // The answer is copied out and the lock released before the latch is passed. A held
            // read would otherwise block every other read and `answer` itself.
            std::lock_guard lock(m_mutex);
            if (const auto it = m_answers.find(path); it != m_answers.end())
                found = it->second;
        }
        if (found.latch)
            found.latch->pass();
        // This text comes back after the dash in the import alert, so the test of an unreadable
        // header depends on its wording.
        if (!found.header)
            TesselError::set(
                error, QStringLiteral("TesselVideoIOErrorDomain"), 3, QStringLiteral("no video track found"));
        return found.header;
    }
    std::shared_ptr<const TesselAudioFileHeader> audioHeader(const QString &, TesselError *) const override
    {
        return nullptr;
    }
    std::optional<TesselMIDIDecodedSequence> midiSequence(const QString &, TesselError *) const override
    {
        return std::nullopt;
    }
    std::optional<TesselMusicXMLDecodedSequence> musicXMLSequence(const QString &, TesselError *) const override
    {
        return std::nullopt;
    }
    std::optional<TesselFFTFileInfo> fftInfo(const QString &, TesselError *) const override { return std::nullopt; }

private:
    struct Answer
    {
        std::optional<TesselVideoFileHeader> header;
        std::shared_ptr<Latch> latch;
    };
    // Mutable because the reader functions are const and still have to lock.
    mutable std::mutex m_mutex;
    std::map<QString, Answer> m_answers;
};

// The values are duration, frame rate, width, height and whether there is sound: 12.5 seconds at
// 25 frames in 1920 by 1080.
const TesselVideoFileHeader withSound{12.5, 25, 1920, 1080, true};
const TesselVideoFileHeader silent{3, 30, 640, 360, false};

// Name and message must both match, since the progress list is shared by everything that reports
// to it.
bool progressShows(const QString &fileName)
{
    for (const DocumentLoadProgress::Entry &entry : DocumentLoadProgress::shared().entries())
        if (entry.fileName == fileName && entry.message == QStringLiteral("Reading the video\u2026"))
            return true;
    return false;
}

class VideoImportTest : public PoolTesting::PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        // With these readers no movie file has to exist, so a path is enough to import.
        pool().setMediaHeaderReaders(readers);
    }
    void TearDown() override
    {
        // No read may stay parked on a latch past its test.
        for (const std::shared_ptr<Latch> &latch : latches)
            latch->open();
        // Waits for the workers and then delivers what they posted, while the document still
        // exists. This would never return if a read were still held on a latch.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        PoolTest::TearDown();
    }

    // Each latch is also kept in `latches`, so TearDown can open it even when a test stops early
    // at a failed ASSERT.
    std::shared_ptr<Latch> latch()
    {
        latches.push_back(std::make_shared<Latch>());
        return latches.back();
    }
    QString moviePath(const QString &name) const { return m_folder.filePath(name); }
    /// Imports and records the completion's ids in `completed`.
    QString import(const QString &name)
    {
        // The id is returned at once, while `completed` fills only after the header has been read.
        return pool().importVideoFileInBackground(moviePath(name), [this](const QString &id) { completed.append(id); });
    }
    std::shared_ptr<VideoFile> record(const QString &id)
    {
        // Null both for an id that is not in the index and for an object that is not a video.
        return std::dynamic_pointer_cast<VideoFile>(doc.objectIndex().value(id));
    }

    std::shared_ptr<LatchedVideoReaders> readers = std::make_shared<LatchedVideoReaders>();
    std::vector<std::shared_ptr<Latch>> latches;
    QStringList completed;
};

// MARK: The record and its header

TEST_F(VideoImportTest, TheRecordEntersAtOnceAndTheHeaderFillsItInLater)
{
    // The read is held so that the record can be looked at before its header exists.
    const std::shared_ptr<Latch> held = latch();
    readers->answer(moviePath(QStringLiteral("take.mp4")), withSound, held);
    const int editsBefore = doc.editedOutsideUndoCount;

    const QString id = import(QStringLiteral("take.mp4"));

    const std::shared_ptr<VideoFile> video = record(id);
    ASSERT_TRUE(video);
    EXPECT_EQ(doc.model().objects().back(), video);
    EXPECT_EQ(video->valueForKey(u"name").text(), QStringLiteral("take.mp4"));
    EXPECT_EQ(video->filePath(), moviePath(QStringLiteral("take.mp4")));
    EXPECT_EQ(video->valueForKey(u"duration").realValue(), 0);
    EXPECT_EQ(video->width(), 0);
    // The import itself marks one edit outside undo. The same number is expected again once the
    // header is in.
    EXPECT_EQ(doc.editedOutsideUndoCount, editsBefore + 1);
    // Taken after the record has entered, so a higher revision later can only come from the
    // header.
    const qint64 structureBefore = pool().structureRevision();

    held->open();
    ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }));
    EXPECT_EQ(completed, QStringList{id});
    EXPECT_EQ(video->valueForKey(u"duration").realValue(), 12.5);
    EXPECT_EQ(video->frameRate(), 25);
    EXPECT_EQ(video->width(), 1920);
    EXPECT_EQ(video->height(), 1080);
    EXPECT_TRUE(video->hasAudioTrack());
    EXPECT_GT(pool().structureRevision(), structureBefore);
    // The header is a fact of the file, not an edit: no undo step and no second edit mark.
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(doc.editedOutsideUndoCount, editsBefore + 1);
}

TEST_F(VideoImportTest, AnUnreadableHeaderIsRefusedByNameAndTakesTheRecordOutOfThePool)
{
    const std::shared_ptr<Latch> held = latch();
    readers->answer(moviePath(QStringLiteral("broken.mp4")), std::nullopt, held);
    const QString id = import(QStringLiteral("broken.mp4"));
    // While the header is read the record stands in the pool, and may be selected.
    ASSERT_TRUE(record(id));
    // Selected on purpose, because removing the record must also take its id out of the selection.
    pool().setSelectedTreeNodeIDs({id});
    held->open();
    ASSERT_TRUE(waitUntil([&] { return doc.notices().errorMessage().has_value(); }));
    EXPECT_EQ(
        *doc.notices().errorMessage(), QStringLiteral("Couldn't import \"broken.mp4\" \u2014 no video track found."));
    EXPECT_FALSE(record(id));
    EXPECT_TRUE(top().empty());
    EXPECT_TRUE(pool().selectedTreeNodeIDs().isEmpty());
    // Nothing is asked about it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(completed.isEmpty());
}

TEST_F(VideoImportTest, ASlowReadShowsItsEntryUntilItEnds)
{
    const std::shared_ptr<Latch> held = latch();
    readers->answer(moviePath(QStringLiteral("slow.mp4")), silent, held);
    import(QStringLiteral("slow.mp4"));
    // Straight after the import the entry is still missing, because it appears only after a delay.
    EXPECT_FALSE(progressShows(QStringLiteral("slow.mp4")));
    ASSERT_TRUE(waitUntil([] { return progressShows(QStringLiteral("slow.mp4")); }));
    // Another round of events must not take the entry away while the read is still held.
    QCoreApplication::processEvents();
    EXPECT_TRUE(progressShows(QStringLiteral("slow.mp4")));
    EXPECT_TRUE(completed.isEmpty());

    held->open();
    ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }));
    EXPECT_FALSE(progressShows(QStringLiteral("slow.mp4")));
}

TEST_F(VideoImportTest, AQuickReadShowsNoEntry)
{
    readers->answer(moviePath(QStringLiteral("quick.mp4")), silent);
    bool shown = false;
    // Watches every change instead of looking once at the end, since an entry that came and went
    // quickly would be missed.
    const QMetaObject::Connection watch = QObject::connect(&DocumentLoadProgress::shared(),
        &DocumentLoadProgress::changed, [&] { shown = shown || progressShows(QStringLiteral("quick.mp4")); });
    import(QStringLiteral("quick.mp4"));
    ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }));
    QObject::disconnect(watch);
    EXPECT_FALSE(shown);
}

TEST(FileReadProgressTest, RevealsAfterTheDelayAndFinishRemovesTheEntry)
{
    {
        // Finished before its 300 milliseconds are over, so the timer stops and no entry is ever
        // made.
        FileReadProgress early(QStringLiteral("early.mp4"));
        EXPECT_TRUE(early.reveal().isActive());
        EXPECT_TRUE(early.reveal().isSingleShot());
        EXPECT_EQ(early.reveal().interval(), 300);
        early.finish();
        EXPECT_FALSE(early.reveal().isActive());
        EXPECT_EQ(early.progressID(), std::nullopt);
    }
    FileReadProgress late(QStringLiteral("late.mp4"));
    ASSERT_TRUE(waitUntil([&] { return late.progressID().has_value(); }));
    EXPECT_TRUE(progressShows(QStringLiteral("late.mp4")));
    late.finish();
    EXPECT_EQ(late.progressID(), std::nullopt);
    EXPECT_FALSE(progressShows(QStringLiteral("late.mp4")));
    // Finishing twice must do no harm.
    late.finish();
    // By now `late` has waited out its full delay. `early` started before it, so its entry would
    // have shown up if finishing had not stopped the timer.
    EXPECT_FALSE(progressShows(QStringLiteral("early.mp4")));
}

TEST_F(VideoImportTest, ADocumentClosedDuringTheReadOnlyLosesItsEntry)
{
    auto closing = std::make_unique<TesselDocument>();
    closing->pool().setMediaHeaderReaders(readers);
    const std::shared_ptr<Latch> held = latch();
    const QString path = moviePath(QStringLiteral("closing.mp4"));
    readers->answer(path, withSound, held);
    bool called = false;
    closing->pool().importVideoFileInBackground(path, [&](const QString &) { called = true; });
    // Waits for the entry so that the document is closed while the read is really under way.
    ASSERT_TRUE(waitUntil([] { return progressShows(QStringLiteral("closing.mp4")); }));

    // The document goes first and the read ends afterwards, so the result has no document left to
    // enter. The progress entry must still be removed.
    closing.reset();
    held->open();
    ASSERT_TRUE(waitUntil([] { return !progressShows(QStringLiteral("closing.mp4")); }));
    // `called` is captured by reference, so the workers and the event queue are emptied before it
    // is checked and goes out of scope.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// MARK: The questions after import

class VideoQuestionsTest : public VideoImportTest
{
protected:
    void SetUp() override
    {
        VideoImportTest::SetUp();
        // Preview caches are placed by the document's location, so it needs one before `video` can
        // put a cache file there.
        doc.setCurrentDocumentURL(m_folder.filePath(QStringLiteral("Song.tessel")));
    }
    /// A video whose header has arrived; `cached` puts a preview cache where it would be written.
    QString video(const QString &id, bool sound, bool cached = false)
    {
        std::shared_ptr<VideoFile> file = TesselObject::make<VideoFile>();
        file->adoptIdentity(id);
        file->setFilePath(moviePath(id + QStringLiteral(".mp4")));
        file->setHasAudioTrack(sound);
        addRoot(file);
        if (cached) {
            // Opening a file for writing does not create its folder, so the folder is made first.
            // The file stays empty, since being there is enough to count as a cache.
            QDir().mkpath(m_folder.filePath(QStringLiteral("Song.tesselcache")));
            QFile cache(doc.videoPreviewCacheURL(*file, file->filePath()));
            EXPECT_TRUE(cache.open(QIODevice::WriteOnly));
        }
        return id;
    }
    void arrive(const QStringList &ids)
    {
        // Takes the place of the import callback, so the question tests need no background read.
        for (const QString &id : ids)
            pool().promptAfterVideoImport(id);
    }
    QStringList audioQuestion() { return pool().videoFileNodeIDsPendingAudioExtractionPrompt(); }
    QStringList cacheQuestion() { return pool().videoFileNodeIDsPendingCacheGeneration(); }
    static QStringList sorted(QStringList ids)
    {
        ids.sort();
        return ids;
    }
    /// Extractions started: running, or already over (these fake movies fail at once).
    QStringList extracted()
    {
        QSet<QString> started = doc.video().videoAudioExtractionInProgress();
        for (const QString &id : doc.video().videoAudioExtractionError().keys())
            started.insert(id);
        return sorted(started.values());
    }
    QStringList cachesQueued() { return sorted(doc.video().videoCacheGenerationProgress.keys()); }
    // The timer does not exist before the first arrival, hence the null check.
    bool waiting() { return pool().videoArrivalFlush && pool().videoArrivalFlush->isActive(); }
};

TEST_F(VideoQuestionsTest, ArrivalsWaitHalfASecondTogether)
{
    arrive({video("a", true)});
    ASSERT_TRUE(waiting());
    EXPECT_TRUE(pool().videoArrivalFlush->isSingleShot());
    EXPECT_EQ(pool().videoArrivalFlush->interval(), 500);
    // The pointer is kept to show that the second arrival joins the running wait rather than
    // creating another timer.
    QTimer *const flush = pool().videoArrivalFlush;
    arrive({video("b", true)});
    EXPECT_EQ(pool().videoArrivalFlush, flush);
    EXPECT_TRUE(audioQuestion().isEmpty());

    // Called directly so the test need not wait out the 500 milliseconds. It must also stop the
    // timer, or the same arrivals would be flushed again later.
    pool().askAboutArrivedVideos();
    EXPECT_FALSE(waiting());
    EXPECT_EQ(audioQuestion(), (QStringList{"a", "b"}));
    EXPECT_TRUE(pool().videoFileNodeIDsArriving.isEmpty());
}

TEST_F(VideoQuestionsTest, ThreeVideosWithSoundGiveOneQuestionThenOneCacheQuestion)
{
    for (const char *name : {"one.mp4", "two.mp4", "three.mp4"})
        readers->answer(moviePath(QString::fromUtf8(name)), withSound);
    // Every change of the question is recorded, so a question that first showed one video and then
    // grew would be seen as more than one entry.
    QList<QStringList> asked;
    QObject::connect(&pool(), &DocumentPool::videoFileNodeIDsPendingAudioExtractionPromptChanged, &pool(),
        [&] { asked.append(audioQuestion()); });
    QStringList ids;
    for (const char *name : {"one.mp4", "two.mp4", "three.mp4"})
        ids.append(pool().importVideoFileInBackground(
            moviePath(QString::fromUtf8(name)), [this](const QString &id) { pool().promptAfterVideoImport(id); }));

    ASSERT_TRUE(waitUntil([&] { return !audioQuestion().isEmpty(); }));
    // Three headers arrive separately, yet the question is put once with all three ids.
    ASSERT_EQ(asked.size(), 1);
    QStringList question = asked.front();
    // The reads may finish in any order, so only the set of ids is compared.
    question.sort();
    ids.sort();
    EXPECT_EQ(question, ids);
    EXPECT_TRUE(cacheQuestion().isEmpty());

    // Kept before the answer, which clears the list. The cache question must then follow in this
    // same order.
    const QStringList order = audioQuestion();
    pool().answerAudioExtractionQuestion(true);
    EXPECT_TRUE(audioQuestion().isEmpty());
    EXPECT_EQ(extracted(), sorted(order));
    EXPECT_EQ(cacheQuestion(), order);
}

TEST_F(VideoQuestionsTest, AnsweringNoStillLeadsToTheCacheQuestion)
{
    // Covers each mix of sound and cache: two videos have sound, two have a cache, and one of them
    // has both.
    arrive({video("sound", true), video("quiet", false), video("quiet cached", false, true),
        video("sound cached", true, true)});
    pool().askAboutArrivedVideos();
    EXPECT_EQ(audioQuestion(), (QStringList{"sound", "sound cached"}));
    EXPECT_TRUE(cacheQuestion().isEmpty());
    // The silent video without a cache waits for the sound question to be answered. The silent one
    // with a cache drops out here.
    EXPECT_EQ(pool().videoFileNodeIDsForCacheQuestionAfterAudio, QStringList{"quiet"});

    pool().answerAudioExtractionQuestion(false);
    EXPECT_TRUE(extracted().isEmpty());
    // "sound cached" leaves because it already has a cache. What remains is "sound" from the sound
    // question, followed by "quiet", which was waiting.
    EXPECT_EQ(cacheQuestion(), (QStringList{"sound", "quiet"}));
    EXPECT_TRUE(pool().videoFileNodeIDsForCacheQuestionAfterAudio.isEmpty());

    pool().answerPreviewCacheQuestion(true);
    // These come from the keys of a map and are sorted, which puts "quiet" before "sound", unlike
    // the order of the question.
    EXPECT_EQ(cachesQueued(), (QStringList{"quiet", "sound"}));
    EXPECT_TRUE(cacheQuestion().isEmpty());
}

TEST_F(VideoQuestionsTest, SilentVideosWithACacheAreNeverAsked)
{
    // Without sound and with a cache there is nothing to ask, so the ids must not linger in any of
    // the waiting lists.
    arrive({video("cached", false, true), video("also cached", false, true)});
    pool().askAboutArrivedVideos();
    EXPECT_TRUE(audioQuestion().isEmpty());
    EXPECT_TRUE(cacheQuestion().isEmpty());
    EXPECT_TRUE(pool().videoFileNodeIDsForCacheQuestionAfterAudio.isEmpty());
    EXPECT_TRUE(pool().videoFileNodeIDsAskedAfterQuestions.isEmpty());
}

TEST_F(VideoQuestionsTest, AnIdThatNamesNoVideoIsAskedAboutItsCache)
{
    // "plain" is an object but not a video, and "gone" names nothing at all. Both are treated as
    // having no sound and no cache.
    addRoot(DocumentTesting::makeObject(QStringLiteral("plain")));
    arrive({"gone", "plain"});
    pool().askAboutArrivedVideos();
    EXPECT_TRUE(audioQuestion().isEmpty());
    EXPECT_EQ(cacheQuestion(), (QStringList{"gone", "plain"}));
}

TEST_F(VideoQuestionsTest, AVideoArrivingDuringTheCacheQuestionIsAskedRightAfterIt)
{
    arrive({video("first", false)});
    pool().askAboutArrivedVideos();
    ASSERT_EQ(cacheQuestion(), QStringList{"first"});

    arrive({video("late", true)});
    // A question is already open, so the flush only moves "late" to the waiting list, although it
    // has sound and would normally open the sound question.
    pool().askAboutArrivedVideos();
    EXPECT_EQ(cacheQuestion(), QStringList{"first"});
    EXPECT_TRUE(audioQuestion().isEmpty());
    EXPECT_EQ(pool().videoFileNodeIDsAskedAfterQuestions, QStringList{"late"});

    // The pane's "no": the waiting video is asked at once, with no new wait.
    pool().answerPreviewCacheQuestion(false);
    EXPECT_TRUE(cachesQueued().isEmpty());
    EXPECT_EQ(audioQuestion(), QStringList{"late"});
    // The waiting video is asked directly from the answer, so no timer may have been started for
    // it.
    EXPECT_FALSE(waiting());
    EXPECT_TRUE(pool().videoFileNodeIDsAskedAfterQuestions.isEmpty());
}

TEST_F(VideoQuestionsTest, WaitedVideosComeBeforeNewerArrivals)
{
    arrive({video("sound", true)});
    pool().askAboutArrivedVideos();
    arrive({video("waited", false)});
    // Flushed while the sound question is open, so "waited" moves to the list for later. "newer"
    // below stays among the arrivals with its timer running.
    pool().askAboutArrivedVideos();
    arrive({video("newer", false)});
    ASSERT_TRUE(waiting());

    // No cache question follows when every video has a cache, so the waited ones go at once.
    QFile cache(doc.videoPreviewCacheURL(*record("sound"), record("sound")->filePath()));
    // The cache appears only after the sound question was put, so the pool has to look for it
    // again when the answer comes.
    QDir().mkpath(QFileInfo(cache).absolutePath());
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    pool().answerAudioExtractionQuestion(true);
    EXPECT_EQ(extracted(), QStringList{"sound"});
    // No cache question is left for "sound", so the answer goes straight on to the waiting videos.
    // It takes the newer arrival along behind them and stops its timer.
    EXPECT_EQ(cacheQuestion(), (QStringList{"waited", "newer"}));
    EXPECT_FALSE(waiting());
    EXPECT_TRUE(pool().videoFileNodeIDsArriving.isEmpty());
}

TEST_F(VideoQuestionsTest, ArrivalsDuringTheSoundQuestionWaitForBothQuestions)
{
    arrive({video("sound", true)});
    pool().askAboutArrivedVideos();
    arrive({video("late", false)});
    pool().askAboutArrivedVideos();
    EXPECT_EQ(pool().videoFileNodeIDsAskedAfterQuestions, QStringList{"late"});

    pool().answerAudioExtractionQuestion(false);
    // The cache question for "sound" comes first, and "late" has to sit through it as well.
    EXPECT_EQ(cacheQuestion(), QStringList{"sound"});
    EXPECT_EQ(pool().videoFileNodeIDsAskedAfterQuestions, QStringList{"late"});
    pool().answerPreviewCacheQuestion(false);
    EXPECT_EQ(cacheQuestion(), QStringList{"late"});
}

TEST_F(VideoQuestionsTest, AskingAboutCachesAddsNoDuplicates)
{
    pool().askAboutPreviewCache({"a"});
    // "a" is already pending and "b" occurs twice in the call, so only "b" and "c" are added, each
    // once and in the order of first mention.
    pool().askAboutPreviewCache({"b", "a", "b", "c"});
    EXPECT_EQ(cacheQuestion(), (QStringList{"a", "b", "c"}));
    pool().setVideoFileNodeIDsPendingCacheGeneration({});
    // An empty list must leave the question closed.
    pool().askAboutPreviewCache({});
    EXPECT_TRUE(cacheQuestion().isEmpty());
}

TEST_F(VideoQuestionsTest, TheRealWaitFlushesOnItsOwn)
{
    arrive({video("a", true), video("b", false)});
    // Nothing is flushed by hand here, so the question can only come from the timer running out.
    ASSERT_TRUE(waitUntil([&] { return !audioQuestion().isEmpty(); }));
    EXPECT_EQ(audioQuestion(), QStringList{"a"});
    EXPECT_EQ(pool().videoFileNodeIDsForCacheQuestionAfterAudio, QStringList{"b"});
}

// MARK: Headers of real movies

/// The facts ffprobe reports for a movie: rates, the upright size, duration and whether it has sound.
struct ProbedMovie
{
    // Everything starts at zero, so a fact that ffprobe does not print shows up as a mismatch.
    double frameRate = 0;
    qint64 width = 0;
    qint64 height = 0;
    double duration = 0;
    bool hasAudio = false;
};

// Turns "25/1" into 25 and "30000/1001" into about 29.97. A zero denominator or a text without a
// slash goes to the plain conversion, which gives 0 for "0/0" because that is not a number.
double rational(const QByteArray &text)
{
    const QList<QByteArray> parts = text.split('/');
    if (parts.size() == 2 && parts[1].toDouble() != 0)
        return parts[0].toDouble() / parts[1].toDouble();
    return text.toDouble();
}

ProbedMovie probe(const QString &path)
{
    const TesselTest::ProgramResult result
        = TesselTest::runProgram(QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", "-show_format", path});
    // A failed run is reported but does not stop the parsing, so the caller gets a movie of zeros.
    EXPECT_TRUE(result.succeeded()) << result.describe();
    ProbedMovie movie;
    QByteArray section, codecType;
    bool videoSeen = false, inVideo = false;
    qint64 rotation = 0;
    for (const QByteArray &line : result.standardOutput.split('\n')) {
        if (line.startsWith("[STREAM]") || line.startsWith("[FORMAT]")) {
            // Each opening line starts a new section and forgets the stream before it, so values
            // of one stream are not credited to the next.
            section = line;
            codecType.clear();
            inVideo = false;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Lines without an equals sign, such as the closing tags, carry no value.
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals), value = line.mid(equals + 1);
        if (section.startsWith("[STREAM]") && key == "codec_type") {
            codecType = value;
            if (value == "audio")
                movie.hasAudio = true;
            // Only the first video stream counts. Its size and rate are taken after its codec_type
            // line, so the parsing relies on that line coming before them.
            inVideo = value == "video" && !videoSeen;
            videoSeen = videoSeen || value == "video";
        } else if (inVideo && key == "width") {
            movie.width = value.toLongLong();
        } else if (inVideo && key == "height") {
            movie.height = value.toLongLong();
        } else if (inVideo && key == "r_frame_rate") {
            movie.frameRate = rational(value);
        } else if (inVideo && key == "rotation") {
            rotation = value.toLongLong();
        } else if (section.startsWith("[FORMAT]") && key == "duration") {
            movie.duration = value.toDouble();
        }
    }
    // Stored size and shown size differ for a quarter turn. For 90 or -90 the remainder is not
    // zero and the sides are swapped, while 180 leaves them alone.
    if (rotation % 180 != 0)
        std::swap(movie.width, movie.height);
    return movie;
}

TEST_F(VideoImportTest, HeadersAgreeWithFfprobe)
{
    if (!TesselTest::hasProgram(QStringLiteral("ffmpeg")) || !TesselTest::hasProgram(QStringLiteral("ffprobe")))
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    // Replaces the latched readers from SetUp, since this test is about reading real files.
    pool().setMediaHeaderReaders(MediaHeaderReaders::makeLibraryReaders());
    const QString picture = QStringLiteral("testsrc=size=320x240:rate=25");
    const QString plain = moviePath(QStringLiteral("plain.mp4"));
    const QString sound = moviePath(QStringLiteral("sound.mp4"));
    const QString rotated = moviePath(QStringLiteral("rotated.mp4"));
    const auto make = [](const QStringList &arguments) {
        const TesselTest::ProgramResult made
            = TesselTest::runProgram(QStringLiteral("ffmpeg"), QStringList{"-y", "-v", "error"} + arguments);
        // A failed ASSERT leaves only the lambda, so the test goes on and fails further down at
        // the missing movie.
        ASSERT_TRUE(made.succeeded()) << made.describe();
    };
    make({"-f", "lavfi", "-i", picture, "-t", "2", "-c:v", "mpeg4", plain});
    make({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=30", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=48000", "-t", "1.5", "-c:v", "mpeg4", "-c:a", "aac", sound});
    // A display matrix is only written when the stream is copied.
    make({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", rotated});

    for (const QString &path : {plain, sound, rotated}) {
        SCOPED_TRACE(path.toStdString());
        // Emptied for each movie, otherwise the wait below would be met at once by the previous
        // one.
        completed.clear();
        const QString id
            = pool().importVideoFileInBackground(path, [this](const QString &done) { completed.append(done); });
        ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }));
        const std::shared_ptr<VideoFile> video = record(id);
        ASSERT_TRUE(video);
        const ProbedMovie movie = probe(path);
        EXPECT_NEAR(video->frameRate(), movie.frameRate, 1e-6);
        EXPECT_EQ(video->width(), movie.width);
        EXPECT_EQ(video->height(), movie.height);
        // A wider tolerance than for the frame rate, so the two readers may differ by a
        // millisecond in the duration.
        EXPECT_NEAR(video->valueForKey(u"duration").realValue(), movie.duration, 1e-3);
        EXPECT_EQ(video->hasAudioTrack(), movie.hasAudio);
    }
    // Proves that the rotation really got into the file: 320 by 240 turned upright is 240 wide.
    // Without this check, a copy that lost its rotation would pass the loop unnoticed.
    const ProbedMovie upright = probe(rotated);
    EXPECT_EQ(upright.width, 240);
    // Likewise makes sure that the movie with sound has an audio stream, so the comparison above
    // was not just two times no.
    EXPECT_TRUE(probe(sound).hasAudio);
}

} // namespace
