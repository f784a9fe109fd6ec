// The document's Csound patch on real files: reading side files, delayed writes and their
// failures, choosing, saving and keeping parts, undo, and the peers that read what it writes
// (csound for a saved .csd, python3 plistlib for the saved document).

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundSideFileJSON.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Shell/ActiveWindowUndo.h"

#include "../Document/DocumentTestSupport.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using DocumentTesting::spin;
using Part = CsoundDocumentPatch::Part;

// A file that cannot be opened gives the same empty bytes as an empty file, so comparisons against
// text fail in both cases.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT in a helper leaves the helper but not the calling test, which goes on with the
// failure recorded. The file is closed, and its bytes flushed, when the QFile goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Differs from the defaults in a single class, so that comparing against it tells an edited set of
// names from the default set.
CsoundInstrumentNames renamedClass(int index, const QString &name)
{
    CsoundInstrumentNames names = CsoundInstrumentNames::defaults();
    names.classes[index] = name;
    return names;
}

// Each test gets its own fixture object and with it a new temporary folder, so files of the same
// name in different tests don't meet.
class CsoundDocumentPatchTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_folder.filePath(name); }
    // Builds the reference from the absolute path alone, with no second part, as for a file chosen
    // without a saved document to be relative to.
    CsoundFileReference reference(const QString &name) const { return CsoundFileReference(path(name), std::nullopt); }

    TesselTest::TemporaryFolder m_folder;
};

/// Counts the atomic writes of one file, with the time each began: what the delays govern, where a
/// busy disk may take a second more to finish one.
class WriteWatch
{
public:
    explicit WriteWatch(const QString &path)
    {
        m_clock.start();
        // The observer is one global slot, not a list: setting another replaces this one. The
        // lambda holds this object's address, so it must be taken out before the object dies.
        TCSetFileStepObserver([this, path](TCFileStep step, const QString &written) {
            if (step == TCFileStep::CreateTemporary && written == path)
                times.append(m_clock.elapsed());
        });
    }
    // An empty observer takes the place of the lambda, which would otherwise write into a
    // destroyed object at the next file write.
    ~WriteWatch() { TCSetFileStepObserver({}); }
    qint64 now() const { return m_clock.elapsed(); }
    // Milliseconds since construction, on the same clock as now(), so an edit's time can be
    // subtracted from a write's.
    QList<qint64> times;

private:
    QElapsedTimer m_clock;
};

TEST_F(CsoundDocumentPatchTest, ANewPatchAndItsDerivedValues)
{
    CsoundDocumentPatch patch;
    EXPECT_TRUE(patch.source().isEmpty());
    EXPECT_TRUE(patch.instruments().isEmpty());
    EXPECT_EQ(patch.instrumentNames(), CsoundInstrumentNames::defaults());
    EXPECT_EQ(patch.look(), KLVLook::unchanged());
    EXPECT_FALSE(patch.hasAnything());
    EXPECT_TRUE(patch.missingFiles().isEmpty());
    EXPECT_TRUE(patch.effectiveIncludeDirs().isEmpty());
    EXPECT_EQ(patch.patch().name, u"Patch");

    // Starts with a list that holds nothing but an empty entry and one folder, then adds a patch
    // file. The file is what makes hasAnything() true.
    CsoundPatchSettings settings;
    settings.includeDirs = {QString(), QStringLiteral("/inc")};
    patch.restore(settings);
    EXPECT_FALSE(patch.hasAnything()) << "include folders alone do not count";
    settings.file = CsoundFileReference(QStringLiteral("/a/b/p.orc"), std::nullopt);
    // The effective list loses the empty entry and the repeated one: four entries become "/a/b"
    // and "/c". The patch itself keeps the list as it was given, so nothing the user entered is
    // lost from the settings.
    settings.includeDirs = {QString(), QStringLiteral("/a/b"), QStringLiteral("/c"), QStringLiteral("/c")};
    patch.restore(settings);
    EXPECT_EQ(patch.effectiveIncludeDirs(), (QStringList{"/a/b", "/c"}));
    EXPECT_EQ(patch.patch().name, u"p.orc");
    EXPECT_EQ(patch.patch().includeDirs, settings.includeDirs);
    EXPECT_TRUE(patch.hasAnything());
    EXPECT_EQ(patch.missingFiles(),
        (QList<CsoundDocumentPatch::MissingFile>{
            {CsoundDocumentPatch::MissingFile::Kind::patch, QStringLiteral("/a/b/p.orc")}}));
    // Names and look files are never missing files.
    settings.file.reset();
    settings.namesFile = CsoundFileReference(QStringLiteral("/gone/n.tesselklvnames"), std::nullopt);
    settings.lookFile = CsoundFileReference(QStringLiteral("/gone/l.tesselklvlook"), std::nullopt);
    patch.restore(settings);
    EXPECT_TRUE(patch.missingFiles().isEmpty());
    // The two lost files don't count as missing, but their reading still failed, and that is
    // reported here. The two answers are separate and must not be derived from each other.
    EXPECT_TRUE(patch.fileProblem());
}

