// The video preview: the letterboxed canvas, the first strip in front, frames whose bytes do not fit
// left out, the missing-cache badge, following the playhead, and one window per document.
#include "../../TesselApp/Playback/DocumentPlaybackTestSupport.h"
#include "TesselTestSupport.h"

#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/Views/PreferencesServices.h"
#include "TesselApp/Video/Views/VideoPreviewView.h"
#include "TesselApp/Video/Views/VideoPreviewWindowController.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselPlayback/OfflineBackend.h>
#include <TesselPlayback/TesselAudioHost.h>
#include <TesselVideoCache/VideoFrameCacheWriter.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QPainter>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace EventCardsTesting;
using namespace PlaybackTesting;

namespace {

// Gives every test a document with a 1920 by 1080 canvas and a pure green background. The strips
// used are red or blue, so a green pixel, qRgb(0, 255, 0), always means background.
class VideoPreviewViewTest : public PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        // The shared preferences are written right after this, so the object behind them has to
        // exist first.
        application.emplace(makePreferencesServices());
        preferences().setDefaultVideoRenderWidth(1920);
        preferences().setDefaultVideoRenderHeight(1080);
        preferences().setDefaultVideoBackgroundColour(TesselColour{0, 1, 0, 1});
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp(), before the base fixture goes.
        application.reset();
        PlaybackTest::TearDown();
    }
    TesselPreferences &preferences() { return ApplicationPreferences::shared(); }

    /// A video strip over one event from 1 s to 3 s whose cache frames are all `colour`.
    QString videoStrip(const QString &name, QRgb colour, bool cached = true)
    {
        // The root object refers to the file by name, so the name put on the file and the root's
        // "videoFile" value must be the same string.
        std::shared_ptr<VideoFile> file = make<VideoFile>(name + QStringLiteral("File"));
        file->setFilePath(m_folder.filePath(name + QStringLiteral(".mov")));
        put(file, "name", TCValue(name + QStringLiteral("File")));
        file->setWidth(16);
        file->setHeight(9);
        addRoot(file);
        const TesselObjectPtr root = addRoot(make(name, 0, 0));
        put(root, "videoFile", TCValue(name + QStringLiteral("File")));
        // The event starts at 1 and lasts 2, so the clip covers 1 s to 3 s: a preview time of 1.5
        // is inside it and 5 is outside.
        adopt(root, make(name + QStringLiteral("1"), 1, 2));
        // Reset once all objects are in and before the strip names the root, so that lookups do
        // not rest on an index from before they were added.
        doc.resetObjectIndex();
        const QString strip = addPlayerStrip(PlayerKindVideo, name);
        doc.noteEdit();
        if (cached) {
            // One frame is packed RGB without row padding: 16 * 9 * 3 = 432 bytes.
            QByteArray pixels;
            for (int i = 0; i < 16 * 9; ++i)
                pixels.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
            // The document itself says where the cache belongs, so the view looks in the same
            // place. The .mov is never written; only its path is used.
            const QString cache = doc.videoPreviewCacheURL(*file, file->filePath());
            QDir().mkpath(QFileInfo(cache).absolutePath());
            // All 40 frames are equal, so the expected colour does not depend on which frame the
            // view picks.
            EXPECT_TRUE(VideoFrameCacheWriter::write(
                std::vector<QByteArray>(40, pixels), 16, 9, 10, VideoFrameCacheFormat::raw, cache));
        }
        return strip;
    }

    // Optional so that its life can start after the base SetUp() and end before the base
    // TearDown().
    std::optional<ApplicationPreferences> application;
};

