/*
 * Runs whole batches through a document's function runner and checks what they leave behind: the
 * outcome, the notices for the user, the undo stack and the files on disk. The fixture fills a
 * document with three objects whose names collide and one audio file that WriteTone does not take.
 * A test selects objects in the pool first and then calls run, which binds the input "source" to
 * that selection and waits for the future. Exported files and the saved document are read back by
 * Python, so the app's own readers can't hide a mistake of its writers. The last test covers the
 * message and choice helpers without a document.
 */
#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/TCUndoManager.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Interchange/ExportMIDIFile.h>
#include <TesselPlugins/SequenceFiles/ExportSubObjects.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

/// Asks for a "wav" file, writes it unless told not to, and gives back its input.
class WriteTone : public Function
{
    TESSEL_FUNCTION(WriteTone)

public:
    void perform() override
    {
        const std::shared_ptr<TesselFunctionContext> context = this->context();
        // In a batch the answer is a path in the batch's folder, named after the current object.
        // No value or an empty path means there is nowhere to write.
        const std::optional<QString> path = context->requestOutputFileOfType(QStringLiteral("wav"));
        if (path && !path->isEmpty() && writes) {
            QFile file(*path);
            if (file.open(QIODevice::WriteOnly))
                file.write("RIFF");
        }
        // Set whether or not a file was written, so each item that runs yields a result for the
        // document.
        setOutputToInputForPurpose(QStringLiteral("source"));
    }
    // Static because the runner makes the function objects itself and a test can't reach them.
    // SetUp sets it back to true, so a test that turns it off does not affect the next one.
    static inline bool writes = true;
};

class BatchRunTest : public DocumentTesting::DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // The registry is shared by the whole process, which is why TearDown empties it again,
        // including exporters that a single test has added.
        TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<WriteTone>());
        WriteTone::writes = true;
        doc->undoManager = &undo;
        // Two equal names and one that differs only in letter case: together they force the
        // numbers in "tone", "tone 2" and "Tone 3".
        for (const auto &[id, name] : {std::pair{"S1", "tone"}, {"S2", "tone"}, {"S3", "Tone"}})
            doc->model().objects().push_back(
                DocumentTesting::makeObject(QString::fromLatin1(id), QString::fromLatin1(name)));
        // The odd one out: an AudioFile, which WriteTone skips when it is part of the selection.
        TesselObjectPtr audio = TesselObject::make<AudioFile>();
        audio->adoptIdentity(QStringLiteral("A1"));
        audio->setValueForKey(TCValue(QStringLiteral("take.wav")), TCKey("name"));
        doc->model().objects().push_back(audio);
        // The objects went straight into the model's list, so the index by id is rebuilt here;
        // fill looks the sequences up through it.
        doc->resetObjectIndex();
    }
    void TearDown() override
    {
        undo.removeAllActions();
        TesselFunctionRegistry::unregisterAll();
        DocumentTest::TearDown();
    }
    BatchOutcome run(const std::function<std::optional<QString>()> &ask, const QString &function = "WriteTone")
    {
        QFuture<BatchOutcome> batch = doc->functions().runBatch(
            BatchTarget::function(function), {}, {{QStringLiteral("source"), BatchInputChoice::poolSelection()}}, ask);
        // An expectation and not an assertion, since a function that returns a value can't use
        // gtest's ASSERT macros. After a time-out the helper goes on to the next line.
        EXPECT_TRUE(TesselTest::waitUntil([&] { return batch.isFinished(); }));
        // A future can finish without a result, and asking it for one would then be invalid; the
        // caller gets an empty outcome instead.
        return batch.resultCount() ? batch.result() : BatchOutcome{};
    }

    /// Gives each of S1, S2 and S3 the named events, each a second long, one after the other.
    void fill(const std::vector<std::pair<const char *, std::vector<std::pair<const char *, double>>>> &events)
    {
        for (const auto &[id, children] : events) {
            const TesselObjectPtr sequence = doc->objectIndex().value(QString::fromLatin1(id));
            // An assertion ends only this helper, not the test that called it.
            ASSERT_TRUE(sequence);
            // Starts over for each sequence: the two events of S1 start at 0 and 1, the single
            // event of S2 at 0 again.
            double start = 0;
            for (const auto &[name, pitch] : children) {
                TesselObjectPtr event = TesselObject::make();
                event->setValueForKey(TCValue(QString::fromLatin1(name)), TCKey("name"));
                event->setValueForKey(TCValue(start), TCKey("start"));
                event->setValueForKey(TCValue(1.0), TCKey("duration"));
                event->setValueForKey(TCValue(pitch), TCKey("pitch"));
                sequence->addSubObject(event, false);
                start += 1;
            }
            sequence->update();
        }
        // The new events are not in the index built by SetUp.
        doc->resetObjectIndex();
    }
    // Gives back the script's output line by line, without empty lines. A failed assert in a
    // script ends it with an error, which is reported here together with its output.
    QStringList python(const char *script, const QStringList &arguments)
    {
        const TesselTest::ProgramResult peer = TesselTest::runPython(QString::fromUtf8(script), arguments);
        EXPECT_TRUE(peer.succeeded()) << peer.describe();
        return QString::fromUtf8(peer.standardOutput).split(u'\n', Qt::SkipEmptyParts);
    }

    // Declared before doc because members are destroyed in reverse order: the document holds a
    // pointer to this manager and has to go first.
    TCUndoManager undo;
    std::unique_ptr<TesselDocument> doc = std::make_unique<TesselDocument>();
    TesselTest::TemporaryFolder out;
};

