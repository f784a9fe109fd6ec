// A composer's view of playback on a real display: the document window with its meter strip and the
// Video Preview window, playing a tone and a cached video through JACK. A screenshot of the screen
// (ImageMagick's import) must show the clip's colour inside the preview canvas and lit meter bars.
#include "DocumentWindowsFixture.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/MainWindow/Views/AuxiliaryPanelView.h"
#include "TesselApp/MainWindow/Views/InspectorMeterPane.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/Views/DocumentMeterStrip.h"
#include "TesselApp/Playback/Views/PlaybackMenu.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/Views/PreferencesServices.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Video/Views/VideoPreviewView.h"
#include "TesselApp/Video/Views/VideoPreviewWindowController.h"

#include <Meters/LevelMeterBar.h>
#include <Meters/LevelMeterView.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/TesselError.h>
#include <TesselPlayback/RtAudioBackend.h>
#include <TesselPlayback/TesselAudioHost.h>
#include "JackHostStart.h"
#include <TesselVideoCache/VideoFrameCacheWriter.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

namespace {

using TesselTest::runProgram;

// Tests here run against a live JACK server and the user's display. The host, the document and the
// preferences hold on to each other while a tone plays, so the order of steps in TearDown matters
// as much as the order in SetUp.
class PlayersOnScreen : public DocumentWindowsFixture
{
protected:
    void SetUp() override
    {
        DocumentWindowsFixture::SetUp();
        application.emplace(makePreferencesServices());
        // The test later passes the same 320 by 180 to canvasRect to find the canvas on the
        // screen. Change both together.
        ApplicationPreferences::shared().setDefaultVideoRenderWidth(320);
        ApplicationPreferences::shared().setDefaultVideoRenderHeight(180);
        // The process ID in the client name keeps two runs on one JACK server apart. The host
        // takes ownership of the backend.
        host = std::make_unique<TesselAudioHost>(std::make_unique<RtAudioBackend>(
            QStringLiteral("tessel-screenshot-%1").arg(QCoreApplication::applicationPid())));
        // The menu receives a raw pointer and the fixture keeps ownership, so TearDown withdraws
        // it before the host is destroyed.
        PlaybackMenu::install(host.get());
    }
    void TearDown() override
    {
        // Null when a test stopped before it opened a document, or when the document has already
        // been deleted.
        if (document)
            document->playback().stopPlayback(*host);
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<VideoPreviewWindowController *>(widget))
                widget->close();
        // Deferred deletions normally wait for an event loop, and none is running here. Sending
        // them now destroys closed widgets while the document, host and preferences still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DocumentWindowsFixture::TearDown();
        PlaybackMenu::install(nullptr);
        host->stop();
        application.reset();
    }

