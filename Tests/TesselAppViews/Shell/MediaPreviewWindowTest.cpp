// The media preview window: what it shows, and the player on the offline backend.
#include "TesselTestSupport.h"

#include <TesselApp/Shell/MediaPreviewPlayer.h>
#include <TesselApp/Shell/MediaPreviewVideoFrames.h>
#include <TesselApp/Shell/Views/MediaPreviewPlayerView.h>
#include <TesselApp/Shell/Views/MediaPreviewWindowController.h>

#include <TesselPlayback/OfflineBackend.h>
#include <TesselPlayback/TesselAudioHost.h>

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Takes absolute values, so a negative swing counts as much as a positive one: samples 0.2 and
// -0.7 give 0.7. With no channels or no samples the result is 0, so a peak of exactly 0 means that
// no captured sample was nonzero.
float peak(const std::vector<std::vector<float>> &channels)
{
    float result = 0;
    for (const std::vector<float> &channel : channels)
        for (float sample : channel)
            result = std::max(result, std::abs(sample));
    return result;
}

} // namespace

// Gives each test its own audio host over an offline backend, while the preview controller is one
// shared object that outlives the test. Whatever a test shows or attaches there has to be undone
// in TearDown, or it would carry over into the next test.
class MediaPreviewWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<OfflineBackend>(48000, 2);
        // The raw pointer is taken before the move hands ownership to the host. It doesn't own the
        // backend and must not be used once m_host is gone.
        m_backend = backend.get();
        m_host = std::make_unique<TesselAudioHost>(std::move(backend));
        m_backend->setCapturing(true);
        MediaPreviewWindowController::shared().setAudioHost(m_host.get());
    }
    void TearDown() override
    {
        // The preview closes while its host still exists, and the controller then lets go of the
        // host. The order matters because m_host dies with the fixture, and the shared controller
        // would otherwise keep a dangling pointer.
        MediaPreviewWindowController::shared().close();
        MediaPreviewWindowController::shared().setAudioHost(nullptr);
        m_host->stop();
    }

    // Writes a mono 440 Hz sine at 44.1 kHz, a rate that differs from the host's 48 kHz on purpose
    // of the position checks. The check is an EXPECT because ASSERT can't be used in a function
    // that returns a value; after a failure the path is still returned.
    QString tone(const QString &name, double seconds)
    {
        const QString path = m_folder.filePath(name);
        const TesselTest::ProgramResult sox = TesselTest::runProgram(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                QStringLiteral("1"), path, QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
                QStringLiteral("440")});
        EXPECT_TRUE(sox.succeeded()) << sox.describe();
        return path;
    }
    /// Renders and answers the loudest sample of what came out.
    float render(qint64 frames)
    {
        // Clearing first limits the peak to this block; louder samples from an earlier render
        // would otherwise hide a silence.
        m_backend->clearCaptured();
        m_backend->render(frames);
        return peak(m_backend->captured());
    }

    // Declared before the host, so it is destroyed after it, and the files outlast the audio
    // objects.
    TesselTest::TemporaryFolder m_folder;
    OfflineBackend *m_backend = nullptr;
    std::unique_ptr<TesselAudioHost> m_host;
};

TEST_F(MediaPreviewWindow, PathsWithNothingToPreviewShowNothing)
{
    MediaPreviewWindowController &preview = MediaPreviewWindowController::shared();
    // Three separate cases: an empty path, a folder that exists, and a file that doesn't.
    for (const QString &path : {QString(), m_folder.path(), m_folder.filePath(QStringLiteral("missing.wav"))}) {
        EXPECT_FALSE(preview.show(path, QStringLiteral("x"))) << path.toStdString();
        EXPECT_EQ(preview.previewView(), nullptr);
    }
    EXPECT_FALSE(preview.window().isVisible());
}