TEST_F(CsoundDocumentPatchTest, ReloadReadsEachPartAndNamesEveryProblemInOrder)
{
    // Four unreadable files, one line each, patch before matrix before names before look.
    writeFile(path("bad.tesselpfields"), R"({"instruments": [{"number": 2.5, "fieldMap": []}]})");
    // The three side files are valid JSON with the wrong content: an instrument number of 2.5,
    // classes that are a number, and a null look value. Checking the syntax alone would let them
    // through.
    writeFile(path("bad.tesselklvnames"), R"({"classes": 3})");
    writeFile(path("bad.tesselklvlook"), R"({"classes": [{"x": null}]})");
    CsoundPatchSettings settings;
    settings.file = reference("gone.orc");
    settings.matrixFile = reference("bad.tesselpfields");
    settings.namesFile = reference("bad.tesselklvnames");
    settings.lookFile = reference("bad.tesselklvlook");
    CsoundDocumentPatch patch;
    patch.restore(settings);
    EXPECT_EQ(patch.fileProblem(),
        QStringLiteral("The patch file \"%1\" can't be found or read.\n"
                       "The p-field matrix file \"%2\" can't be found or read.\n"
                       "The names file \"%3\" can't be found or read.\n"
                       "The look file \"%4\" can't be found or read.")
            .arg(path("gone.orc"), path("bad.tesselpfields"), path("bad.tesselklvnames"), path("bad.tesselklvlook")));
    // With its file unreadable, a part falls back to what a new patch has: no source and the
    // default names.
    EXPECT_TRUE(patch.source().isEmpty());
    EXPECT_EQ(patch.instrumentNames(), CsoundInstrumentNames::defaults());

    // Orchestra texts: Latin-1 when not UTF-8, "CSD" in capitals, a .csd without its section.
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<QString> source;
        QString problem;
    };
    // A null source and an empty one are different answers. "none.csd" was found and read but has
    // no orchestra section, so fileSource() is nullopt and the message names the section instead
    // of calling the file unreadable.
    const Case cases[] = {
        {"latin.orc", "; caf\xe9\ninstr 1\nendin\n", QStringLiteral("; caf\u00e9\ninstr 1\nendin\n"), {}},
        {"utf8.orc", "; caf\xc3\xa9\n", QStringLiteral("; caf\u00e9\n"), {}},
        {"P.CSD", "<CsoundSynthesizer><CsInstruments>instr 2\nendin</CsInstruments></CsoundSynthesizer>",
            QStringLiteral("instr 2\nendin"), {}},
        {"none.csd", "<CsoundSynthesizer><CsScore>e</CsScore></CsoundSynthesizer>", std::nullopt,
            QStringLiteral("The patch file \"%1\" has no <CsInstruments> section.")},
    };
    // The same patch object is restored for each case, so a problem left over from an earlier file
    // would show up in the next one.
    for (const Case &c : cases) {
        writeFile(path(c.name), c.bytes);
        CsoundPatchSettings one;
        one.file = reference(c.name);
        patch.restore(one);
        EXPECT_EQ(patch.fileSource(), c.source) << c.name;
        EXPECT_EQ(patch.source(), c.source.value_or(QString())) << c.name;
        EXPECT_EQ(
            patch.fileProblem().value_or(QString()), c.problem.isEmpty() ? QString() : c.problem.arg(path(c.name)))
            << c.name;
    }

    // A FIFO is unreadable at once instead of blocking the reload.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo.tesselklvlook")).constData(), 0600), 0);
    CsoundPatchSettings fifo;
    fifo.lookFile = reference("fifo.tesselklvlook");
    QElapsedTimer clock;
    clock.start();
    patch.restore(fifo);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(patch.fileProblem(),
        QStringLiteral("The look file \"%1\" can't be found or read.").arg(path("fifo.tesselklvlook")));
}

TEST_F(CsoundDocumentPatchTest, MatrixRowsKeepTheirIdentityWhileTheirInstrumentStays)
{
    // The rows carry no id of their own, so one is made when they are read. A second read must not
    // make new ones, or editors holding a row's id would lose it.
    writeFile(path("m.tesselpfields"),
        R"({"instruments": [{"number": 1, "fieldMap": ["a"]}, {"number": 2, "fieldMap": []}, {"number": "bass", "fieldMap": []}]})");
    CsoundPatchSettings settings;
    settings.matrixFile = reference("m.tesselpfields");
    CsoundDocumentPatch patch;
    patch.restore(settings);
    const QList<CsoundInstrumentMapping> first = patch.instruments();
    ASSERT_EQ(first.size(), 3);
    // Counting starts after the first restore, so the signals of the initial load don't enter into
    // it.
    int published = 0;
    QObject::connect(&patch, &CsoundDocumentPatch::fileInstrumentsChanged, [&published] { ++published; });
    patch.reloadFromDisk();
    EXPECT_EQ(patch.instruments(), first) << "rows without an id keep the one they had";
    EXPECT_EQ(published, 0) << "a reload that finds nothing new publishes nothing";

    // The row of instrument 2 now names instrument 7 and gets a new id, although it stands in the
    // same place. "bass" keeps its id even though its fields changed: the instrument decides, not
    // the position or the content.
    writeFile(path("m.tesselpfields"),
        R"({"instruments": [{"number": 1, "fieldMap": ["a"]}, {"number": 7, "fieldMap": []}, {"number": "bass", "fieldMap": ["b"]}]})");
    patch.reloadFromDisk();
    ASSERT_EQ(patch.instruments().size(), 3);
    EXPECT_EQ(patch.instruments()[0].id, first[0].id);
    EXPECT_NE(patch.instruments()[1].id, first[1].id);
    EXPECT_EQ(patch.instruments()[2].id, first[2].id);
    EXPECT_EQ(patch.instruments()[2].fieldMap, QStringList{"b"});
    // One signal covers the whole reload, however many rows changed.
    EXPECT_EQ(published, 1);
}

