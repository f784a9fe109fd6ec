/*
 * Checks what the pool's importers put into a document, which messages they leave and whether the
 * import can be undone. Audio, MIDI, MusicXML and text imports are expected to enter as records
 * outside undo, while data, sequence and FFT imports each register an undo step. The first fixture
 * gives the pool fake header readers whose answers a test sets beforehand; the second swaps in the
 * real readers and a generated WAV to follow an audio file through record, envelope, sequence and
 * strip. Tests look at the end of the top-level list for the newest object, so the order in which
 * imports append matters throughout.
 */
#include "../Document/AnalysisStandIns.h"
#include "PoolTestSupport.h"

#include "TesselApp/Links/ParameterLinkWriting.h"
#include "TesselApp/Pool/MediaHeaderReaders.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselPlugins/Registration/TesselPlugins.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TesselFFTFileFormat.h>
#include <TesselCore/TCPropertyList.h>

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <cmath>
#include <functional>
#include <vector>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

/// Answers what the test sets; a call with nothing set fails with "unreadable".
class FakeReaders final : public MediaHeaderReaders
{
public:
    // The path is ignored, so the made-up paths in the tests need no file on disk. A null pointer
    // is the failure result, and the error is filled in just for that case.
    std::shared_ptr<const TesselAudioFileHeader> audioHeader(const QString &, TesselError *error) const override
    {
        if (!audio)
            TesselError::set(error, QStringLiteral("fake"), 1, QStringLiteral("unreadable"));
        return audio;
    }
    // There is no field to set for video: this reader fails on every call.
    std::optional<TesselVideoFileHeader> videoHeader(const QString &, TesselError *error) const override
    {
        TesselError::set(error, QStringLiteral("fake"), 1, QStringLiteral("unreadable"));
        return std::nullopt;
    }
    // The message set here reaches the user through the alert text, so the failure test repeats it
    // word for word after the file name.
    std::optional<TesselMIDIDecodedSequence> midiSequence(const QString &, TesselError *error) const override
    {
        if (!midi)
            TesselError::set(error, QStringLiteral("fake"), 2, QStringLiteral("not a MIDI file"));
        return midi;
    }
    std::optional<TesselMusicXMLDecodedSequence> musicXMLSequence(const QString &, TesselError *error) const override
    {
        if (!score)
            TesselError::set(error, QStringLiteral("fake"), 3, QStringLiteral("this file has no notes to import"));
        return score;
    }
    // Fails on every call, yet the FFT tests below expect their imports to succeed with these
    // readers installed. Those tests rely on real files written by writeFFTFile, not on an answer
    // from here.
    std::optional<TesselFFTFileInfo> fftInfo(const QString &, TesselError *error) const override
    {
        TesselError::set(error, QStringLiteral("fake"), 1, QStringLiteral("unreadable"));
        return std::nullopt;
    }

    // These three start empty, so a fresh FakeReaders refuses everything. The failure test depends
    // on that and sets none of them.
    std::shared_ptr<const TesselAudioFileHeader> audio;
    std::optional<TesselMIDIDecodedSequence> midi;
    std::optional<TesselMusicXMLDecodedSequence> score;
};

