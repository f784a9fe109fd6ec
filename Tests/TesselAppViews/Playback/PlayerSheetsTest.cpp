// The Bounce to Disk and Render Video to File sheets, presented over the document's content view
// (with its effects live, as in the window) while the document asks for them: each showing starts
// afresh, a cancelled save panel keeps the sheet, and a chosen file closes it and starts the job with
// the edited options.
#include "../../TesselApp/Playback/DocumentPlaybackTestSupport.h"

#include "ScriptedFilePanels.h"
#include "TesselTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/MainWindow/Views/ContentView.h"
#include "TesselApp/MainWindow/Views/PlayerSheets.h"
#include "TesselApp/Playback/Views/BounceOptionsView.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/Views/PreferencesServices.h"
#include "TesselApp/Video/Views/VideoRenderOptionsView.h"
#include "TesselPlayback/TesselAudioDevices.h"

#include <Controls/TesselButton.h>
#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselTooltipHost.h>

#include <QtCore/QDir>
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace EventCardsTesting;
using TesselTest::ProgramResult;
using TesselTest::runProgram;

namespace {

class PlayerSheetsTest : public PlaybackTesting::PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        FilePanelService::install(&panels);
        // The output device runs at 48 kHz; a second one at another rate is not the default.
        TesselAudioDevices::setLister([] {
            return std::vector<TesselAudioDevices::Probe>{{1, QStringLiteral("Other"), std::nullopt, 2, false, 96000},
                {2, QStringLiteral("Out"), std::nullopt, 2, true, 48000}};
        });
        window.resize(600, 400);
        window.show();
    }
    void TearDown() override
    {
        FilePanelService::install(nullptr);
        TesselAudioDevices::setLister({});
        PlaybackTest::TearDown();
    }
    BounceOptionsView *showBounce()
    {
        doc.notices().setShowBounceSheet(true);
        return qobject_cast<BounceOptionsView *>(sheets.bounceSheet());
    }
    QString output(const QString &program, const QStringList &arguments, bool fromStandardError = false)
    {
        const ProgramResult result = runProgram(program, arguments);
        EXPECT_TRUE(result.succeeded()) << result.describe();
        return QString::fromUtf8(fromStandardError ? result.standardError : result.standardOutput).trimmed();
    }

    ScriptedPanels panels;
    ContentView window{doc, nullptr, nullptr, nullptr};
    PlayerSheets sheets{window, doc};
};