TEST_F(CsoundDocumentPatchTest, SideFileWritesWaitForTheLastEditAndEachFileIsTimedOnItsOwn)
{
    writeFile(path("p.orc"), "instr 1\nendin\n");
    ASSERT_TRUE(CsoundMatrixFile::write({}, path("m.tesselpfields")));
    CsoundPatchSettings settings;
    settings.file = reference("p.orc");
    settings.matrixFile = reference("m.tesselpfields");
    CsoundDocumentPatch patch;
    patch.restore(settings);
    int marks = 0;
    patch.markDocumentChanged = [&marks] { ++marks; };

    {
        WriteWatch watch(path("p.orc"));
        // The last edit's own time: under load a 100 ms spin can run long.
        qint64 last = 0;
        // Ten edits 100 ms apart last about a second, well beyond the 400 ms delay. A timer that
        // ran from the first edit would write in the middle, and the count of one below would
        // fail.
        for (int i = 0; i < 10; ++i) {
            patch.setSource(QStringLiteral("instr 1\n; edit %1\nendin\n").arg(i));
            last = watch.now();
            spin(100);
        }
        ASSERT_TRUE(TesselTest::waitUntil([&] { return !watch.times.isEmpty(); }));
        // Whatever else runs, at least once it may run before any write.
        spin(200);
        ASSERT_EQ(watch.times.size(), 1);
        // The 400 ms delay from the last edit; Qt's coarse timers may fire 5 % early and the clock reads
        // whole milliseconds, and the upper bound leaves a loaded machine a second.
        EXPECT_GE(watch.times[0] - last, 370);
        EXPECT_LE(watch.times[0] - last, 1400);
        // One write carries the last text; the nine before it don't reach the disk.
        EXPECT_EQ(readAll(path("p.orc")), "instr 1\n; edit 9\nendin\n");
        patch.setSource(QStringLiteral("instr 1\n; edit 9\nendin\n"));
        EXPECT_FALSE(patch.hasPendingWrite(Part::source)) << "an equal text is no edit";
    }
    {
        WriteWatch sourceWatch(path("p.orc"));
        QList<qint64> matrixTimes;
        // Replaces the watch's own observer, since there is one slot, and therefore has to fill
        // the watch's list as well. The watch still provides the clock and clears the slot at the
        // end of the block.
        TCSetFileStepObserver([&](TCFileStep step, const QString &written) {
            if (step != TCFileStep::CreateTemporary)
                return;
            if (written == path("p.orc"))
                sourceWatch.times.append(sourceWatch.now());
            if (written == path("m.tesselpfields"))
                matrixTimes.append(sourceWatch.now());
        });
        const qint64 sourceEdit = sourceWatch.now();
        patch.setSource(QStringLiteral("instr 2\nendin\n"));
        // Leaves 200 ms between the two edits, so the source is due about 200 ms after the matrix
        // edit and the matrix about 400 ms after it.
        spin(200);
        const qint64 matrixEdit = sourceWatch.now();
        patch.setInstruments(
            {{CsoundInstrumentMapping::newID(), CsoundInstrumentID::number(2), {QStringLiteral("f")}}});
        ASSERT_TRUE(TesselTest::waitUntil([&] { return !sourceWatch.times.isEmpty() && !matrixTimes.isEmpty(); }));
        spin(200);
        ASSERT_EQ(sourceWatch.times.size(), 1);
        ASSERT_EQ(matrixTimes.size(), 1);
        // Each waits for its own last edit: the matrix edit does not hold the source back (were it
        // to, the source would go 400 ms after it; this leaves a late writer 180 ms).
        EXPECT_GE(sourceWatch.times[0] - sourceEdit, 370);
        EXPECT_GE(matrixTimes[0] - matrixEdit, 370);
        EXPECT_LT(sourceWatch.times[0], matrixEdit + 380);
        // Reading the written file back must give the rows in memory, which checks the content
        // along with the timing.
        EXPECT_EQ(CsoundMatrixFile::mappings(readAll(path("m.tesselpfields"))), patch.instruments());
    }
    EXPECT_EQ(marks, 0) << "side-file edits do not mark the document";
}