/// A mono 16-bit PCM WAV of `frames` frames of a quiet ramp.
QByteArray wavBytes(int frames, int rate)
{
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        // The ramp climbs from 0 to 9900 in steps of 100 and starts again every 100 frames. Frame
        // 250, for instance, gets 50 * 100 = 5000, so the value stays well inside the 16-bit range
        // however long the file is.
        const auto sample = qint16((i % 100) * 100);
        data.append(reinterpret_cast<const char *>(&sample), 2);
    }
    // WAV header fields are little-endian, so the numbers are converted explicitly instead of
    // being copied in the byte order of the host.
    const auto u32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    const auto u16 = [](quint16 v) {
        QByteArray b(2, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    // The RIFF size counts everything after its own field: 36 header bytes plus the samples. With
    // 12000 frames the data is 24000 bytes and the size is 24036. The format block then gives PCM,
    // one channel, the rate, the bytes per second (rate * 2), 2 bytes per frame and 16 bits. The
    // sizes come from the data, so the samples must be built first.
    QByteArray out = "RIFF" + u32(quint32(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1)
        + u32(quint32(rate)) + u32(quint32(rate * 2)) + u16(2) + u16(16) + "data" + u32(quint32(data.size()));
    return out + data;
}

QSet<QString> subtreeIDs(const TesselObjectPtr &object)
{
    // The set includes the object itself as well as everything below it, which is why a sequence
    // with three events counts as 4.
    return TesselDocument::idsInSubtree(*object);
}

class MediaImportersTest : public PoolTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the lines below work on the undo manager and the
        // pool it provides.
        PoolTest::SetUp();
        // As in the window: steps registered outside a group form one step per event.
        undo.setGroupsByEvent(true);
        // The pool and the test share this one object, so a test can change its fields after the
        // readers are installed and the next import sees the new answer. Making it anew for each
        // test keeps answers from leaking into the next one.
        readers = std::make_shared<FakeReaders>();
        pool().setMediaHeaderReaders(readers);
    }

    /// What a file-record import must leave alone, and what it must change.
    struct Before
    {
        // Initialised by position in markBefore, so the order of these two fields must match the
        // return statement there.
        std::size_t objects;
        int editedOutsideUndo;
    };
    Before markBefore()
    {
        // A recognisable selection and notice are planted before the import. If both were empty,
        // an importer that cleared them would go unnoticed.
        pool().setSelectedTreeNodeIDs({QStringLiteral("kept")});
        doc.notices().setFunctionNotice(QStringLiteral("earlier notice"));
        return {top().size(), doc.editedOutsideUndoCount};
    }
    // Call this after the import with the Before taken just ahead of it. It must return void
    // because it uses ASSERT_EQ, and a failure there leaves this helper without ending the calling
    // test.
    void expectRecordEnteredWithoutUndo(const Before &before, const QString &id)
    {
        ASSERT_EQ(top().size(), before.objects + 1);
        EXPECT_EQ(top().back()->uuid(), id);
        EXPECT_EQ(doc.editedOutsideUndoCount, before.editedOutsideUndo + 1);
        // No row may leave anything to undo. Since the records pile up in one document, this also
        // covers the rows that ran earlier in the same test.
        EXPECT_FALSE(undo.canUndo());
        EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>{QStringLiteral("kept")});
        EXPECT_EQ(notice(), QStringLiteral("earlier notice"));
    }

    // Writes a real FFT file of 3 frames by 4 bins and returns its path. Because the method
    // returns a value it can't use ASSERT macros, so a failed write is reported through
    // EXPECT_TRUE and the path is returned all the same.
    QString writeFFTFile(const QString &fileName, const TCValue &name, bool withPhase)
    {
        const auto fft = TesselObject::make<FFT>();
        if (!name.isNull())
            fft->setValueForKey(name, TCKey("name"));
        fft->setValueForKey(TCValue(1024LL), TCKey("fftSize"));
        // Set here so that the import test can check that the imported object no longer has this
        // key, while fftSize is kept.
        fft->setValueForKey(TCValue(2.5), TCKey("audioOffset"));
        std::vector<float> plane(3 * 4);
        // Each value encodes its position: index / 10, where index is frame * 4 + bin. Frame 2,
        // bin 3 is index 11 and holds 1.1, the last value of the plane, so reading it back also
        // shows that the frame and bin layout survived.
        for (std::size_t i = 0; i < plane.size(); ++i)
            plane[i] = float(i) / 10;
        fft->setMagnitudeData(TCByteBlock::copy(plane.data(), plane.size() * sizeof(float)));
        // Phase gets the same numbers as magnitude, so both planes can be checked against the same
        // expected value.
        if (withPhase)
            fft->setPhaseData(TCByteBlock::copy(plane.data(), plane.size() * sizeof(float)));
        fft->setBinCount(4);
        fft->setSampleRate(48000);
        const QString path = m_folder.filePath(fileName);
        TesselError error;
        EXPECT_TRUE(TesselFFTFileFormat::writeFFT(*fft, path, &error)) << error.message().toStdString();
        return path;
    }

    std::shared_ptr<FakeReaders> readers;
};

// MARK: File records