TEST_F(BatchRunTest, ABatchExportsIntoOneFolderAndTakesItsResultsInAsOneStep)
{
    const QSet<QString> selected{"S1", "S2", "S3", "A1"};
    doc->pool().setSelectedTreeNodeIDs(selected);
    int asked = 0;
    const BatchOutcome outcome = run([&] {
        ++asked;
        return std::optional<QString>(out.path());
    });
    EXPECT_EQ(asked, 1);
    // The selection is a set without an order, so the batch's order comes from the document: S1,
    // S2, S3.
    EXPECT_EQ(outcome.ran, (QStringList{"tone", "tone", "Tone"}));
    EXPECT_EQ(outcome.skipped, QStringList{"take.wav"});
    QStringList files = QDir(out.path()).entryList(QDir::Files);
    // Sorted by character code, so the capital T comes first, and "tone 2.wav" precedes "tone.wav"
    // because a space sorts before a full stop.
    files.sort();
    EXPECT_EQ(files, (QStringList{"Tone 3.wav", "tone 2.wav", "tone.wav"}));
    // The skipped object turns the summary into an error message; a batch in which everything ran
    // reports through functionNotice.
    EXPECT_EQ(doc->notices().errorMessage(),
        QStringLiteral("WriteTone ran on 3 of 4 selected objects.\nIt wrote 3 files to ") + out.path()
            + QStringLiteral(".\nSkipped, of a type it does not take: take.wav."));
    // The four objects of the fixture and one result for each of the three that ran.
    EXPECT_EQ(doc->model().objects().size(), 7u);

    DocumentTesting::spin(20);
    EXPECT_EQ(undo.undoActionName(), u"Batch WriteTone");
    // A single undo has to remove all three results; a step per item would leave two of them
    // behind.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(doc->model().objects().size(), 4u) << "the results go";
    EXPECT_EQ(doc->pool().selectedTreeNodeIDs(), selected) << "and the selection comes back";
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(doc->model().objects().size(), 7u);
}

// The batch hands the built-in exporters their names in the chosen folder; what they write there is
// read back by Python's own readers.
TEST_F(BatchRunTest, TheBuiltInExportersWriteWhatPythonReads)
{
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<ExportMIDIFile>());
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<ExportSubObjects>());
    // Different numbers of events per sequence, so a file that got the wrong sequence's content
    // would show up.
    fill({{"S1", {{"c", 60}, {"e", 64}}}, {"S2", {{"g", 67}}}, {"S3", {{"a", 69}, {"b", 71}, {"c", 72}}}});
    doc->pool().setSelectedTreeNodeIDs({"S1", "S2", "S3"});

    TesselTest::TemporaryFolder midi;
    run([&] { return std::optional<QString>(midi.path()); }, QStringLiteral("ExportMIDIFile"));
    EXPECT_EQ(doc->notices().functionNotice(), QStringLiteral("ExportMIDIFile wrote 3 files to ") + midi.path() + u'.');
    // Iterating over a mido file gives the time since the previous message in seconds, so the sum
    // is the current position. A note_on with velocity 0 ends a note, as MIDI allows. Each line
    // holds file, pitch, start and length: "tone.mid 64 1.000 1.000" is the second event of S1.
    const char *const notes = R"(