TEST_F(CsoundDocumentPatchTest, FailedWritesReplaceTheProblemWithTheirMessage)
{
    writeFile(path("p.csd"),
        "<CsoundSynthesizer><CsOptions>-d</CsOptions><CsInstruments>instr 1\nendin"
        "</CsInstruments><CsScore>e</CsScore></CsoundSynthesizer>");
    QDir().mkpath(path("side"));
    writeFile(path("side/p.orc"), "instr 1\nendin\n");
    ASSERT_TRUE(CsoundMatrixFile::write({}, path("side/m.tesselpfields")));
    ASSERT_TRUE(CsoundInstrumentNames::defaults().write(path("side/n.tesselklvnames")));
    ASSERT_TRUE(KLVLook::unchanged().write(path("side/l.tesselklvlook")));

    // A .csd keeps its options and score; once it lost its section it is not written (W1).
    CsoundPatchSettings csd;
    csd.file = reference("p.csd");
    CsoundDocumentPatch patch;
    patch.setWriteDelayMilliseconds(10);
    patch.restore(csd);
    patch.setSource(QStringLiteral("instr 3\nendin"));
    // Writes at once instead of waiting for the timer, so the file can be read on the next line.
    patch.flushPendingWrites();
    EXPECT_EQ(readAll(path("p.csd")),
        "<CsoundSynthesizer><CsOptions>-d</CsOptions><CsInstruments>instr 3\nendin"
        "</CsInstruments><CsScore>e</CsScore></CsoundSynthesizer>");
    // The file is changed behind the patch's back. Writing puts the new source into the file as it
    // stands now, so the missing section is noticed although it was there at the restore.
    writeFile(path("p.csd"), "<CsoundSynthesizer></CsoundSynthesizer>");
    patch.setSource(QStringLiteral("instr 4\nendin"));
    patch.flushPendingWrites();
    EXPECT_EQ(patch.fileProblem(),
        QStringLiteral("Couldn't write the patch: \"%1\" has no <CsInstruments> section any more.").arg(path("p.csd")));
    // The failed write leaves the file as it was found; it does not put a new section in.
    EXPECT_EQ(readAll(path("p.csd")), "<CsoundSynthesizer></CsoundSynthesizer>");

    // W2-W5: the folder of the files is replaced by a plain file after they were read.
    CsoundPatchSettings side;
    side.file = reference("side/p.orc");
    side.matrixFile = reference("side/m.tesselpfields");
    side.namesFile = reference("side/n.tesselklvnames");
    side.lookFile = reference("side/l.tesselklvlook");
    patch.restore(side);
    ASSERT_FALSE(patch.fileProblem());
    // With a plain file where the folder was, no file can be created under that path. This makes
    // writes fail even for a user whom file permissions don't stop.
    ASSERT_TRUE(QDir(path("side")).removeRecursively());
    writeFile(path("side"), "a plain file");
    KLVLook look;
    look.setTable(KLVLook::List::categories, 0, {{QStringLiteral("fitted"), KLVLookValue::flag(true)}});
    // This table and the two after it belong together by index: edit i must fail with message i
    // about file i.
    const std::function<void()> edits[] = {
        [&] { patch.setSource(QStringLiteral("instr 9\nendin\n")); },
        [&] {
            patch.setInstruments({{QStringLiteral("R"), CsoundInstrumentID::number(9), {}}});
        },
        [&] { patch.setInstrumentNames(renamedClass(2, QStringLiteral("Swell"))); },
        [&] { patch.setLook(look); },
    };
    const QString messages[] = {QStringLiteral("Couldn't write the patch file \"%1\": "),
        QStringLiteral("Couldn't write the p-field matrix file \"%1\": "),
        QStringLiteral("Couldn't write the names file \"%1\": "),
        QStringLiteral("Couldn't write the look file \"%1\": ")};
    const QString files[] = {
        path("side/p.orc"), path("side/m.tesselpfields"), path("side/n.tesselklvnames"), path("side/l.tesselklvlook")};
    for (int i = 0; i < 4; ++i) {
        edits[i]();
        // The write fails on the writer's thread; its problem replaces the one before.
        ASSERT_TRUE(TesselTest::waitUntil([&] {
            // Comparing the beginning is enough to know which write failed, because the system's
            // own error text follows it and differs between machines.
            return patch.fileProblem() && patch.fileProblem()->startsWith(messages[i].arg(files[i]));
        })) << i;
        EXPECT_TRUE(patch.fileProblem()->startsWith(messages[i].arg(files[i]))) << patch.fileProblem()->toStdString();
        EXPECT_GT(patch.fileProblem()->size(), messages[i].arg(files[i]).size()) << "the error follows";
    }
    EXPECT_EQ(patch.instrumentNames(), renamedClass(2, QStringLiteral("Swell"))) << "the edit stays in memory";
}