TEST_F(MediaPreviewWindow, PlayableByTheTypeTheNameGives)
{
    // None of these files is created, so the answer can come only from the name.
    const struct
    {
        const char *name;
        bool playable;
    } cases[] = {{"a.wav", true}, {"a.aiff", true}, {"a.mp3", true}, {"a.mov", true}, {"a.mp4", true}, {"a.txt", false},
        {"a.pdf", false}, {"a.png", false}, {"noextension", false}};
    for (const auto &entry : cases)
        EXPECT_EQ(MediaPreviewWindowController::isPlayable(QString::fromUtf8(entry.name)), entry.playable)
            << entry.name;
}

TEST_F(MediaPreviewWindow, TitlesSizeAndTheReadOnlyLooks)
{
    MediaPreviewWindowController &preview = MediaPreviewWindowController::shared();
    const QString text = m_folder.write(QStringLiteral("notes.txt"), "first line\nzweite Zeile \xc3\xa4\n");
    ASSERT_TRUE(preview.show(text));
    EXPECT_EQ(preview.window().windowTitle(), QStringLiteral("Preview"));
    EXPECT_EQ(preview.window().size(), MediaPreviewWindowController::contentSize);
    EXPECT_TRUE(preview.window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // QPointer turns null when its widget is destroyed, which lets the last check of this test see
    // that the text view is gone.
    const QPointer<QPlainTextEdit> editor = qobject_cast<QPlainTextEdit *>(preview.previewView());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("first line\nzweite Zeile \u00e4\n"));

    const QString pdf = m_folder.filePath(QStringLiteral("score.pdf"));
    {
        // The inner scope ends the painter first and then the writer, so the PDF is complete on
        // disk before the preview opens it.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Page one"));
    }
    // The explicit length of 4 keeps the bytes after the embedded zero, where a plain C string
    // would end.
    const QString binary = m_folder.write(QStringLiteral("data.bin"), QByteArray("\x01\x02\x00\xff", 4));
    const struct
    {
        QString path;
        const char *view;
    } looks[] = {{pdf, "previewPdfPage"}, {binary, "previewFacts"}};
    for (const auto &look : looks) {
        ASSERT_TRUE(preview.show(look.path, QStringLiteral("Score")));
        EXPECT_EQ(preview.window().windowTitle(), QStringLiteral("Preview \u2014 Score"));
        ASSERT_NE(preview.previewView(), nullptr);
        // The named widget may be the preview view itself or a child of it, and findChild doesn't
        // look at the object it is called on.
        EXPECT_TRUE(preview.previewView()->findChild<QWidget *>(QString::fromUtf8(look.view))
            || preview.previewView()->objectName() == QString::fromUtf8(look.view))
            << look.view;
    }
    EXPECT_EQ(editor, nullptr) << "each preview replaces the last";
}

TEST_F(MediaPreviewWindow, SoundIsSilentUntilPlayAndCountsItsOwnFrames)
{
    MediaPreviewWindowController &preview = MediaPreviewWindowController::shared();
    ASSERT_TRUE(preview.show(tone(QStringLiteral("tone.wav"), 1.0), QStringLiteral("Tone")));
    MediaPreviewPlayerView *view = preview.playerView();
    ASSERT_NE(view, nullptr);
    MediaPreviewPlayer &player = view->player();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NEAR(player.duration(), 1.0, 1e-6);
    EXPECT_EQ(view->playButton().text(), QStringLiteral("Play"));
    EXPECT_EQ(view->timeLabel().text(), QStringLiteral("0:00 / 0:01"));

    view->playButton().click();
    ASSERT_TRUE(player.isPlaying()) << view->failureLabel().text().toStdString();
    EXPECT_TRUE(m_host->isRunning());
    EXPECT_EQ(view->playButton().text(), QStringLiteral("Pause"));
    player.waitUntilFilled();
    // 4800 frames at 48000 per second are 0.1 s, or 44 full cycles of the tone, so the peak is
    // certain to be reached.
    EXPECT_GT(render(4800), 0.5f);
    // Resampled from 44.1 kHz: a tenth of a second at the host's rate is a tenth of the file.
    EXPECT_NEAR(player.position(), 0.1, 1e-3);
    m_host->seek(7.0, 0);
    EXPECT_NEAR(player.position(), 0.1, 1e-3) << "the transport clock is not the preview's";

    view->playButton().click();
    EXPECT_FALSE(player.isPlaying());
    // Paused, the player adds nothing to the output, and rendering another 0.1 s leaves its
    // position alone.
    EXPECT_EQ(render(4800), 0.0f);
    EXPECT_NEAR(player.position(), 0.1, 1e-3);

    // Playing on resumes where it paused, and the end of the file pauses it.
    player.seek(0.9);
    ASSERT_TRUE(player.play());
    player.waitUntilFilled();
    // 9600 frames are 0.2 s, but from 0.9 only 0.1 s of the file is left. The block therefore
    // holds sound and then runs past the end, and the position stops at 1.0 instead of reaching
    // 1.1.
    EXPECT_GT(render(9600), 0.5f);
    view->refresh();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NEAR(player.position(), 1.0, 1e-3);
}