TEST_F(MediaImportersTest, FileRecordsCarryTheHeaderValuesAndEnterWithoutUndo)
{
    using Check = std::function<void(const TesselObjectPtr &)>;
    // The ends are 0.0 + 3.0 = 3.0 and 1.0 + 1.5 = 2.5. The expected duration of 3.0 therefore
    // fails an importer that takes the end of the last note in the list.
    const QList<TesselMIDIDecodedNote> notes{
        // The longest note starts first: the latest end is not the end of the last note.
        TesselMIDIDecodedNote(1, 0, 48, 90, -1, 0.0, 3.0),
        TesselMIDIDecodedNote(1, 0, 64, 90, -1, 1.0, 1.5),
    };
    struct Row
    {
        const char *label;
        std::function<void()> arrange;
        // Every importer is brought to one optional id so that the loop can treat them alike. The
        // audio importer returns a plain QString, which becomes a set optional even when empty;
        // the uuid comparison in expectRecordEnteredWithoutUndo is what catches an empty one.
        std::function<std::optional<QString>(DocumentPool &)> import;
        QString type;
        QString fileName;
        Check check;
    };
    const QList<Row> rows{
        {"audio", [&] { readers->audio = std::make_shared<TesselAudioFileHeader>(2, 24, 48000.0, 72000.0); },
            [](DocumentPool &p) { return p.importAudioFile(QStringLiteral("/music/Take 1.wav")); },
            QStringLiteral("AudioFile"), QStringLiteral("Take 1.wav"),
            [](const TesselObjectPtr &o) {
                const auto audio = std::static_pointer_cast<AudioFile>(o);
                EXPECT_EQ(audio->channelCount(), 2);
                EXPECT_EQ(audio->bitDepth(), 24);
                EXPECT_DOUBLE_EQ(audio->sampleRate(), 48000.0);
                // Duration is frames over sample rate: 72000 / 48000 = 1.5 seconds.
                EXPECT_DOUBLE_EQ(o->valueForKey(u"duration").realValue(), 1.5);
            }},
        {"MIDI", [&] { readers->midi = TesselMIDIDecodedSequence(TesselMIDIFileHeader(1, 2, 480), {}, notes, {}); },
            [](DocumentPool &p) { return p.importMIDIFile(QStringLiteral("/music/song.mid")); },
            QStringLiteral("MIDIFile"), QStringLiteral("song.mid"),
            [](const TesselObjectPtr &o) {
                const auto midi = std::static_pointer_cast<MIDIFile>(o);
                EXPECT_EQ(midi->midiFormat(), 1);
                EXPECT_EQ(midi->trackCount(), 2);
                EXPECT_EQ(midi->division(), 480);
                EXPECT_DOUBLE_EQ(o->valueForKey(u"duration").realValue(), 3.0);
            }},
        {"MIDI without notes",
            [&] { readers->midi = TesselMIDIDecodedSequence(TesselMIDIFileHeader(0, 1, 96), {}, {}, {}); },
            [](DocumentPool &p) { return p.importMIDIFile(QStringLiteral("/music/empty.mid")); },
            QStringLiteral("MIDIFile"), QStringLiteral("empty.mid"),
            [](const TesselObjectPtr &o) {
                const auto midi = std::static_pointer_cast<MIDIFile>(o);
                EXPECT_EQ(midi->midiFormat(), 0);
                EXPECT_EQ(midi->trackCount(), 1);
                EXPECT_EQ(midi->division(), 96);
                // With no notes there is no latest end to take, and the duration must come out as
                // 0 while the record is still made. MusicXML differs: there a score without notes
                // is a failure.
                EXPECT_DOUBLE_EQ(o->valueForKey(u"duration").realValue(), 0.0);
            }},
        {"MusicXML",
            [&] {
                TesselMusicXMLDecodedSequence score;
                // The notes below use parts 0 and 2 alone, so a count of 3 has to come from this
                // field and not from the parts that happen to have notes.
                score.partCount = 3;
                // The ends are 0.0 + 4.0 = 4.0 and 2.0 + 1.0 = 3.0, so again the longest note and
                // not the last one decides the duration.
                score.notes = {{0, {}, 1, 60, 0.0, 4.0, {}}, {2, {}, 1, 64, 2.0, 1.0, {}}};
                readers->score = score;
            },
            [](DocumentPool &p) { return p.importMusicXMLFile(QStringLiteral("/music/score.musicxml")); },
            QStringLiteral("MusicXMLFile"), QStringLiteral("score.musicxml"),
            [](const TesselObjectPtr &o) {
                EXPECT_EQ(std::static_pointer_cast<MusicXMLFile>(o)->partCount(), 3);
                EXPECT_DOUBLE_EQ(o->valueForKey(u"duration").realValue(), 4.0);
            }},
        // Text records do not read the file: a missing one is recorded all the same.
        {"text, missing file", [] {},
            [](DocumentPool &p) { return p.importTextFile(QStringLiteral("/nowhere/notes.txt")); },
            QStringLiteral("TextFile"), QStringLiteral("notes.txt"), [](const TesselObjectPtr &) {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        row.arrange();
        // Taken anew for each row, because records from earlier rows stay in the list. The fifth
        // row starts with 4 objects and must end with 5.
        const Before before = markBefore();
        QStringList steps;
        // The probe is called by name for each refresh step during the import. Together with the
        // check after the import it fixes the order: insert the record, run the refreshes, then
        // count the edit.
        pool().refreshProbe = [&](const char *step) {
            // The record is already in place when the refreshes run, and not yet marked edited.
            EXPECT_EQ(top().size(), before.objects + 1) << step;
            EXPECT_EQ(doc.editedOutsideUndoCount, before.editedOutsideUndo) << step;
            steps.append(QString::fromLatin1(step));
        };
        const std::optional<QString> id = row.import(pool());
        // The probe holds references to before and steps, which end with this pass of the loop, so
        // it must be removed before they go.
        pool().refreshProbe = nullptr;
        ASSERT_TRUE(id);
        expectRecordEnteredWithoutUndo(before, *id);
        // The list is compared as a whole, so a missing, repeated or reordered refresh fails the
        // test.
        EXPECT_EQ(steps,
            (QStringList{
                "dropCaches", "poolTreeRevision", "structureRevision", "readinessEditEpoch", "playbackPreparation"}));
        const TesselObjectPtr record = top().back();
        EXPECT_EQ(record->type(), row.type);
        EXPECT_EQ(nameOf(record), row.fileName);
        // Compares just the part after the last slash, so the test doesn't depend on how the
        // folder is stored.
        EXPECT_EQ(std::static_pointer_cast<DataFile>(record)->filePath().section(u'/', -1), row.fileName);
        row.check(record);
    }
}

TEST_F(MediaImportersTest, TheSameAudioFileTwiceGivesTwoRecords)
{
    readers->audio = std::make_shared<TesselAudioFileHeader>(1, 16, 44100.0, 44100.0);
    const QString first = pool().importAudioFile(QStringLiteral("/music/a.wav"));
    const QString second = pool().importAudioFile(QStringLiteral("/music/a.wav"));
    EXPECT_NE(first, second);
    ASSERT_EQ(top().size(), 2);
    // The second record keeps the plain file name; no suffix is added to tell the two apart. The
    // uuid is what distinguishes them.
    EXPECT_EQ(nameOf(top()[0]), nameOf(top()[1]));
}

// MARK: Failures

TEST_F(MediaImportersTest, EveryFailureIsReportedWhereItBelongsAndLeavesNoObject)
{
    // These two need real files with unusable content, because the sequence and FFT imports are
    // given a path to read and not an answer from the fake readers.
    const QString badSequence = m_folder.write(QStringLiteral("bad.tesselseq"), "not a property list");
    const QString badFFT = m_folder.write(QStringLiteral("bad.tesselfft"), "TFFTFIL");
    struct Row
    {
        const char *label;
        std::function<std::optional<QString>(DocumentPool &)> import;
        // The two kinds of failure report in different places. Record imports set an error message
        // and leave the notice unset; sequence and FFT files do the reverse.
        std::optional<QString> errorMessage;
        /// Empty: the notice is whatever the reader said, as long as it names the file.
        std::optional<QString> notice;
        QString noticeMentions;
    };
    const QList<Row> rows{
        // An unreadable header makes no record at duration 0: the alert names the file and the fault.
        {"audio",
            [](DocumentPool &p) {
                const QString id = p.importAudioFile(QStringLiteral("/music/broken.wav"));
                // This importer signals failure with an empty string, which is turned into nullopt
                // so that one check in the loop fits every row.
                return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
            },
            QStringLiteral("Couldn't import \"broken.wav\" \u2014 unreadable."), std::nullopt, {}},
        {"MIDI", [](DocumentPool &p) { return p.importMIDIFile(QStringLiteral("/music/song.mid")); },
            QStringLiteral("Couldn't import \"song.mid\" \u2014 not a MIDI file."), std::nullopt, {}},
        {"MusicXML", [](DocumentPool &p) { return p.importMusicXMLFile(QStringLiteral("/music/Score.xml")); },
            QStringLiteral("Couldn't import \"Score.xml\" \u2014 this file has no notes to import."), std::nullopt, {}},
        {"sequence file refused", [&](DocumentPool &p) { return p.importSequenceFile(badSequence); }, std::nullopt,
            QString(), QStringLiteral("bad.tesselseq")},
        {"FFT file unreadable", [&](DocumentPool &p) { return p.importFFTFile(badFFT); }, std::nullopt, QString(),
            QStringLiteral("bad.tesselfft")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // Both messages are cleared for each row, or text left by the row before could satisfy
        // this one or be mistaken for its result.
        doc.notices().setFunctionNotice(std::nullopt);
        doc.notices().setErrorMessage(std::nullopt);
        const int edited = doc.editedOutsideUndoCount;
        EXPECT_EQ(row.import(pool()), std::nullopt);
        EXPECT_TRUE(top().empty());
        EXPECT_FALSE(undo.canUndo());
        EXPECT_EQ(doc.editedOutsideUndoCount, edited);
        EXPECT_EQ(doc.notices().errorMessage(), row.errorMessage);
        // The notice has two cases here: nullopt means none may appear, and an empty string means
        // one must appear and contain the file name, whatever else it says.
        if (row.notice && row.notice->isEmpty()) {
            ASSERT_TRUE(notice());
            EXPECT_TRUE(notice()->contains(row.noticeMentions)) << notice()->toStdString();
        } else {
            EXPECT_EQ(notice(), row.notice);
        }
    }
}

// MARK: Data files

TEST_F(MediaImportersTest, DataFilesAreOneUndoStepWithOneNotice)
{
    struct Row
    {
        QStringList paths;
        QString notice;
    };
    const QList<Row> rows{
        {{QStringLiteral("/data/table.bin")}, QStringLiteral("Added \"table.bin\".")},
        {{QStringLiteral("/data/a.bin"), QStringLiteral("/data/b.bin"), QStringLiteral("/nowhere/c.bin")},
            QStringLiteral("Added 3 data files.")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.notice.toStdString());
        doc.notices().setFunctionNotice(std::nullopt);
        const QStringList ids = pool().importDataFiles(row.paths);
        ASSERT_EQ(ids.size(), row.paths.size());
        // The comparison with the row's own count works because each pass undoes its import,
        // leaving the list empty for the next one.
        ASSERT_EQ(qsizetype(top().size()), row.paths.size());
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // The returned ids, the objects in the list and the given paths must all be in the
            // same order.
            EXPECT_EQ(top()[std::size_t(i)]->uuid(), ids[i]);
            EXPECT_EQ(top()[std::size_t(i)]->type(), QStringLiteral("DataFile"));
            EXPECT_EQ(std::static_pointer_cast<DataFile>(top()[std::size_t(i)])->filePath(), row.paths[i]);
        }
        // The new objects replace the selection. It is compared as a set, so order plays no part
        // here.
        EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>(ids.begin(), ids.end()));
        EXPECT_EQ(notice(), row.notice);
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Add Data File"));
        // A single undo must take away all three files of the second row. One step per file would
        // leave two behind, and the checks that follow would fail.
        ASSERT_TRUE(undo.undo());
        EXPECT_TRUE(top().empty());
        EXPECT_FALSE(undo.canUndo());
    }
}

TEST_F(MediaImportersTest, NoDataFilesChangeNothing)
{
    doc.notices().setFunctionNotice(std::nullopt);
    // An empty list must return before any notice is set or undo step registered; otherwise the
    // user would get an undo entry that does nothing.
    EXPECT_TRUE(pool().importDataFiles({}).isEmpty());
    EXPECT_TRUE(top().empty());
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(notice(), std::nullopt);
}

// MARK: Sequence files

TEST_F(MediaImportersTest, ASequenceFileImportedTwiceGivesIndependentCopies)
{
    TesselObjectPtr sequence = TesselObject::make();
    sequence->setValueForKey(TCValue("Phrase"), TCKey("name"));
    // Three events start at 0.0, 0.5 and 1.0, each 0.25 long. With the sequence itself that makes
    // the 4 ids expected in each imported copy.
    for (int i = 0; i < 3; ++i) {
        TesselObjectPtr event = TesselObject::make();
        event->setValueForKey(TCValue(i * 0.5), TCKey("start"));
        event->setValueForKey(TCValue(0.25), TCKey("duration"));
        sequence->addSubObject(event, false);
    }
    const QString path = m_folder.write(
        QStringLiteral("Phrase.tesselseq"), TCPropertyList::writeXML(TCValue(sequence->xmlDictionary())));

    std::vector<TesselObjectPtr> imported;
    for (int i = 0; i < 2; ++i) {
        doc.notices().setFunctionNotice(std::nullopt);
        const std::optional<QString> id = pool().importSequenceFile(path);
        ASSERT_TRUE(id);
        EXPECT_EQ(notice(), QStringLiteral("Added \"Phrase\"."));
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Add Sequence File"));
        EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>{*id});
        // The objects are kept here so that their ids can be compared after both imports are done.
        imported.push_back(top().back());
        EXPECT_EQ(imported.back()->uuid(), *id);
        EXPECT_EQ(imported.back()->subObjects().size(), 3u);
    }
    const QSet<QString> first = subtreeIDs(imported[0]);
    const QSet<QString> second = subtreeIDs(imported[1]);
    EXPECT_EQ(first.size(), 4);
    EXPECT_EQ(second.size(), 4);
    // Ids must be made anew for the sequence and its events at every import. Had the copies taken
    // over ids from the file, the two sets would overlap with each other and with the original
    // checked next.
    EXPECT_FALSE(first.intersects(second));
    EXPECT_FALSE(first.intersects(subtreeIDs(sequence)));
}