TEST_F(CsoundDocumentPatchTest, AFileThatCouldNotBeReadIsNeverOverwritten)
{
    // This is valid JSON with a "classes" key, but that key holds an object where a list is
    // needed. It stands for another program's file, whose content must survive.
    const QByteArray foreign = R"({"name": "someone else's settings", "classes": {"not": "a list"}})";
    writeFile(path("names.tesselklvnames"), foreign);
    writeFile(path("m.tesselpfields"), "not json at all");
    CsoundPatchSettings settings;
    settings.namesFile = reference("names.tesselklvnames");
    settings.matrixFile = reference("m.tesselpfields");
    settings.lookFile = reference("new.tesselklvlook"); // missing: written as before
    CsoundDocumentPatch patch;
    patch.setWriteDelayMilliseconds(10);
    patch.restore(settings);

    // Three edits are made to three files: two unreadable ones and one that doesn't exist yet. A
    // missing file holds nothing that could be lost, so the look is written, while the other two
    // are held back.
    patch.setInstrumentNames(renamedClass(1, QStringLiteral("Held")));
    patch.setInstruments({{QStringLiteral("R"), CsoundInstrumentID::number(1), {}}});
    KLVLook look;
    look.setTable(KLVLook::List::classes, 1, {{QStringLiteral("label"), KLVLookValue::text(QStringLiteral("x"))}});
    patch.setLook(look);
    // The edit was not even queued. Had it been, the timer or the flush below would have written
    // over the file.
    EXPECT_FALSE(patch.hasPendingWrite(Part::names));
    // Waits well past the 10 ms delay and then flushes as well, so both ways of writing get their
    // chance to touch the two unreadable files.
    spin(60);
    patch.flushPendingWrites();
    EXPECT_EQ(readAll(path("names.tesselklvnames")), foreign);
    EXPECT_EQ(readAll(path("m.tesselpfields")), "not json at all");
    EXPECT_EQ(KLVLook::fromJSON(readAll(path("new.tesselklvlook"))), look);
    EXPECT_EQ(patch.instrumentNames(), renamedClass(1, QStringLiteral("Held"))) << "the editors show the edit";
    // The problem text now has several lines, so single lines are looked up in it instead of
    // comparing the whole.
    const QStringList lines = patch.fileProblem()->split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("The names file \"%1\" was not overwritten: Tessel could not read it.")
                                   .arg(path("names.tesselklvnames"))));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("The p-field matrix file \"%1\" was not overwritten: Tessel could not read it.")
                           .arg(path("m.tesselpfields"))));

    EXPECT_TRUE(lines.contains(
        QStringLiteral("The p-field matrix file \"%1\": your changes to it are kept only while this document is open "
                       "and the file stays unreadable. To keep them, keep them in the document or save them to "
                       "another file.")
            .arg(path("m.tesselpfields"))));
    // A reload while the file still cannot be read keeps what the editors show.
    const QList<CsoundInstrumentMapping> edited = patch.instruments();
    patch.reloadFromDisk();
    EXPECT_EQ(patch.instruments(), edited);
    EXPECT_EQ(patch.instrumentNames(), renamedClass(1, QStringLiteral("Held")));
    EXPECT_EQ(readAll(path("m.tesselpfields")), "not json at all");
    EXPECT_TRUE(patch.fileProblem()->contains(QStringLiteral("your changes to it are kept only while")));

    // Keeping in the document takes the edited value and ends the state; the file stays untouched.
    patch.keepNamesInDocument();
    EXPECT_EQ(patch.settings().inlineInstrumentNames, renamedClass(1, QStringLiteral("Held")))
        << "the names the editors showed";
    EXPECT_FALSE(patch.settings().namesFile);
    EXPECT_EQ(readAll(path("names.tesselklvnames")), foreign);
    // Save As writes the part in use to a new file and edits reach it.
    ASSERT_TRUE(patch.saveMatrix(path("m2.tesselpfields")));
    patch.setInstruments({{QStringLiteral("S"), CsoundInstrumentID::number(2), {}}});
    patch.flushPendingWrites();
    EXPECT_EQ(CsoundMatrixFile::mappings(readAll(path("m2.tesselpfields"))), patch.instruments());
    EXPECT_EQ(readAll(path("m.tesselpfields")), "not json at all");

    // Once the file reads again its contents take the place of the kept edits, and the user is told.
    CsoundDocumentPatch other;
    other.restore(settings);
    other.setInstruments({{QStringLiteral("T"), CsoundInstrumentID::number(3), {}}});
    // The file becomes readable with row U. After the reload that row must stand alone: the held T
    // is neither merged with it nor written over it.
    ASSERT_TRUE(CsoundMatrixFile::write(
        {{QStringLiteral("U"), CsoundInstrumentID::number(4), {}}}, path("m.tesselpfields"), nullptr));
    other.reloadFromDisk();
    ASSERT_EQ(other.instruments().size(), 1);
    EXPECT_EQ(other.instruments()[0].instrument, CsoundInstrumentID::number(4));
    ASSERT_TRUE(other.fileProblem());
    EXPECT_TRUE(other.fileProblem()->contains(
        QStringLiteral("The p-field matrix file \"%1\" can be read again: its contents replaced the changes made "
                       "while it could not be read.")
            .arg(path("m.tesselpfields"))))
        << other.fileProblem()->toStdString();
}

