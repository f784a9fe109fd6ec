/*
 * Saves a document that refers to a Csound orchestra and a names file, reopens it from disk and
 * plays it through a JACK host while a second JACK client records the sound. The peak of the
 * recording identifies the orchestra that played, because the orchestras differ only in level. One
 * test moves the document with and without its files and expects the references to hold. The other
 * deletes the orchestra after opening, expects Play to report it missing, and answers the file
 * panel with a replacement. Both need the fixture document written first.
 */
#include "../TesselApp/Canvas/EventCardsTestSupport.h"
#include "../TesselPlaybackLive/JackCapture.h"
#include "JackHostStart.h"
#include "ScriptedFilePanels.h"
#include "StripFixtures.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundInstrumentNames.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselPlayback/RtAudioBackend.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cmath>

using namespace EventCardsTesting;
using namespace PlaybackTesting;

namespace {

/// Each orchestra plays its own steady level, so the capture tells which file was played.
QString orchestra(double level)
{
    // With 0dbfs = 1 the level is the sample value itself, so orchestra(0.25) should be captured
    // as 0.25. One arg() call fills both %1 places, left and right.
    return QStringLiteral("sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\ninstr 1\n  outs a(%1), a(%1)\nendin\n")
        .arg(level);
}

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    // Writing an empty text returns 0 and still counts as success; the file is flushed and closed
    // when `file` goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

CsoundInstrumentNames swellNames()
{
    CsoundInstrumentNames names = CsoundInstrumentNames::defaults();
    // One class differs from the defaults, so a reopened document that equals this set must have
    // read its names file and not fallen back to the defaults.
    names.classes[1] = QStringLiteral("Swell");
    return names;
}

class DocumentPatchPlaybackTest : public DocumentTesting::DocumentTest
{
protected:
    QString place(const QString &relative) { return m_folder.filePath(relative); }

    /// Songs/Song.tessel with one Csound event at 0.2 s and a patch in Songs/p.orc and
    /// Songs/names.tesselklvnames, saved as a composer would save it.
    void writeFixtureDocument()
    {
        // The ASSERT macros return from the enclosing function without a value, which is why this
        // helper is void and writes its result to disk.
        ASSERT_TRUE(QDir().mkpath(place(QStringLiteral("Songs"))));
        ASSERT_TRUE(writeText(place(QStringLiteral("Songs/p.orc")), orchestra(0.25)));
        ASSERT_TRUE(swellNames().write(place(QStringLiteral("Songs/names.tesselklvnames"))));

        TesselDocument doc;
        const TesselObjectPtr root = make(QStringLiteral("C"), 0, 0);
        const TesselObjectPtr event = adopt(root, make(QStringLiteral("C1"), 0.2, 0.8));
        put(event, "csoundInstrument", TCValue(1LL));
        doc.model().objects().push_back(root);
        // The root was pushed straight into the object list, so the index is rebuilt before the
        // document is used further.
        doc.resetObjectIndex();
        Strip strip = TesselTest::stripShowing(QStringLiteral("C"));
        strip.playerKind = QStringLiteral("csound");
        doc.strips().setStrips({strip});

        const QString path = place(QStringLiteral("Songs/Song.tessel"));
        // The document gets its path before the two files are chosen, so that they can be stored
        // relative to the Songs folder; the snapshot is taken for the same path.
        doc.setCurrentDocumentURL(path);
        doc.csound().csoundPatch().choosePatchFile(place(QStringLiteral("Songs/p.orc")));
        doc.csound().csoundPatch().chooseNamesFile(place(QStringLiteral("Songs/names.tesselklvnames")));
        TesselError error;
        const std::optional<QByteArray> bytes = doc.snapshot(path, &error);
        ASSERT_TRUE(bytes) << error.description().toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(*bytes), bytes->size());
    }

    /// The document at `path` as the application opens it.
    std::unique_ptr<TesselDocument> open(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        TesselError error;
        // The bytes carry no location of their own. The path is set right after loading, and file
        // references relative to the document depend on it.
        std::unique_ptr<TesselDocument> doc = TesselDocument::fromData(file.readAll(), &error);
        EXPECT_TRUE(doc) << error.description().toStdString();
        if (doc)
            doc->setCurrentDocumentURL(path);
        return doc;
    }

    /// Presses Play on a host of the fixture's JACK server and answers the loudest sample heard on the
    /// left channel during the first 1.5 s; negative when the capture could not run.
    double playAndListen(TesselDocument &doc)
    {
        // The process ID keeps the JACK client names of test programs running at the same time
        // apart.
        const QString stream = QStringLiteral("tessel-doc-%1").arg(QCoreApplication::applicationPid());
        auto backend = std::make_unique<RtAudioBackend>(stream);
        TesselAudioHost host(std::move(backend));
        // Two channels with room for 144000 frames, twice the 72000 that are waited for below.
        JackCapture capture(
            QStringLiteral("tessel-doc-capture-%1").arg(QCoreApplication::applicationPid()), 2, 48000 * 3);
        TesselError error;
        if (!TesselTest::startOnJack(host, &error) || !capture.isOpen()) {
            ADD_FAILURE() << "no JACK host: " << error.message().toStdString();
            return -1;
        }
        // Only the left output is wired, to capture channel 0, which is the channel read below.
        // The connection stands before recording and playback begin, so the start is not lost.
        EXPECT_TRUE(capture.connect(stream + QStringLiteral(":outport 0"), 0));
        capture.startRecording();
        doc.playback().startPlayback(host, 0);
        const bool heard = TesselTest::waitUntil([&] { return capture.frames() >= 48000 * 3 / 2; }, 20000);
        // Recording ends before playback does, so the samples are read from a finished capture and
        // stopping the player cannot add to it.
        capture.stopRecording();
        doc.playback().stopPlayback(host);
        host.stop();
        EXPECT_TRUE(heard) << "the capture heard nothing for 20 s";
        // Silence gives 0, which keeps it distinct from the -1 that reports a missing host.
        double peak = 0;
        for (std::size_t i = 0; i < capture.frames(); ++i)
            peak = std::max(peak, std::abs(double(capture.channel(0)[i])));
        return peak;
    }
};