TEST_F(PlayerSheetsTest, BounceSheetStartsAfreshAndBouncesWithTheChosenOptions)
{
    // A one-second stereo tone at full scale on an audio-file strip.
    const QString tone = m_folder.filePath(QStringLiteral("tone.wav"));
    output(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", tone, "synth", "1", "sine", "330"});
    ASSERT_FALSE(doc.pool().importAudioFile(tone).isEmpty());
    const TesselObjectPtr root = addRoot(make(QStringLiteral("t"), 0, 0));
    put(root, "audioFile", TCValue(QStringLiteral("tone.wav")));
    adopt(root, make(QStringLiteral("t1"), 0, 1));
    doc.resetObjectIndex();
    addPlayerStrip(PlayerKindAudioFile, QStringLiteral("t"));

    BounceOptionsView *sheet = showBounce();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    QTest::qWait(50);
    EXPECT_TRUE(doc.notices().showBounceSheet()) << "nothing else takes the flag down while the sheet is up";
    EXPECT_EQ(sheets.bounceSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    // The sheet starts at the device's rate, and names each rate as it is.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return sheet->options().sampleRate == 48000; }));
    EXPECT_EQ(sheet->sampleRateMenu()->trigger()->text(), QStringLiteral("48 kHz"));
    for (const auto &[rate, title] : {std::pair{44100.0, "44.1 kHz"}, {48000.0, "48 kHz"}, {88200.0, "88.2 kHz"},
             {96000.0, "96 kHz"}, {22050.0, "22.05 kHz"}, {192000.0, "192 kHz"}, {800.0, "800 Hz"}})
        EXPECT_EQ(BounceOptionsView::sampleRateTitle(rate), QString::fromUtf8(title));
    const auto *tip = sheet->formatMenu()->findChild<TesselTooltipHost *>();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text(), QStringLiteral("MP3 isn't available yet \u2014 WAV/AIFF only for now."));

    // Choices that do not read as a rate, a depth or a format change nothing.
    sheet->chooseSampleRate(QStringLiteral("88200"));
    sheet->chooseSampleRate(QStringLiteral("fast"));
    sheet->chooseBitDepth(QStringLiteral("24"));
    sheet->chooseBitDepth(QStringLiteral("20"));
    sheet->chooseFormat(QStringLiteral("aiff"));
    sheet->chooseFormat(QStringLiteral("mp3"));
    sheet->chooseFormat(std::nullopt);
    EXPECT_EQ(sheet->options().sampleRate, 88200);
    EXPECT_EQ(sheet->sampleRateMenu()->trigger()->text(), QStringLiteral("88.2 kHz"));
    EXPECT_EQ(sheet->options().bitDepth, AudioBounceBitDepth::twentyFour);
    EXPECT_EQ(sheet->options().format, AudioBounceFormat::aiff);

    // The target level shows only while normalising, and keeps what was typed while the sheet is up.
    EXPECT_FALSE(sheet->targetLevelRow()->isVisible());
    // Assistive tools read every control of the sheet by its row's name.
    for (const auto &[control, name] : {std::pair<QWidget *, const char *>{sheet->normaliseSwitch(), "Normalise"},
             {sheet->targetLevelField(), "Target level"}}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromLatin1(name));
    }
    sheet->normaliseSwitch()->click();
    EXPECT_TRUE(sheet->targetLevelRow()->isVisible());
    sheet->targetLevelField()->clear();
    QTest::keyClicks(sheet->targetLevelField(), QStringLiteral("-6"));
    QTest::keyClicks(sheet->targetLevelField(), QStringLiteral("x"));
    sheet->normaliseSwitch()->click();
    EXPECT_FALSE(sheet->targetLevelRow()->isVisible());
    sheet->normaliseSwitch()->click();
    EXPECT_EQ(sheet->targetLevelField()->text(), QStringLiteral("-6"));
    EXPECT_EQ(sheet->options().normalizeToDB, -6);

    // A cancelled panel keeps the sheet; a chosen file closes it and the bounce reports.
    sheet->defaultButton()->click();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return panels.saveRequests.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(panels.saveRequests[0].proposedName, QStringLiteral("Bounce.aiff"));
    // An untitled document's panel opens in the music or home folder, not where Tessel was started.
    EXPECT_EQ(panels.saveRequests[0].startFolder, FilePanelService::startFolderFor(std::nullopt));
    EXPECT_NE(panels.saveRequests[0].startFolder, QDir::currentPath());
    EXPECT_EQ(panels.saveRequests[0].defaultSuffix, QStringLiteral("aiff"));
    EXPECT_FALSE(panels.saveRequests[0].nameFilters.join(u' ').contains(u"wav"));
    const QString mix = m_folder.filePath(QStringLiteral("Mix.aiff"));
    panels.saveAnswers.push_back(mix);
    sheet->defaultButton()->click();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return doc.notices().functionNotice().has_value(); }, 30000));
    EXPECT_EQ(doc.notices().functionNotice(), std::optional<QString>(QStringLiteral("Bounced to Mix.aiff.")));
    EXPECT_FALSE(doc.notices().showBounceSheet());
    EXPECT_TRUE(TesselTest::waitUntil([&] { return !sheets.bounceSheet(); }));

    EXPECT_EQ(output(QStringLiteral("soxi"), {"-r", mix}), QStringLiteral("88200"));
    EXPECT_EQ(output(QStringLiteral("soxi"), {"-b", mix}), QStringLiteral("24"));
    EXPECT_EQ(output(QStringLiteral("soxi"), {"-t", mix}), QStringLiteral("aiff"));
    const QString stats = output(QStringLiteral("sox"), {mix, "-n", "stats"}, true);
    const qsizetype at = stats.indexOf(QStringLiteral("Pk lev dB"));
    ASSERT_GE(at, 0) << stats.toStdString();
    const double peak = stats.mid(at + 9).simplified().section(u' ', 0, 0).toDouble();
    EXPECT_NEAR(peak, -6.0, 0.1) << stats.toStdString();

    // The next showing starts from the same values again, and Escape only closes it.
    sheet = showBounce();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return sheet->options().sampleRate == 48000; }));
    EXPECT_EQ(sheet->options().bitDepth, AudioBounceBitDepth::sixteen);
    EXPECT_EQ(sheet->options().format, AudioBounceFormat::wav);
    EXPECT_FALSE(sheet->options().normalizeEnabled);
    EXPECT_EQ(sheet->options().normalizeToDB, -0.1);
    EXPECT_FALSE(sheet->targetLevelRow()->isVisible());
    sheet->activateWindow();
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(doc.notices().showBounceSheet());
    EXPECT_EQ(panels.saveRequests.size(), 2);
}