TEST_F(MediaPreviewWindow, ASecondFileOrClosingStopsTheFirst)
{
    MediaPreviewWindowController &preview = MediaPreviewWindowController::shared();
    ASSERT_TRUE(preview.show(tone(QStringLiteral("first.wav"), 2.0)));
    ASSERT_TRUE(preview.playerView()->player().play());
    preview.playerView()->player().waitUntilFilled();
    // Proves that the first file is audible, without which the silence checked below would mean
    // nothing.
    ASSERT_GT(render(512), 0.5f);

    ASSERT_TRUE(preview.show(tone(QStringLiteral("second.wav"), 2.0)));
    m_host->collectRetired();
    // Only 512 + 4800 frames, about 0.11 s, have been rendered by now, so a 2 s tone can't have
    // fallen silent by running out.
    EXPECT_EQ(render(4800), 0.0f) << "the first file stopped, the second waits for Play";
    ASSERT_TRUE(preview.playerView()->player().play());
    preview.playerView()->player().waitUntilFilled();
    ASSERT_GT(render(512), 0.5f);

    preview.close();
    EXPECT_EQ(preview.previewView(), nullptr);
    EXPECT_EQ(render(4800), 0.0f);
}

// The clip is made from a picture source alone and has no sound, and this test never renders
// audio. The position has to advance with real time, unlike in the sound tests, where rendered
// frames move it.
TEST_F(MediaPreviewWindow, ASilentMovieShowsItsPictureAndPlaysOnItsOwnClock)
{
    const QString movie = m_folder.filePath(QStringLiteral("clip.mp4"));
    const TesselTest::ProgramResult made = TesselTest::runProgram(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=10:duration=2"), QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"), movie});
    ASSERT_TRUE(made.succeeded()) << made.describe();
    MediaPreviewWindowController &preview = MediaPreviewWindowController::shared();
    ASSERT_TRUE(preview.show(movie, QStringLiteral("Clip")));
    MediaPreviewPlayerView *view = preview.playerView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->videoFrames().hasVideo());
    // The tolerance is half a picture: at 10 pictures per second each lasts 0.1 s.
    EXPECT_NEAR(view->player().duration(), 2.0, 0.05);
    // The picture is read only after the frame work has finished, so the check doesn't race with
    // it.
    view->videoFrames().waitForFinished();
    ASSERT_FALSE(view->picture().pixmap().isNull()) << "the first picture shows before Play";
    EXPECT_FALSE(view->player().isPlaying());
    ASSERT_TRUE(view->player().play());
    EXPECT_TRUE(TesselTest::waitUntil([&] { return view->player().position() > 0.05; }));
    view->player().pause();
    const double paused = view->player().position();
    // A clock still running would move by about 0.06 s during this wait, so exact equality is the
    // right test for a paused one.
    QTest::qWait(60);
    EXPECT_EQ(view->player().position(), paused);
}