TEST_F(DocumentPatchPlaybackTest, TheStripPlaysFromItsPatchFileAfterEitherMove)
{
    writeFixtureDocument();
    struct Case
    {
        const char *what;
        std::function<QString()> arrange; // answers the document's path
    };
    // The cases build on each other and must keep this order: the second renames Songs to Moved,
    // and the third starts by renaming Moved back.
    const std::vector<Case> cases{
        {"in place", [&] { return place(QStringLiteral("Songs/Song.tessel")); }},
        {"folder moved with both files",
            [&] {
                EXPECT_TRUE(QDir().rename(place(QStringLiteral("Songs")), place(QStringLiteral("Moved"))));
                return place(QStringLiteral("Moved/Song.tessel"));
            }},
        {"document moved alone",
            [&] {
                // Back in place, then only the document leaves: the relative paths lead nowhere.
                EXPECT_TRUE(QDir().rename(place(QStringLiteral("Moved")), place(QStringLiteral("Songs"))));
                EXPECT_TRUE(QDir().mkpath(place(QStringLiteral("Elsewhere/Deeper"))));
                EXPECT_TRUE(QFile::rename(
                    place(QStringLiteral("Songs/Song.tessel")), place(QStringLiteral("Elsewhere/Deeper/Song.tessel"))));
                return place(QStringLiteral("Elsewhere/Deeper/Song.tessel"));
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString documentPath = c.arrange();
        std::unique_ptr<TesselDocument> doc = open(documentPath);
        ASSERT_TRUE(doc);
        CsoundDocumentPatch &patch = doc->csound().csoundPatch();
        EXPECT_FALSE(patch.fileProblem()) << patch.fileProblem()->toStdString();
        EXPECT_EQ(patch.instrumentNames(), swellNames());
        const QString folder = QFileInfo(documentPath).absolutePath();
        // For the document moved alone, a path relative to it would give Elsewhere/Deeper/p.orc,
        // which does not exist. The orchestra must then be found where it was when the document
        // was saved.
        const QString expectedOrchestra = QString(c.what) == QStringLiteral("document moved alone")
            ? place(QStringLiteral("Songs/p.orc"))
            : folder + QStringLiteral("/p.orc");
        EXPECT_EQ(patch.patchFileURL(), expectedOrchestra);
        EXPECT_NEAR(playAndListen(*doc), 0.25, 0.01);
        // Asked after playing, because Play is what reports a missing file.
        EXPECT_FALSE(doc->csound().csoundMissingFile());
    }
}

TEST_F(DocumentPatchPlaybackTest, PlayWithTheOrchestraGoneAsksToLocateItAndThenPlaysTheChosenFile)
{
    writeFixtureDocument();
    std::unique_ptr<TesselDocument> doc = open(place(QStringLiteral("Songs/Song.tessel")));
    ASSERT_TRUE(doc);
    // Runs the event loop briefly, so that a report queued while opening would have arrived before
    // the check.
    DocumentTesting::spin(20);
    ASSERT_FALSE(doc->csound().csoundMissingFile()) << "nothing is missing at open";

    // Removed after opening, so the document has already resolved its patch and only Play can
    // notice the loss.
    ASSERT_TRUE(QFile::remove(place(QStringLiteral("Songs/p.orc"))));
    // The level is of no interest here; the call is made for the missing-file report it leaves
    // behind.
    playAndListen(*doc);
    const std::optional<CsoundDocumentPatch::MissingFile> missing = doc->csound().csoundMissingFile();
    ASSERT_TRUE(missing) << "Play raises the Locate alert";
    EXPECT_EQ(missing->path, place(QStringLiteral("Songs/p.orc")));
    EXPECT_EQ(missing->kind, CsoundDocumentPatch::MissingFile::Kind::patch);

    // The composer finds the orchestra somewhere else, with another level to tell it apart.
    ASSERT_TRUE(QDir().mkpath(place(QStringLiteral("Found"))));
    ASSERT_TRUE(writeText(place(QStringLiteral("Found/p.orc")), orchestra(0.125)));
    ScriptedPanels panels;
    // One scripted answer stands for the composer's choice in the open panel, and one request is
    // expected to use it.
    panels.openAnswers.push_back({place(QStringLiteral("Found/p.orc"))});
    doc->csound().filePanels = &panels;
    doc->csound().locateMissingCsoundFile(*missing);
    ASSERT_EQ(panels.openRequests.size(), 1);
    EXPECT_EQ(panels.openRequests[0].message, QStringLiteral("Locate the patch file \"p.orc\""));
    EXPECT_FALSE(doc->csound().csoundMissingFile());
    EXPECT_EQ(doc->csound().csoundPatch().patchFileURL(), place(QStringLiteral("Found/p.orc")));
    // 0.125 lies far outside the 0.01 tolerance around 0.25, so the earlier orchestra could not
    // pass for the chosen one.
    EXPECT_NEAR(playAndListen(*doc), 0.125, 0.01);
    // The panels are declared after the document and are destroyed before it, so the pointer is
    // taken back first.
    doc->csound().filePanels = nullptr;
}

} // namespace