import sys, mido
for path in sys.argv[1:]:
    f = mido.MidiFile(path)
    seconds = 0.0
    opened = {}
    for m in f:
        seconds += m.time
        if m.type == 'note_on' and m.velocity > 0:
            opened[m.note] = seconds
        elif m.type in ('note_on', 'note_off') and m.note in opened:
            print('%s %d %.3f %.3f' % (path.split('/')[-1], m.note, opened[m.note], seconds - opened.pop(m.note)))
)";
    EXPECT_EQ(python(notes, {midi.filePath("tone.mid"), midi.filePath("tone 2.mid"), midi.filePath("Tone 3.mid")}),
        (QStringList{"tone.mid 60 0.000 1.000", "tone.mid 64 1.000 1.000", "tone 2.mid 67 0.000 1.000",
            "Tone 3.mid 69 0.000 1.000", "Tone 3.mid 71 1.000 1.000", "Tone 3.mid 72 2.000 1.000"}));

    TesselTest::TemporaryFolder files;
    // This exporter asks for a directory per item, so the collisions are now settled between
    // folder names, and the notice counts folders.
    run([&] { return std::optional<QString>(files.path()); }, QStringLiteral("ExportSubObjects"));
    EXPECT_EQ(
        doc->notices().functionNotice(), QStringLiteral("ExportSubObjects wrote 3 folders to ") + files.path() + u'.');
    const char *const sequences = R"(
import os, plistlib, sys
root = sys.argv[1]
for folder in sorted(os.listdir(root)):
    for name in sorted(os.listdir(os.path.join(root, folder))):
        with open(os.path.join(root, folder, name), 'rb') as f:
            event = plistlib.load(f)
        print('%s/%s %s %s' % (folder, name, event['name'], event['pitch']))
)";
    // Python also sorts by character code, hence "Tone 3" before "tone" and "tone 2". The file
    // names carry the event's position, counted from 1, and its name.
    EXPECT_EQ(python(sequences, {files.path()}),
        (QStringList{"Tone 3/1_a.xml a 69.0", "Tone 3/2_b.xml b 71.0", "Tone 3/3_c.xml c 72.0", "tone/1_c.xml c 60.0",
            "tone/2_e.xml e 64.0", "tone 2/1_g.xml g 67.0"}));
}

// The document saved after a batch, read by Python's plistlib: the results carry no stamp and
// every id is there once.
TEST_F(BatchRunTest, TheSavedDocumentAfterABatchReadsInPython)
{
    doc->pool().setSelectedTreeNodeIDs({"S1", "S2", "S3"});
    run([&] { return std::optional<QString>(out.path()); });
    ASSERT_EQ(doc->model().objects().size(), 7u);
    TesselTest::TemporaryFolder saved;
    const std::optional<QByteArray> bytes = doc->snapshot(std::nullopt);
    ASSERT_TRUE(bytes);
    // The walk goes through all levels, so a copied child that kept its source's id would be
    // caught as a duplicate as well.
    const char *const script = R"(
import plistlib, sys
objects = plistlib.load(open(sys.argv[1], 'rb'))['objects']
ids = []
def walk(o):
    assert '_sourceID' not in o, o
    ids.append(o['id'])
    for c in o.get('subObjects', []):
        walk(c)
for o in objects:
    walk(o)
assert len(ids) == len(set(ids)), ids
for o in objects:
    print(o['id'], o.get('name'))
)";
    // Taken from the model, because the ids of the results are not known beforehand. Only the
    // first four lines can be written out, and they also show that the results come after the
    // existing objects.
    QStringList expected;
    for (const TesselObjectPtr &object : doc->model().objects())
        expected.append(object->uuid() + u' ' + object->valueForKey(u"name").text());
    EXPECT_EQ(python(script, {saved.write(QStringLiteral("batch.tessel"), *bytes)}), expected);
    EXPECT_EQ(expected.mid(0, 4), (QStringList{"S1 tone", "S2 tone", "S3 Tone", "A1 take.wav"}));
}

TEST_F(BatchRunTest, CancellingTheFolderQuestionTakesNothingInAndSaysNothing)
{
    doc->pool().setSelectedTreeNodeIDs({"S1", "S2"});
    const BatchOutcome outcome = run([] { return std::optional<QString>(); });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.ran.isEmpty());
    EXPECT_EQ(doc->model().objects().size(), 4u);
    // No value at all, rather than an empty text: someone who cancels gets no message.
    EXPECT_FALSE(doc->notices().functionNotice());
    EXPECT_FALSE(doc->notices().errorMessage());
}