    // Appends straight to the model's list, which is why the object index is rebuilt by hand.
    // Returns its argument so that a caller can create and add in one expression.
    TesselObjectPtr addRoot(const TesselObjectPtr &object)
    {
        document->model().objects().push_back(object);
        document->resetObjectIndex();
        return object;
    }
    // Builds an event that belongs to no document yet; the caller adds it as a root or as a child.
    static TesselObjectPtr event(const QString &id, double start, double duration)
    {
        TesselObjectPtr object = TesselObject::make<TesselObject>();
        object->adoptIdentity(id);
        object->dictionary().insert(TCKey("start"), TCValue(start));
        object->dictionary().insert(TCKey("duration"), TCValue(duration));
        return object;
    }
    // Adds a strip with one layer that shows the object `objectID`. IDs follow the strip count: in
    // an empty document the first strip is S1 with layer S1L1, the next S2 with S2L1. They stay
    // unique as long as no strip is removed in between.
    void addStrip(const QString &kind, const QString &objectID)
    {
        Strip strip;
        strip.id = QStringLiteral("S%1").arg(document->strips().strips().size() + 1);
        StripLayer layer;
        layer.id = strip.id + QStringLiteral("L1");
        layer.name = QStringLiteral("Layer");
        layer.containerType = QStringLiteral("Volume");
        layer.objectID = objectID;
        strip.layers = {layer};
        strip.activeLayerID = layer.id;
        strip.height = 120;
        strip.playerKind = kind;
        // The list is copied, extended and handed back whole through setStrips, not changed in
        // place.
        QList<Strip> strips = document->strips().strips();
        strips.append(strip);
        document->strips().setStrips(strips);
    }
    /// A root `id` with one child from `start`, `duration` long, whose `key` names `file`.
    void addEvents(const QString &id, const char *key, const QString &file, double start, double duration)
    {
        const TesselObjectPtr root = addRoot(event(id, 0, 0));
        // The value is the file object's "name" entry, not its identity: "tone" finds the object
        // whose identity is "toneFile".
        root->dictionary().insert(TCKey(QString::fromLatin1(key)), TCValue(file));
        auto child = event(id + QStringLiteral("1"), start, duration);
        root->addSubObject(child, false);
        // The reset inside addRoot ran before the child existed, so the index is rebuilt once
        // more.
        document->resetObjectIndex();
    }
    /// "srgb(r,g,b)" of the screenshot's pixel.
    static QColor pixelOf(const QString &screenshot, QPoint at)
    {
        // ImageMagick evaluates the one pixel and prints its colour to standard output; "info:"
        // keeps it from writing an image.
        const auto result = runProgram(QStringLiteral("convert"),
            {screenshot, QStringLiteral("-format"), QStringLiteral("%[pixel:p{%1,%2}]").arg(at.x()).arg(at.y()),
                QStringLiteral("info:")});
        EXPECT_TRUE(result.succeeded()) << result.describe();
        // Takes the form with or without alpha and ignores the alpha: "srgb(255,0,255)" yields
        // 255, 0, 255.
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("srgba?\\((\\d+),(\\d+),(\\d+)"))
                                                  .match(QString::fromUtf8(result.standardOutput));
        // Unreadable output records a failure and returns an invalid colour, so the test carries
        // on to its other checks.
        if (!match.hasMatch()) {
            ADD_FAILURE() << "convert said " << result.standardOutput.toStdString();
            return {};
        }
        return QColor(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    }

    std::optional<ApplicationPreferences> application;
    std::unique_ptr<TesselAudioHost> host;
    // Clears itself when the document is deleted, which TearDown relies on.
    QPointer<TesselDocument> document;
};