TEST_F(MediaImportersTest, ASequenceWithoutANameIsNamedAfterItsFile)
{
    TesselObjectPtr sequence = TesselObject::make();
    // The name is a number and not text, so it doesn't count as a name and the file name is used
    // instead.
    sequence->setValueForKey(TCValue(7LL), TCKey("name"));
    const QString path = m_folder.write(
        QStringLiteral("Loop.take.tesselseq"), TCPropertyList::writeXML(TCValue(sequence->xmlDictionary())));
    ASSERT_TRUE(pool().importSequenceFile(path));
    // Only the last extension is removed: "Loop.take.tesselseq" gives "Loop.take", not "Loop".
    EXPECT_EQ(notice(), QStringLiteral("Added \"Loop.take\"."));
}

// MARK: FFT files

TEST_F(MediaImportersTest, FFTFilesAreAnnouncedWithOrWithoutPhase)
{
    struct Row
    {
        const char *label;
        TCValue name;
        bool withPhase;
        QString fileName;
        QString notice;
        QString actionName;
    };
    const QList<Row> rows{
        {"with phase", TCValue("Spectrum"), true, QStringLiteral("a.tesselfft"),
            QStringLiteral("Added \"Spectrum\" (3 frames \u00d7 4 bins)."), QStringLiteral("Spectrum")},
        {"without phase", TCValue("Dry"), false, QStringLiteral("b.tesselfft"),
            QStringLiteral("Added \"Dry\" \u2014 it carries no phase, so it can be looked at and edited but not "
                           "played."),
            QStringLiteral("Dry")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        const QString path = writeFFTFile(row.fileName, row.name, row.withPhase);
        doc.notices().setFunctionNotice(std::nullopt);
        const std::optional<QString> id = pool().importFFTFile(path);
        ASSERT_TRUE(id);
        EXPECT_EQ(notice(), row.notice);
        // The undo step is named after the FFT itself, unlike data and sequence files, which use a
        // fixed action name.
        EXPECT_EQ(undo.undoActionName(), row.actionName);
        const auto fft = std::dynamic_pointer_cast<FFT>(top().back());
        ASSERT_TRUE(fft);
        EXPECT_EQ(fft->uuid(), *id);
        EXPECT_TRUE(fft->isEdited());
        EXPECT_EQ(fft->binCount(), 4u);
        // The frame count follows from the plane size: 12 values over 4 bins are 3 frames.
        EXPECT_EQ(fft->frameCount(), 3u);
        EXPECT_DOUBLE_EQ(fft->sampleRate(), 48000.0);
        EXPECT_EQ(fft->valueForKey(u"fftSize").integerValue(), 1024);
        EXPECT_FALSE(fft->hasValueForKey(u"audioOffset"));
        EXPECT_FLOAT_EQ(fft->magnitudeAtFrame(2, 3), 1.1f);
        // The planes belong to the document, not to the user's file, which may be rewritten.
        EXPECT_FALSE(fft->magnitudeData().isFileBacked());
        EXPECT_FALSE(fft->phaseData().isFileBacked());
        // A second import of the same file is a second FFT of its own.
        const std::optional<QString> again = pool().importFFTFile(path);
        ASSERT_TRUE(again);
        EXPECT_NE(*again, *id);
    }
}

TEST_F(MediaImportersTest, ImportedFFTPlanesSurviveTheFileBeingTruncated)
{
    const QString path = writeFFTFile(QStringLiteral("c.tesselfft"), TCValue("Kept"), true);
    ASSERT_TRUE(pool().importFFTFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Cutting the file to zero bytes takes away everything a plane still reading from it would
    // need. The two values below can be right only if the import took its own copy of both planes.
    ASSERT_TRUE(file.resize(0));
    file.close();
    const auto fft = std::static_pointer_cast<FFT>(top().back());
    EXPECT_FLOAT_EQ(fft->magnitudeAtFrame(2, 3), 1.1f);
    EXPECT_FLOAT_EQ(fft->phaseAtFrame(2, 3), 1.1f);
}

// MARK: Ready to play

class ReadyToPlayTest : public MediaImportersTest
{
protected:
    void SetUp() override
    {
        // The base fixture installs the fake readers, so it must run before the real ones are set;
        // the other way round the fakes would win.
        MediaImportersTest::SetUp();
        // The stand-in envelope decodes the file itself, so the record's header comes from the
        // real reader too.
        pool().setMediaHeaderReaders(MediaHeaderReaders::makeLibraryReaders());
        // 12000 frames at 8000 per second last 1.5 seconds, the duration expected of the record,
        // the event and the sequence.
        wav = m_folder.write(QStringLiteral("Take.wav"), wavBytes(12000, 8000));
    }
    // Takes a strip id, not a name. A failed import and an id with no strip both give nullptr, so
    // one ASSERT_NE in the test covers both.
    const Strip *stripNamed(const std::optional<QString> &id) { return id ? doc.strips().strip(*id) : nullptr; }
    TesselObjectPtr byName(const QString &name)
    {
        for (const TesselObjectPtr &object : top())
            if (nameOf(object) == name)
                return object;
        return nullptr;
    }

    QString wav;
};

TEST_F(ReadyToPlayTest, MakesAStripThatPlaysTheFile)
{
    for (const bool linkStart : {true, false}) {
        SCOPED_TRACE(linkStart ? "start link on" : "start link off");
        // Lives for one pass of the loop. Each pass expects exactly one run further down, so the
        // runs must not add up across registrations.
        AnalysisStandIns::Registration registration(AnalysisStandIns::Behaviour::analyse, true, false);
        doc.settings().autoLinkAudioFileStartToPosition = linkStart;
        // The list is emptied directly and not through the pool, so the object index has to be
        // reset by hand to match it.
        top().clear();
        doc.resetObjectIndex();
        // Must be read before the import, which uses up two numbers. If this gives 5, the sequence
        // is named tessel5 and the event inside it tessel6.
        const std::optional<qint64> number = pool().nextTesselNumber();
        ASSERT_TRUE(number);

        const std::optional<QString> stripID = pool().importAudioFileReadyToPlay(wav);
        const Strip *strip = stripNamed(stripID);
        ASSERT_NE(strip, nullptr);

        ASSERT_EQ(top().size(), 3u);
        const auto audio = std::dynamic_pointer_cast<AudioFile>(top()[0]);
        const auto envelope = std::dynamic_pointer_cast<Envelope>(top()[1]);
        const TesselObjectPtr sequence = top()[2];
        ASSERT_TRUE(audio && envelope);
        EXPECT_EQ(nameOf(audio), QStringLiteral("Take.wav"));
        EXPECT_DOUBLE_EQ(audio->valueForKey(u"duration").realValue(), 1.5);
        EXPECT_EQ(nameOf(sequence), QStringLiteral("tessel") + QString::number(*number));
        EXPECT_EQ(sequence->valueForKey(u"audioFile").text(), QStringLiteral("Take.wav"));
        ASSERT_EQ(sequence->subObjects().size(), 1u);
        const TesselObjectPtr event = sequence->subObjects().front();
        EXPECT_EQ(nameOf(event), QStringLiteral("tessel") + QString::number(*number + 1));
        EXPECT_DOUBLE_EQ(event->valueForKey(u"start").realValue(), 0.0);
        EXPECT_DOUBLE_EQ(event->valueForKey(u"duration").realValue(), 1.5);
        EXPECT_DOUBLE_EQ(sequence->valueForKey(u"duration").realValue(), 1.5);
        EXPECT_EQ(ParameterLinkWriting::hasParameterLink(*sequence, QStringLiteral("audioStart")), linkStart);
        // The event joins the linked sequence and inherits its self link.
        EXPECT_EQ(ParameterLinkWriting::hasParameterLink(*event, QStringLiteral("audioStart")), linkStart);
        if (!linkStart) {
            // With the link off the start position is a plain stored value, and it must be 0 so
            // that the file plays from its beginning.
            EXPECT_DOUBLE_EQ(sequence->valueForKey(u"audioStart").realValue(), 0.0);
        }

        ASSERT_EQ(strip->layers.size(), 2);
        // Layer order differs from pool order: the envelope is made before the sequence, but the
        // sequence is the first layer and also the active one.
        EXPECT_EQ(strip->layers[0].objectID, sequence->uuid());
        EXPECT_EQ(strip->layers[1].objectID, envelope->uuid());
        EXPECT_EQ(strip->layers[1].containerType, QStringLiteral("Envelope"));
        EXPECT_EQ(strip->playerKind, QStringLiteral("audioFile"));
        EXPECT_EQ(doc.strips().activeStripID(), stripID);
        EXPECT_EQ(strip->activeLayerID, strip->layers[0].id);
        ASSERT_EQ(AnalysisStandIns::runs().size(), 1);
        EXPECT_TRUE(AnalysisStandIns::runs().front().onMainThread);
        // Run in the foreground, the function gets the record itself. The background test below
        // expects a copy instead.
        EXPECT_EQ(AnalysisStandIns::runs().front().source, audio);
    }
}

TEST_F(ReadyToPlayTest, InTheBackgroundTheEnvelopeIsMadeOnAWorkerAndTheRestFollowsWhileTheRecordStays)
{
    AnalysisStandIns::Registration registration(AnalysisStandIns::Behaviour::analyse, true, false);
    // Two levels are needed: the outer one tells whether the callback has run, the inner one is
    // its result. A callback that reports nullopt thus still ends the wait.
    std::optional<std::optional<QString>> done;
    pool().importAudioFileReadyToPlayInBackground(wav, [&](std::optional<QString> stripID) { done = stripID; });
    // The record must be there before any waiting is done, which shows that only the envelope and
    // what depends on it are deferred.
    ASSERT_EQ(top().size(), 1u) << "the record comes in at once";
    ASSERT_TRUE(TesselTest::waitUntil([&] { return done.has_value(); }));
    const Strip *strip = stripNamed(*done);
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(top().size(), 3u);
    const auto envelope = std::dynamic_pointer_cast<Envelope>(top()[1]);
    ASSERT_TRUE(envelope);
    ASSERT_EQ(strip->layers.size(), 2);
    EXPECT_EQ(strip->layers[0].objectID, top()[2]->uuid());
    EXPECT_EQ(strip->layers[1].objectID, envelope->uuid());
    EXPECT_EQ(strip->playerKind, QStringLiteral("audioFile"));
    ASSERT_EQ(AnalysisStandIns::runs().size(), 1);
    EXPECT_FALSE(AnalysisStandIns::runs().front().onMainThread);
    EXPECT_EQ(AnalysisStandIns::runs().front().sourceName, QStringLiteral("Take.wav"));
    EXPECT_NE(AnalysisStandIns::runs().front().source, top()[0]) << "a copy of the record, not the record";

    // The record deleted before the envelope came: nothing more is made.
    top().clear();
    doc.resetObjectIndex();
    // Counted again here because the strip from the first half is still in the document, even
    // though its objects were cleared.
    const qsizetype strips = doc.strips().strips().size();
    // Without this the wait below would end at once on the result of the first import.
    done.reset();
    pool().importAudioFileReadyToPlayInBackground(wav, [&](std::optional<QString> stripID) { done = stripID; });
    // Runs directly after the import call, before the test starts waiting, so the record is gone
    // by the time the remaining steps would look for it.
    top().clear();
    doc.resetObjectIndex();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return done.has_value(); }));
    EXPECT_EQ(*done, std::nullopt);
    EXPECT_TRUE(top().empty());
    EXPECT_EQ(doc.strips().strips().size(), strips);
}