TEST_F(VideoPreviewViewTest, TheCanvasIsLetterboxedAndTheFirstStripIsInFront)
{
    // Fitted to the width, the height is 800 * 1080 / 1920 = 450, and the remaining 350 is split
    // into 175 above and 175 below. The canvas one pixel wide is limited by the height instead and
    // keeps all 800.
    EXPECT_EQ(VideoPreviewView::canvasRect(QSizeF(1920, 1080), QRectF(0, 0, 800, 800)), QRectF(0, 175, 800, 450));
    EXPECT_EQ(VideoPreviewView::canvasRect(QSizeF(1, 1080), QRectF(0, 0, 800, 800)).height(), 800);

    videoStrip(QStringLiteral("front"), qRgb(255, 0, 0));
    videoStrip(QStringLiteral("back"), qRgb(0, 0, 255));
    playback().setVideoPreviewTime(1.5);
    VideoPreviewView view(doc, nullptr, &preferences());
    view.resize(800, 800);
    const QImage image = view.grab().toImage();
    EXPECT_EQ(view.lastDrawnFrameCount(), 2);
    EXPECT_FALSE(view.lastShowedBadge());
    EXPECT_EQ(image.pixel(400, 400), qRgb(255, 0, 0)) << "the first strip covers the second";
    // The canvas spans y from 175 to 625, so 180 lies just inside it and 170 and 630 just outside.
    EXPECT_EQ(image.pixel(400, 180), qRgb(255, 0, 0));
    EXPECT_NE(image.pixel(400, 170), qRgb(255, 0, 0)) << "an empty band above the canvas";
    EXPECT_NE(image.pixel(400, 630), qRgb(255, 0, 0)) << "and below it";

    // Outside the clip only the background shows.
    playback().setVideoPreviewTime(5);
    const QImage later = view.grab().toImage();
    EXPECT_EQ(view.lastDrawnFrameCount(), 0);
    EXPECT_EQ(later.pixel(400, 400), qRgb(0, 255, 0));
}

TEST_F(VideoPreviewViewTest, FramesThatDoNotFitTheirBytesAreLeftOutAndAMissingCacheShowsTheBadge)
{
    // The canvas is filled by hand, so paint() is tested without a document or a cache file.
    VideoPreviewView::Canvas canvas;
    canvas.size = QSizeF(320, 180);
    canvas.background = Qt::black;
    VideoPlayer::ActiveFrame shortFrame;
    shortFrame.width = 320;
    shortFrame.height = 180;
    // A 320 by 180 frame needs 320 * 180 * 3 = 172800 bytes and this one has 100. Drawing it would
    // read far beyond the block, so paint() has to leave it out and not count it.
    shortFrame.rgb = TCByteBlock::fromByteArray(QByteArray(100, '\xff'));
    canvas.frames.push_back(shortFrame);
    QImage image(320, 180, QImage::Format_RGB32);
    // White to begin with, so the black pixel checked below proves that the background was
    // painted, and the 0xff bytes of the frame would show if they were drawn.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        EXPECT_EQ(VideoPreviewView::paint(painter, QRectF(0, 0, 320, 180), canvas), 0);
    }
    EXPECT_EQ(image.pixel(160, 90), qRgb(0, 0, 0)) << "nothing drawn, and no badge on that account";

    videoStrip(QStringLiteral("uncached"), qRgb(255, 0, 0), false);
    playback().setVideoPreviewTime(1.5);
    VideoPreviewView view(doc, nullptr, &preferences());
    view.resize(400, 300);
    const QImage badge = view.grab().toImage();
    EXPECT_TRUE(view.lastShowedBadge());
    EXPECT_EQ(view.lastDrawnFrameCount(), 0);
    // The view is 400 by 300, so its middle is at (200, 150). Going up 11 pixels avoids the
    // glyphs, whose colour would spoil the measurement.
    const QColor middle = badge.pixelColor(200, 150 - 11); // in the padding above the text
    // Half-transparent black over green 255 gives about 127.5; the tolerance of 3 takes up
    // rounding. The pixel at x = 10 lies beside the badge and keeps the full green.
    EXPECT_NEAR(middle.green(), 128, 3) << "black at 50 % over the background";
    EXPECT_EQ(badge.pixel(10, 150), qRgb(0, 255, 0));
}