TEST_F(CsoundDocumentPatchTest, ChooseSaveAsAndKeepInTheDocument)
{
    CsoundDocumentPatch patch;
    int marks = 0;
    patch.markDocumentChanged = [&marks] { ++marks; };
    patch.outputChannelCount = [] { return qint64(2); };
    // With no source yet, the editor is offered a template that takes its rate from the argument
    // and its channels from outputChannelCount.
    EXPECT_EQ(patch.sourceForEditing(44100),
        QStringLiteral("sr = 44100\nksmps = 32\nnchnls = 2\n0dbfs = 1\n\n; instr 1 \u2026 endin\n"));
    // Values that can't be used are replaced: a rate of 0 becomes 48000 and a channel count of 0
    // becomes 1. The next check keeps the fraction in 44100.5, which a conversion to an integer
    // would cut.
    EXPECT_EQ(CsoundDocumentPatch::starterSource(0, 0),
        QStringLiteral("sr = 48000\nksmps = 32\nnchnls = 1\n0dbfs = 1\n\n; instr 1 \u2026 endin\n"));
    EXPECT_EQ(CsoundDocumentPatch::starterSource(44100.5, 1),
        QStringLiteral("sr = 44100.5\nksmps = 32\nnchnls = 1\n0dbfs = 1\n\n; instr 1 \u2026 endin\n"));

    const QString orchestra = QStringLiteral("sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\n\ninstr 1\n"
                                             "  a1 oscili 0.1, 440\n  outs a1, a1\nendin\n");
    patch.setSource(orchestra);
    // One mark, from the edit. Asking for the template above did not change the document, so
    // merely opening the editor leaves it clean.
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(patch.sourceForEditing(44100), orchestra);

    // A path that cannot be written fails and changes nothing.
    TesselError error;
    // The whole settings are compared, so a failed save must not leave a reference to the file it
    // could not create.
    const CsoundPatchSettings before = patch.settings();
    EXPECT_FALSE(patch.savePatch(path("no/such/folder/p.csd"), &error));
    EXPECT_FALSE(error.message().isEmpty());
    EXPECT_EQ(patch.settings(), before);

    ASSERT_TRUE(patch.savePatch(path("p.csd"), &error)) << error.description().toStdString();
    EXPECT_TRUE(readAll(path("p.csd")).startsWith("<CsoundSynthesizer>"));
    // Read back from the section, which the .csd writer opens with a line break of its own.
    EXPECT_EQ(patch.source(), u'\n' + orchestra);
    EXPECT_EQ(patch.fileSource(), patch.source());
    // The save adds one mark, because the document now refers to a file instead of holding the
    // text. The failed attempt added none.
    EXPECT_EQ(marks, 2);
    const QString csound = QStandardPaths::findExecutable(QStringLiteral("csound"));
    // The outside check runs where csound is installed; elsewhere the remaining checks still run.
    if (!csound.isEmpty()) {
        QProcess check;
        check.start(csound, {QStringLiteral("--syntax-check-only"), path("p.csd")});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    }

    // An empty patch file shows as empty, not as the template.
    writeFile(path("empty.orc"), "");
    // A chosen file with no text is still a source. Showing the template here would let the next
    // edit put it into the user's empty file.
    patch.choosePatchFile(path("empty.orc"));
    EXPECT_EQ(patch.sourceForEditing(44100), QString());
    // Keeping an unreadable patch file stores the empty text.
    patch.choosePatchFile(path("gone.orc"));
    EXPECT_TRUE(patch.fileProblem());
    // The reference to the lost file goes, and its problem goes with it. The empty text is stored
    // as a value, so the document holds a source that is empty.
    patch.keepPatchInDocument();
    EXPECT_FALSE(patch.settings().file);
    EXPECT_EQ(patch.settings().inlineSource, QString());
    EXPECT_FALSE(patch.fileProblem());

    // Keeping defaults names stores none; keeping without a file does nothing.
    ASSERT_TRUE(patch.saveNames(path("n.tesselklvnames")));
    patch.keepNamesInDocument();
    EXPECT_FALSE(patch.settings().inlineInstrumentNames);
    EXPECT_FALSE(patch.settings().namesFile);
    EXPECT_EQ(patch.instrumentNames(), CsoundInstrumentNames::defaults());
    const int marksBefore = marks;
    // There is no matrix file to take over, so the call must not mark the document as changed.
    patch.keepMatrixInDocument();
    EXPECT_EQ(marks, marksBefore);
    // Choosing a look file reads it.
    KLVLook look;
    look.setTable(KLVLook::List::classes, 0, {{QStringLiteral("shape"), KLVLookValue::text(QStringLiteral("band"))}});
    ASSERT_TRUE(look.write(path("l.tesselklvlook")));
    int redraws = 0;
    patch.drawingChanged = [&redraws] { ++redraws; };
    patch.chooseLookFile(path("l.tesselklvlook"));
    EXPECT_EQ(patch.look(), look);
    EXPECT_EQ(redraws, 1);
    // The look moves from the file into the document but stays the same, so nothing has to be
    // drawn again.
    patch.keepLookInDocument();
    EXPECT_EQ(patch.settings().inlineLook, look);
    EXPECT_EQ(redraws, 1) << "the look in use did not change";
}

// Stands in for the window that has the keyboard focus. The pointer is not owned and may be
// swapped during a test to act as a change of window; null means no undo manager.
class FakeKeyWindow : public ActiveWindowUndo
{
public:
    TCUndoManager *undoManager() override { return manager; }
    TCUndoManager *manager = nullptr;
};