TEST_F(ReadyToPlayTest, TheBuiltInEnvelopeFunctionBuildsTheEnvelopeLayer)
{
    TesselFunctionRegistry::unregisterAll();
    TesselPlugins::registerAll();
    const std::optional<QString> stripID = pool().importAudioFileReadyToPlay(wav);
    // Comes before the assertions on purpose of order: a failed ASSERT leaves the test at once,
    // and the functions would then stay registered for later tests.
    TesselFunctionRegistry::unregisterAll();
    ASSERT_TRUE(stripID) << notice().value_or(QString()).toStdString();
    const Strip *strip = doc.strips().strip(*stripID);
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->layers.size(), 2);
    // The envelope is found through the layer's object id, which also checks that the id leads to
    // an object in the document's index.
    const auto envelope = std::dynamic_pointer_cast<Envelope>(doc.objectIndex().value(*strip->layers[1].objectID));
    ASSERT_TRUE(envelope);
    EXPECT_GT(envelope->sampleCount(), 0u);
}

TEST_F(ReadyToPlayTest, OneUndoRemovesTheStripAndKeepsThePoolObjects)
{
    AnalysisStandIns::Registration registration;
    const qsizetype stripsBefore = doc.strips().strips().size();
    const std::optional<QString> stripID = pool().importAudioFileReadyToPlay(wav);
    ASSERT_TRUE(stripID);
    ASSERT_EQ(top().size(), 3u);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(doc.strips().strips().size(), stripsBefore);
    EXPECT_EQ(doc.strips().strip(*stripID), nullptr);
    // The audio record, envelope and sequence all stay after the undo. Making them is not part of
    // the step, and nothing further is left to undo.
    EXPECT_EQ(top().size(), 3u);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(ReadyToPlayTest, WithoutAnEnvelopeOnlyTheRecordStays)
{
    struct Row
    {
        const char *label;
        bool registered;
        AnalysisStandIns::Behaviour behaviour;
        // With no function registered the import ends quietly, with no notice. Once a function has
        // run and given no envelope, the notice must say why.
        std::optional<QString> notice;
    };
    const QList<Row> rows{
        {"no function", false, AnalysisStandIns::Behaviour::analyse, std::nullopt},
        {"reported error", true, AnalysisStandIns::Behaviour::fail,
            QStringLiteral("\"Take.wav\" imported, but couldn't build the rest (Audio2Envelope: failed).")},
        {"no output", true, AnalysisStandIns::Behaviour::nothing,
            QStringLiteral("\"Take.wav\" imported, but couldn't build the rest (Audio2Envelope: no output produced).")},
        {"wrong kind", true, AnalysisStandIns::Behaviour::wrongKind,
            QStringLiteral("\"Take.wav\" imported, but couldn't build the rest (Audio2Envelope: no output produced).")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        AnalysisStandIns::Registration registration(row.behaviour, row.registered, false);
        top().clear();
        doc.resetObjectIndex();
        doc.notices().setFunctionNotice(std::nullopt);
        const qsizetype strips = doc.strips().strips().size();
        // The result is nullopt although the record was made: the return value stands for the
        // strip, and the record is checked separately below.
        EXPECT_EQ(pool().importAudioFileReadyToPlay(wav), std::nullopt);
        EXPECT_EQ(notice(), row.notice);
        ASSERT_EQ(top().size(), 1u);
        // The single object left is the audio record, so a failed envelope must leave neither a
        // sequence nor a strip half built.
        EXPECT_EQ(top()[0]->type(), QStringLiteral("AudioFile"));
        EXPECT_EQ(doc.strips().strips().size(), strips);
        EXPECT_FALSE(undo.canUndo());
    }
}

} // namespace