TEST_F(PlayerSheetsTest, BounceWithoutAudioFileEventsEndsInTheErrorAlert)
{
    BounceOptionsView *sheet = showBounce();
    ASSERT_TRUE(sheet);
    panels.saveAnswers.push_back(m_folder.filePath(QStringLiteral("none.wav")));
    sheet->defaultButton()->click();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return doc.notices().errorMessage().has_value(); }));
    EXPECT_EQ(panels.saveRequests[0].proposedName, QStringLiteral("Bounce.wav"));
    EXPECT_TRUE(doc.notices().errorMessage()->startsWith(QStringLiteral("Nothing to bounce")));
    EXPECT_FALSE(doc.notices().functionNotice());
    EXPECT_FALSE(doc.notices().showBounceSheet());
}

TEST_F(PlayerSheetsTest, RenderSheetStartsFromThePreferencesWithSoundOff)
{
    ApplicationPreferences application(makePreferencesServices());
    TesselPreferences &preferences = ApplicationPreferences::shared();
    preferences.setDefaultVideoRenderWidth(640);
    preferences.setDefaultVideoRenderHeight(360);
    preferences.setDefaultVideoRenderFrameRate(25);
    preferences.setDefaultVideoRenderFormat(QStringLiteral("ProRes 422")); // a title, not an id
    preferences.setDefaultVideoBackgroundColour(TesselColour{0.25, 0.5, 0.75, 1});
    doc.setCurrentDocumentURL(m_folder.filePath(QStringLiteral("Piece.tessel")));

    doc.notices().setShowVideoRenderSheet(true);
    auto *sheet = qobject_cast<VideoRenderOptionsView *>(sheets.videoRenderSheet());
    ASSERT_TRUE(sheet);
    QTest::qWait(50);
    EXPECT_TRUE(doc.notices().showVideoRenderSheet()) << "nothing else takes the flag down while the sheet is up";
    EXPECT_EQ(sheets.videoRenderSheet(), sheet);
    EXPECT_EQ(sheet->options().width, 640);
    EXPECT_EQ(sheet->options().height, 360);
    EXPECT_EQ(sheet->options().frameRate, 25);
    EXPECT_EQ(sheet->options().format, VideoRenderFormat::h264);
    EXPECT_DOUBLE_EQ(sheet->options().backgroundBlue, 0.75);
    EXPECT_FALSE(sheet->options().includeAudio);
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("640"));

    // Text that does not parse keeps the previous value; a decimal rate reads in the C locale.
    sheet->frameRateField()->setText(QStringLiteral("29.97"));
    sheet->frameRateField()->setText(QStringLiteral("fast"));
    sheet->heightField()->setText(QStringLiteral("480"));
    EXPECT_DOUBLE_EQ(sheet->options().frameRate, 29.97);
    EXPECT_EQ(sheet->options().height, 480);
    sheet->chooseFormat(QStringLiteral("hevc"));
    sheet->chooseFormat(QStringLiteral("HEVC"));
    EXPECT_EQ(sheet->options().format, VideoRenderFormat::hevc);
    sheet->setBackgroundColour(QColor::fromRgbF(1, 0, 0, 0.5f));
    EXPECT_DOUBLE_EQ(sheet->options().backgroundRed, 1);
    EXPECT_DOUBLE_EQ(sheet->options().backgroundGreen, 0);
    EXPECT_EQ(sheet->backgroundColour().alphaF(), 1.0f);
    sheet->audioSwitch()->click();
    EXPECT_TRUE(sheet->options().includeAudio);

    // Cancel closes it without a panel; the next showing is back to the preferences, sound off.
    sheet->cancelButton()->click();
    EXPECT_FALSE(doc.notices().showVideoRenderSheet());
    EXPECT_TRUE(panels.saveRequests.isEmpty());
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !sheets.videoRenderSheet(); }));
    doc.notices().setShowVideoRenderSheet(true);
    sheet = qobject_cast<VideoRenderOptionsView *>(sheets.videoRenderSheet());
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->options().includeAudio);
    EXPECT_EQ(sheet->options().height, 360);
    EXPECT_TRUE(sheet->defaultButton()->isDefault());
    EXPECT_EQ(sheet->defaultButton()->text(), QStringLiteral("Render\u2026"));

    // A cancelled panel keeps the sheet; a chosen file closes it before the render reports.
    sheet->defaultButton()->click();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return panels.saveRequests.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(panels.saveRequests[0].proposedName, QStringLiteral("Render.mov"));
    EXPECT_EQ(panels.saveRequests[0].startFolder, m_folder.path()) << "the saved document's folder";
    panels.saveAnswers.push_back(m_folder.filePath(QStringLiteral("Render.mov")));
    sheet->defaultButton()->click();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return doc.notices().functionNotice().has_value(); }));
    EXPECT_FALSE(doc.notices().showVideoRenderSheet());
    EXPECT_TRUE(doc.notices().functionNotice()->startsWith(QStringLiteral("Nothing to render")));
}

} // namespace