TEST_F(CsoundDocumentPatchTest, NamesLookAndSnapshotEditsUndoOnTheWindowsManager)
{
    auto document = std::make_unique<TesselDocument>();
    CsoundDocumentPatch &patch = document->csound().csoundPatch();
    TCUndoManager windowUndo;
    // With grouping by event off, the edits made in one run of this test stay separate steps. The
    // undo below takes back the second rename and leaves the first.
    windowUndo.setGroupsByEvent(false);
    int redraws = 0;
    QObject::connect(document.get(), &TesselDocument::documentWillChange, [&redraws] { ++redraws; });

    const CsoundInstrumentNames swell = renamedClass(2, QStringLiteral("Swell"));
    patch.setInstrumentNames(swell, &windowUndo);
    EXPECT_EQ(patch.settings().inlineInstrumentNames, swell);
    EXPECT_EQ(windowUndo.undoActionName(), u"Rename");
    patch.setInstrumentNames(CsoundInstrumentNames::defaults(), &windowUndo);
    EXPECT_FALSE(patch.settings().inlineInstrumentNames) << "the defaults are stored as none";
    ASSERT_TRUE(windowUndo.undo());
    EXPECT_EQ(patch.instrumentNames(), swell);
    ASSERT_TRUE(windowUndo.redo());
    EXPECT_EQ(patch.instrumentNames(), CsoundInstrumentNames::defaults());
    EXPECT_EQ(windowUndo.undoActionName(), u"Rename");
    // Two edits, an undo and a redo each announce a change, which makes at least four.
    EXPECT_GE(redraws, 4);

    KLVLook look;
    look.setTable(KLVLook::List::classes, 5, {{QStringLiteral("modulation"), KLVLookValue::flag(true)}});
    patch.setLook(look, &windowUndo);
    EXPECT_EQ(windowUndo.undoActionName(), u"Change Look");
    ASSERT_TRUE(windowUndo.undo());
    EXPECT_FALSE(patch.settings().inlineLook);
    patch.setLook(look); // no manager: no step
    // The top step is still the earlier rename: the look was undone, and the second look edit,
    // made without a manager, registered nothing.
    EXPECT_EQ(windowUndo.undoActionName(), u"Rename");

    // A snapshot edit with an action name registers on the key window's manager, only when there is one.
    patch.setSource(QStringLiteral("instr 1\nendin"));
    // The snapshot is a copy. Changes to it reach the patch when it is handed to apply(), which
    // takes source, rows and include folders in one step.
    CsoundPatch snapshot = patch.patch();
    snapshot.instruments = {{QStringLiteral("R"), CsoundInstrumentID::number(1), {QStringLiteral("f")}}};
    snapshot.includeDirs = {QStringLiteral("/inc")};
    patch.apply(snapshot, QStringLiteral("Delete Rows"));
    EXPECT_EQ(patch.instruments(), snapshot.instruments) << "applied with no key window";
    EXPECT_EQ(windowUndo.undoActionName(), u"Rename");
    FakeKeyWindow keyWindow;
    keyWindow.manager = &windowUndo;
    ActiveWindowUndo::install(&keyWindow);
    // Replaces source, rows and folders together, so the undo below has to bring back all three
    // and not just the rows that the action name speaks of.
    patch.apply(CsoundPatch{QString(), QStringLiteral("instr 2\nendin"), {}, {}}, QStringLiteral("Delete Rows"));
    EXPECT_EQ(windowUndo.undoActionName(), u"Delete Rows");
    ASSERT_TRUE(windowUndo.undo());
    EXPECT_EQ(patch.patch().sourceCode, snapshot.sourceCode);
    EXPECT_EQ(patch.instruments(), snapshot.instruments);
    EXPECT_EQ(patch.settings().includeDirs, snapshot.includeDirs);
    ASSERT_TRUE(windowUndo.redo());
    EXPECT_TRUE(patch.instruments().isEmpty());
    ASSERT_TRUE(windowUndo.undo());
    EXPECT_EQ(patch.instruments(), snapshot.instruments);
    // Undone while another window is key: the redo stays with the manager that undid.
    TCUndoManager otherWindow;
    keyWindow.manager = &otherWindow;
    // Redo and undo register their counterpart on the manager that runs them. Looking up the key
    // window again at that moment would put the step into the other window's history.
    ASSERT_TRUE(windowUndo.redo());
    ASSERT_TRUE(windowUndo.undo());
    EXPECT_TRUE(windowUndo.canRedo());
    EXPECT_FALSE(otherWindow.canUndo() || otherWindow.canRedo());
    keyWindow.manager = &windowUndo;

    // The document's own undo stack saw none of it; a step left after the document closed does nothing.
    EXPECT_FALSE(document->undoManager != nullptr && document->undoManager->canUndo());
    patch.setInstrumentNames(swell, &windowUndo);
    // Destroys the patch while its step is still in the window's manager. The patch reference
    // above is dangling from here on and must not be used; the undo has to find out by itself that
    // its target is gone.
    document.reset();
    EXPECT_TRUE(windowUndo.undo());
    // The key window is a local object, so it has to be taken out before it goes; a later test
    // would otherwise reach through a stale pointer.
    ActiveWindowUndo::install(nullptr);
}