TEST_F(BatchRunTest, ALocationHandedOutButNeverWrittenIsNotCounted)
{
    // The function still asks for a path and returns its input, so two items count as run. The
    // notice must say "ran on" instead of "wrote", as no file exists at the paths handed out.
    WriteTone::writes = false;
    doc->pool().setSelectedTreeNodeIDs({"S1", "S2"});
    run([&] { return std::optional<QString>(out.path()); });
    EXPECT_EQ(doc->notices().functionNotice(), QStringLiteral("WriteTone ran on 2 objects."));
}

TEST_F(BatchRunTest, RefusalsBeforeAnyItemRuns)
{
    // The callback is an empty std::function, and calling it would throw. These refusals therefore
    // have to come before the folder is asked for.
    EXPECT_EQ(run({}).ran, QStringList{});
    EXPECT_EQ(doc->notices().errorMessage(), QStringLiteral("WriteTone: nothing is selected in the pool."));
    doc->pool().setSelectedTreeNodeIDs({"A1"});
    EXPECT_EQ(run({}).skipped, QStringList{"take.wav"});
    EXPECT_EQ(doc->notices().errorMessage(),
        QStringLiteral("WriteTone: none of the selected objects can go in, it takes Sequence. Nothing was run."));
    QFuture<BatchOutcome> unknown
        = doc->functions().runBatch(BatchTarget::function(QStringLiteral("Nothing")), {}, {}, {});
    // Already finished when runBatch returns, so there is no waiting here as there is in run.
    EXPECT_TRUE(unknown.isFinished());
    EXPECT_EQ(doc->notices().errorMessage(), QStringLiteral("Could not load Nothing."));
}

TEST(BatchMessageTest, SummariesFollowTheirGrammar)
{
    BatchOutcome ranOne;
    ranOne.ran = {"a"};
    BatchOutcome ranTwo;
    ranTwo.ran = {"a", "b"};
    BatchOutcome noted = ranTwo;
    noted.notes = {{"b", "Join: fewer than two events, so nothing was joined"}};
    BatchOutcome failed = ranOne;
    failed.failed = {{"b", "it could not run"}, {"c", "bad"}};
    const QString home = QDir::homePath();
    // The folder is named only when something was written: "two objects" passes the home folder
    // with no files, and it stays out of the message. A path below the home folder is shortened to
    // "~". Once fewer objects ran than were selected, as with 1 of 3 in "failures", the counts
    // move to a sentence of their own that begins with "It wrote".
    const struct
    {
        const char *name;
        BatchOutcome outcome;
        qsizetype selected, files, folders;
        std::optional<QString> folder;
        QString message;
    } cases[] = {
        {"one object", ranOne, 1, 0, 0, {}, "F ran on 1 object."},
        {"two objects", ranTwo, 2, 0, 0, home, "F ran on 2 objects."},
        {"a file at home", ranOne, 1, 1, 0, home + "/Out", "F wrote 1 file to ~/Out."},
        {"files and folders", ranTwo, 2, 2, 3, QStringLiteral("/x"), "F wrote 2 files and 3 folders to /x."},
        {"a note", noted, 2, 0, 0, {}, "F ran on 2 objects.\nb: Join: fewer than two events, so nothing was joined"},
        {"failures", failed, 3, 1, 0, QStringLiteral("/x"),
            "F ran on 1 of 3 selected objects.\nIt wrote 1 file to /x.\nFailed: b: it could not run; c: bad"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FunctionRuns::batchMessage("F", c.selected, c.outcome, c.files, c.folders, c.folder), c.message)
            << c.name;
    EXPECT_EQ(FunctionRuns::poolSelectionTitle(1), u"Pool selection (1 object)");
    EXPECT_EQ(FunctionRuns::poolSelectionTitle(4), u"Pool selection (4 objects)");
    // Each inner list holds the ids one input can take, and the last argument is the pool
    // selection. The first input can take "a" and gets the selection. The second gets "b", the
    // candidate that is not selected. The third has no candidates and stays open. The fourth can
    // only take "a", so it gets that object itself although it is selected.
    const QList<std::optional<BatchInputChoice>> choices
        = FunctionRuns::batchInitialChoices({{"a"}, {"a", "b"}, {}, {"a"}}, {"a"});
    ASSERT_EQ(choices.size(), 4);
    EXPECT_EQ(choices[0], BatchInputChoice::poolSelection());
    EXPECT_EQ(choices[1], BatchInputChoice::object("b"));
    EXPECT_FALSE(choices[2]);
    EXPECT_EQ(choices[3], BatchInputChoice::object("a"));
}

} // namespace