TEST_F(PlayersOnScreen, TheClipAndTheLevelsShowWhilePlaying)
{
    // A missing program fails the test instead of skipping it.
    for (const char *program : {"import", "convert", "sox"})
        ASSERT_TRUE(TesselTest::hasProgram(QString::fromLatin1(program))) << program;
    TesselError error;
    ASSERT_TRUE(TesselTest::startOnJack(*host, &error)) << error.message().toStdString();

    one->newDocument();
    DocumentWindow *window = shownWindow();
    ASSERT_NE(window, nullptr);
    document = &window->record()->document();
    // The inspector column's auxiliary panel shows the meters over the host.
    document->viewState().setInspectorAuxiliaryKind(AuxiliaryPanelKind::meters);
    // Looks the strip up afresh at each call and gives null until the panel's content is a meter
    // strip, so it serves both for waiting and for later access.
    const auto meterStrip = [window] {
        return qobject_cast<DocumentMeterStrip *>(window->inspectorColumn().auxiliaryPanel().content());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return meterStrip() != nullptr; }, 2000)) << "no meters panel";

    // A loud tone from 0 to 3 s on an audio-file strip.
    const QString tonePath = m_folder.filePath(QStringLiteral("tone.wav"));
    // Two channels, because two meter bars are expected below. A volume of 0.5 is 20·log10(0.5),
    // about −6 dB.
    const auto sox = runProgram(QStringLiteral("sox"),
        {"-n", "-r", "48000", "-c", "2", "-b", "16", tonePath, "synth", "3", "sine", "440", "vol", "0.5"});
    ASSERT_TRUE(sox.succeeded()) << sox.describe();
    const TesselObjectPtr sound = addRoot(TesselObject::make<AudioFile>());
    // The identity is set after addRoot has indexed the object; the reset in addEvents picks it
    // up.
    sound->adoptIdentity(QStringLiteral("toneFile"));
    sound->dictionary().insert(TCKey("name"), TCValue(QStringLiteral("tone")));
    sound->dictionary().insert(TCKey("filePath"), TCValue(tonePath));
    sound->dictionary().insert(TCKey("duration"), TCValue(3.0));
    addEvents(QStringLiteral("a"), "audioFile", QStringLiteral("tone"), 0, 3);
    addStrip(QStringLiteral("audioFile"), QStringLiteral("a"));

    // A video from 0 to 3 s whose cached frames are all magenta.
    std::shared_ptr<VideoFile> clip = TesselObject::make<VideoFile>();
    clip->adoptIdentity(QStringLiteral("clipFile"));
    clip->dictionary().insert(TCKey("name"), TCValue(QStringLiteral("clip")));
    clip->setFilePath(m_folder.filePath(QStringLiteral("clip.mov")));
    // 32 by 18 has the same 16:9 shape as the render size and must match the cached frames written
    // below.
    clip->setWidth(32);
    clip->setHeight(18);
    addRoot(clip);
    addEvents(QStringLiteral("v"), "videoFile", QStringLiteral("clip"), 0, 3);
    addStrip(QStringLiteral("video"), QStringLiteral("v"));
    QByteArray pixels;
    // Three bytes per pixel, red, green, blue: 32 · 18 · 3 = 1728 bytes per frame.
    for (int i = 0; i < 32 * 18; ++i)
        pixels.append('\xff').append('\0').append('\xff');
    // The cache path is derived from the clip and its file path, so both are set up first. Nothing
    // is written at clip.mov itself.
    const QString cache = document->videoPreviewCacheURL(*clip, clip->filePath());
    QDir().mkpath(QFileInfo(cache).absolutePath());
    // The 30 frames are identical, so the expected colour does not depend on where the playhead is
    // when the screenshot is taken.
    ASSERT_TRUE(VideoFrameCacheWriter::write(
        std::vector<QByteArray>(30, pixels), 32, 18, 10, VideoFrameCacheFormat::raw, cache));
    document->noteEdit();

    window->showNormal();
    window->setGeometry(0, 30, 1000, 720);
    VideoPreviewWindowController *preview
        = VideoPreviewWindowController::show(*document, host.get(), ApplicationPreferences::instance());
    // The document window spans x from 0 to 1000 and the preview starts at 1060, so neither hides
    // the other in a picture of the whole screen.
    preview->move(1060, 60);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    document->playback().startPlayback(*host, 0);
    ASSERT_TRUE(document->playback().isPlaying());
    // Runs the event loop for one second, so both windows can repaint. That falls well inside the
    // three seconds of material, and playback is checked again afterwards.
    QTest::qWait(1000);
    ASSERT_TRUE(document->playback().isPlaying());
    EXPECT_TRUE(preview->view().isFollowingPlayhead());
    EXPECT_TRUE(meterStrip()->bar().isFollowingFrames());

    const QString screenshot = QStringLiteral(TESSEL_SCREENSHOT_PATH);
    // Removes an earlier picture, so stale pixels are never sampled.
    QFile::remove(screenshot);
    // Capturing the root window lets global widget coordinates serve directly as pixel positions,
    // provided one logical pixel is one screen pixel.
    const auto shot = runProgram(QStringLiteral("import"), {"-window", "root", screenshot});
    ASSERT_TRUE(shot.succeeded()) << shot.describe();

    VideoPreviewView &view = preview->view();
    const QRectF canvas = VideoPreviewView::canvasRect(QSizeF(320, 180), QRectF(view.rect()));
    const QColor inPreview = pixelOf(screenshot, view.mapToGlobal(canvas.center().toPoint()));
    // Pure magenta is 255, 0, 255; the margins leave room for small colour shifts.
    EXPECT_GT(inPreview.red(), 230) << inPreview.name().toStdString();
    EXPECT_LT(inPreview.green(), 30) << inPreview.name().toStdString();
    EXPECT_GT(inPreview.blue(), 230) << inPreview.name().toStdString();

    // The tone (−6 dB) lights both bars green low down: the zone below −18 dB.
    LevelMeterView *meters = meterStrip()->bar().meters();
    const auto layout = meters->currentLayout();
    ASSERT_EQ(layout.channels.size(), 2u);
    for (const auto &channel : layout.channels) {
        // Samples 30 % up from the bottom: a bar from y = 100 to y = 200 is read at y = 170.
        const QPointF low(channel.bar.center().x(), channel.bar.bottom() - channel.bar.height() * 0.3);
        const QColor lit = pixelOf(screenshot, meters->mapToGlobal(low.toPoint()));
        // Low red rules out yellow, and high green rules out an unlit bar.
        EXPECT_LT(lit.red(), 40) << "channel " << channel.index << " " << lit.name().toStdString();
        EXPECT_GT(lit.green(), 180) << "channel " << channel.index << " " << lit.name().toStdString();
    }
}

} // namespace