TEST_F(CsoundDocumentPatchTest, AMatrixStepTakesBackWhatItChangedAndNothingDoneSince)
{
    auto document = std::make_unique<TesselDocument>();
    CsoundDocumentPatch &patch = document->csound().csoundPatch();
    TCUndoManager windowUndo;
    windowUndo.setGroupsByEvent(false);
    FakeKeyWindow keyWindow;
    keyWindow.manager = &windowUndo;
    ActiveWindowUndo::install(&keyWindow);

    patch.setSource(QStringLiteral("instr 1\nendin"));
    const CsoundInstrumentMapping one{QStringLiteral("ONE"), CsoundInstrumentID::number(1), {QStringLiteral("amp")}};
    patch.setInstruments({one});
    // This one step changes the field of row ONE from "amp" to "freq". What follows is done
    // without a step, so undo has no record of it.
    CsoundPatch edited = patch.patch();
    edited.instruments[0].fieldMap = {QStringLiteral("freq")};
    patch.apply(edited, QStringLiteral("Edit p4"));

    // Then, with no step of their own: the source typed on in the patch window, and a parse of it.
    const QString typed = QStringLiteral("instr 1\nendin\ninstr 2\nendin");
    patch.setSource(typed);
    QList<CsoundInstrumentMapping> parsed = patch.instruments();
    parsed.append({QStringLiteral("TWO"), CsoundInstrumentID::number(2), {}});
    patch.setInstruments(parsed);

    // Undo turns "freq" back into "amp" in row ONE and leaves the typed source and row TWO alone.
    // Putting back a full copy of the earlier patch would remove both.
    ASSERT_TRUE(windowUndo.undo());
    EXPECT_EQ(patch.patch().sourceCode, typed);
    ASSERT_EQ(patch.instruments().size(), 2);
    EXPECT_EQ(patch.instruments().at(0), one);
    EXPECT_EQ(patch.instruments().at(1).id, u"TWO");
    // Redo brings "freq" back into ONE next to TWO, which is exactly the parsed list from before
    // the undo.
    ASSERT_TRUE(windowUndo.redo());
    EXPECT_EQ(patch.instruments(), parsed);
    EXPECT_EQ(patch.patch().sourceCode, typed);
    ActiveWindowUndo::install(nullptr);
}

TEST_F(CsoundDocumentPatchTest, ClosingTheDocumentWritesAWaitingEdit)
{
    ASSERT_TRUE(CsoundInstrumentNames::defaults().write(path("n.tesselklvnames")));
    auto document = std::make_unique<TesselDocument>();
    CsoundPatchSettings settings;
    settings.namesFile = reference("n.tesselklvnames");
    document->csound().csoundPatch().restore(settings);
    document->csound().csoundPatch().setInstrumentNames(renamedClass(0, QStringLiteral("Silence")));
    // 100 ms is shorter than the 400 ms delay, so the edit is still waiting when the document is
    // destroyed. The destructor has to write it before it returns, as the file is read straight
    // afterwards.
    spin(100);
    document.reset();
    EXPECT_EQ(
        CsoundInstrumentNames::fromJSON(readAll(path("n.tesselklvnames"))), renamedClass(0, QStringLiteral("Silence")));
}

TEST_F(CsoundDocumentPatchTest, PlistlibReadsThePatchOfASavedDocument)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "python3 is not installed";
    TesselDocument document;
    // The location is set before the patch file is chosen. It is the folder that the reference's
    // relative path is later measured from.
    document.setCurrentDocumentURL(path("songs/Piece.tessel"));
    QDir().mkpath(path("songs"));
    writeFile(path("songs/p.orc"), "instr 1\nendin\n");
    CsoundDocumentPatch &patch = document.csound().csoundPatch();
    patch.choosePatchFile(path("songs/p.orc"));
    patch.setScorePreamble(QStringLiteral("f 1 0 8 10 1"));
    patch.setInstrumentNames(renamedClass(3, QStringLiteral("Fade")));
    const std::optional<QByteArray> bytes = document.snapshot(path("songs/Piece.tessel"));
    ASSERT_TRUE(bytes);
    writeFile(path("songs/Piece.tessel"), *bytes);
    QProcess python;
    // The script loads the document as a property list and searches its dictionaries and lists for
    // the session entry. That entry is itself a property list stored as bytes, so it is loaded a
    // second time, and its patch is printed as JSON.
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import json,plistlib,sys\n"
                           "outer=plistlib.load(open(sys.argv[1],'rb'))\n"
                           "def find(v):\n"
                           "  if isinstance(v,dict):\n"
                           "    if 'tesselZendrySession' in v: return v['tesselZendrySession']\n"
                           "    for x in v.values():\n"
                           "      r=find(x)\n"
                           "      if r is not None: return r\n"
                           "  if isinstance(v,list):\n"
                           "    for x in v:\n"
                           "      r=find(x)\n"
                           "      if r is not None: return r\n"
                           "session=plistlib.loads(find(outer))\n"
                           "print(json.dumps(session['csoundPatch'],sort_keys=True))\n"),
            path("songs/Piece.tessel")});
    // The exit code is checked before the output, so a document that plistlib can't load fails
    // with Python's own message.
    ASSERT_TRUE(python.waitForFinished(10000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QByteArray printed = python.readAllStandardOutput();
    const std::optional<TCValue> entry = CsoundSideFileJSON::read(printed);
    ASSERT_TRUE(entry) << printed.toStdString();
    // The reference is saved both ways: relative to the document's folder, where it is just
    // "p.orc", and as the full path.
    EXPECT_EQ(entry->value(u"file").value(u"relativePath").text(), u"p.orc");
    EXPECT_EQ(entry->value(u"file").value(u"absolutePath").text(), path("songs/p.orc"));
    EXPECT_EQ(entry->value(u"scorePreamble").text(), u"f 1 0 8 10 1");
    EXPECT_EQ(entry->value(u"inlineInstrumentNames").value(u"classes").array().at(3).text(), u"Fade");
    // No look file was chosen, and its key must be absent rather than present with an empty value.
    EXPECT_FALSE(entry->dictionary().contains(u"lookFile"));
}

} // namespace