TEST_F(VideoPreviewViewTest, ThePreviewFollowsThePlayheadOnlyWhilePlaying)
{
    auto *backend = new OfflineBackend(48000, 2);
    // The host owns the backend and is declared before the view, so it outlives the view that
    // holds a pointer to it.
    TesselAudioHost host{std::unique_ptr<TesselAudioBackend>(backend)};
    // The playhead (2.25) and the preview time (1.5) differ on purpose, so shownTime() tells which
    // of the two the view uses.
    host.seek(2.25, 0);
    playback().setVideoPreviewTime(1.5);
    VideoPreviewView view(doc, &host, &preferences());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_FALSE(view.isFollowingPlayhead());
    EXPECT_EQ(view.shownTime(), 1.5);
    playback().setIsPlaying(true);
    EXPECT_TRUE(view.isFollowingPlayhead());
    EXPECT_EQ(view.shownTime(), host.currentTime());
    playback().setIsPlaying(false);
    EXPECT_FALSE(view.isFollowingPlayhead());
    // Stopping brings back the stored preview time and does not leave the view at the last
    // playhead position.
    EXPECT_EQ(view.shownTime(), 1.5);
}

TEST_F(VideoPreviewViewTest, EachDocumentHasOneWindow)
{
    TesselDocument other;
    VideoPreviewWindowController *first = VideoPreviewWindowController::show(doc, nullptr, &preferences());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Video Preview"));
    EXPECT_EQ(first->minimumSize(), QSize(160, 90));
    EXPECT_EQ(VideoPreviewWindowController::show(doc, nullptr, &preferences()), first);
    VideoPreviewWindowController *second = VideoPreviewWindowController::show(other, nullptr, &preferences());
    EXPECT_NE(second, first);
    EXPECT_EQ(VideoPreviewWindowController::openFor(other), second);

    // A QPointer turns null when its object is destroyed, whereas the plain pointer would be left
    // dangling after the close.
    const QPointer<VideoPreviewWindowController> closing(first);
    first->close();
    // The document has no window from the moment of closing, even before the object itself is
    // deleted.
    EXPECT_EQ(VideoPreviewWindowController::openFor(doc), nullptr);
    QTest::qWait(0);
    // Deferred deletions are sent explicitly, because the short event loop of qWait() need not
    // carry them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull()) << "closing lets the window go";
    VideoPreviewWindowController *again = VideoPreviewWindowController::show(doc, nullptr, &preferences());
    EXPECT_NE(again, nullptr);
    again->close();
    second->close();
    // Both windows are deleted here, before the local document of the second one is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(VideoPreviewViewTest, StaysInFrontOfItsDocumentWindowWhenThatComesForward)
{
    QWidget main;
    main.resize(900, 600);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    VideoPreviewWindowController *preview = VideoPreviewWindowController::show(doc, nullptr, &preferences());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    // Play brings the document window forward; the window manager's stacking says what is on top.
    main.raise();
    main.activateWindow();
    // Asks the X server for the window manager's list, which runs from bottom to top, so a higher
    // index means nearer the front. The ids follow a '#' and are separated by commas: "# 0x1a,
    // 0x2b" gives 26 and 43.
    const auto stacking = [] {
        const TesselTest::ProgramResult xprop
            = TesselTest::runProgram(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        QList<quint64> ids;
        for (const QString &part : QString::fromLatin1(xprop.standardOutput).section(u'#', 1).split(u',', Qt::SkipEmptyParts))
            ids.append(part.trimmed().toULongLong(nullptr, 16));
        return ids;
    };
    const quint64 mainID = main.winId(), previewID = preview->winId();
    QList<quint64> seen;
    EXPECT_TRUE(TesselTest::waitUntil(
        [&] {
            // A busy window manager may pass over one activation: the document window asks again.
            if (QGuiApplication::focusWindow() != main.windowHandle()) {
                // The stacking is judged only while the document window has the focus; otherwise
                // the preview could be on top merely because the activation never happened.
                // Returning false makes waitUntil() try again.
                main.raise();
                main.activateWindow();
                return false;
            }
            seen = stacking();
            // indexOf() gives -1 for an absent window. A missing preview therefore fails the
            // comparison, and contains() keeps a missing document window from passing it.
            return seen.contains(mainID) && seen.indexOf(previewID) > seen.indexOf(mainID);
        },
        5000))
        << "the preview stays above its document's window";
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
