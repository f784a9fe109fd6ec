/*
 * Runs the document commands, and ui.finishEvent, against a shell controller and checks the
 * replies together with the state they leave behind. Helpers from the base fixture send a request
 * and give back its result, or its failure as "code message". `presenter.oneDocument` decides
 * whether a new record gets a linked document: with null it stays in the loading state, which
 * several tests rely on. Fingerprints are compared with the system's sha256sum, and a saved file
 * is read back by Python, so neither is judged by the app's own code alone.
 */
#include "ScriptingDocumentTestSupport.h"

#include <TesselApp/Document/DocumentNotices.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Scripting/ScriptingFingerprint.h>
#include <TesselApp/Shell/DocumentWindowRegistry.h>
#include <TesselApp/Strips/DocumentStrips.h>

#include <TesselCore/TCArray.h>
#include <TesselCore/TCDictionary.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTimer>

#include <functional>

using namespace ScriptingTesting;

namespace {

/// The hash the real sha256sum gives (empty when it cannot run).
QString sha256sumOf(const QByteArray &bytes)
{
    QProcess sha256sum;
    // The "-" makes the tool read standard input. Its output is 64 hex digits followed by the
    // input's name, so the first 64 characters are the hash.
    sha256sum.start(QStringLiteral("sha256sum"), {QStringLiteral("-")});
    if (!sha256sum.waitForStarted())
        return {};
    sha256sum.write(bytes);
    // sha256sum hashes until end of input; with the channel left open it would not finish and the
    // wait below would run into its timeout.
    sha256sum.closeWriteChannel();
    sha256sum.waitForFinished();
    return QString::fromLatin1(sha256sum.readAllStandardOutput().left(64));
}

/// An undoable change of `value`, whose undo registers the way back (so redo works).
void change(TCUndoManager &undo, int &value, int to, const QString &name)
{
    // Captured by value for the way back. Going from 0 to 5 registers a change to 0; when undo
    // runs that, it registers a change to 5, which becomes the redo.
    const int before = value;
    value = to;
    // The closure holds references to the manager and the integer, so both must outlive any undo
    // or redo of this step.
    undo.registerUndo(&value, [&undo, &value, before, name] { change(undo, value, before, name); });
    undo.setActionName(name);
}

/// Three steps, each its own group.
void threeSteps(TCUndoManager &undo, int &value)
{
    // With grouping by event on, the three steps would share the event's group and be undone
    // together. Afterwards the value is 3 and "Step 3" is the next undo.
    undo.setGroupsByEvent(false);
    for (int step = 1; step <= 3; ++step) {
        undo.beginUndoGrouping();
        change(undo, value, step, QStringLiteral("Step %1").arg(step));
        undo.endUndoGrouping();
    }
}

class ScriptingDocumentCommandsTest : public ScriptingDocumentTest
{ };

// MARK: Document access

TEST_F(ScriptingDocumentCommandsTest, BeforeLaunchEveryDocumentCommandIsRefusedAtOnce)
{
    // The other tests here run their commands without touching this flag, so it is switched off
    // for this one. Even document.new is refused and leaves no record behind.
    ScriptingChannel::setHasLaunchedForTesting(false);
    for (const char *method :
        {"document.info", "document.fingerprint", "document.undo", "document.new", "document.close"})
        EXPECT_EQ(failure(method, QStringLiteral("{}"), 1000), "-32003 Tessel is still launching") << method;
    EXPECT_TRUE(controller->documents().isEmpty());
}

TEST_F(ScriptingDocumentCommandsTest, AWaitSucceedsOnceTheWindowShowsAndTimesOutOtherwise)
{
    // Having no document is an ordinary answer for document.info, not an error.
    EXPECT_EQ(text(result("document.info")), R"({"open":false})");

    // A record whose window has not reported itself yet.
    presenter.oneDocument = nullptr;
    // With no document to link, the new record counts as open but not ready. document.info says so
    // at once instead of waiting for the window.
    DocumentRecord &record = controller->newDocument();
    EXPECT_EQ(text(result("document.info")), R"({"open":true,"ready":false})");

    std::optional<ScriptValue> fingerprint;
    // Sent by hand, since the request has to stay unanswered while the test goes on. An empty
    // reply is parsed as null, so it would still end the wait below.
    registry.respond(R"({"jsonrpc":"2.0","id":7,"method":"document.fingerprint","params":{}})",
        [&](std::optional<QByteArray> line) { fingerprint = ScriptValue::parse(line.value_or("null")); });
    DocumentTesting::spin(200);
    EXPECT_FALSE(fingerprint.has_value());
    // Reporting the window is what releases the waiting fingerprint request.
    one->documentWindowShown(&record);
    ASSERT_TRUE(ShellTesting::waitUntil([&] { return fingerprint.has_value(); }, 2000));
    EXPECT_EQ((*(*fingerprint)["result"])["objects"], ScriptValue(0));

    // The wait itself, with a short limit.
    const auto waitFor = [](double seconds) {
        std::optional<QString> outcome;
        ScriptingCommands::openDocument(seconds).start([&](ScriptValue, std::exception_ptr failed) {
            outcome = QStringLiteral("linked");
            if (failed) {
                try {
                    std::rethrow_exception(failed);
                } catch (const ScriptError &error) {
                    outcome = QString::number(error.code) + u' ' + error.message;
                }
            }
        });
        // Far longer than the 0.2 seconds used below, so a timed-out wait still delivers its own
        // error and not "no answer".
        ShellTesting::waitUntil([&] { return outcome.has_value(); }, 3000);
        return outcome.value_or(QStringLiteral("no answer"));
    };
    EXPECT_EQ(waitFor(0.2), "linked");
    DocumentRecord &loading = controller->newDocument();
    // The second record is made before the first is closed, so the one left is the record that has
    // no linked document.
    controller->close(*controller->documents().first());
    ASSERT_EQ(controller->documents(), QList<DocumentRecord *>{&loading});
    EXPECT_EQ(waitFor(0.2), "-32001 The document is still loading");
    controller->close(loading);
    // Both timeouts carry the code -32001; the message depends on whether a record exists when the
    // limit runs out.
    EXPECT_EQ(waitFor(0.2), "-32001 No document is open");
}

TEST_F(ScriptingDocumentCommandsTest, TheSummaryDescribesTheFirstDocumentOnly)
{
    TesselDocument &document = newLinkedDocument();
    TesselObjectPtr sequence = DocumentTesting::makeObject(QStringLiteral("s"), QStringLiteral("Seq"));
    // Sub-objects count as events but not as objects: the sequence and "env" make 2 objects, and
    // with the three children 5 events.
    for (int i = 0; i < 3; ++i)
        sequence->addSubObject(DocumentTesting::makeObject(QStringLiteral("e%1").arg(i)), false);
    document.model().objects().push_back(sequence);
    document.model().objects().push_back(DocumentTesting::makeObject(QStringLiteral("env")));
    document.notices().setFunctionNotice(QStringLiteral("Ran Reverse"));

    // A second record (a moment of transition) changes nothing.
    presenter.oneDocument = nullptr;
    controller->newDocument();
    ASSERT_EQ(controller->documents().size(), 2);
    EXPECT_EQ(text(result("document.info")),
        R"({"canRedo":false,"canUndo":false,"edited":false,"events":5,"name":"Untitled","notice":"Ran Reverse","objects":2,"open":true,"path":null,"playing":false,"ready":true,"redoName":"","strips":0,"undoGrouping":0,"undoName":""})");
}

TEST_F(ScriptingDocumentCommandsTest, TheGuardClosesOnlyWhatMayBeLost)
{
    newLinkedDocument();
    // The parameter's type is checked before anything closes, so the document is still there
    // afterwards.
    EXPECT_EQ(failure("document.close", R"({"discard":1})"), "-32602 'discard' must be true or false");
    EXPECT_EQ(controller->documents().size(), 1);
    markEdited(controller->documents().first());
    EXPECT_EQ(
        failure("document.new"), R"(-32002 The open document has unsaved changes: save it, or pass "discard": true)");
    EXPECT_EQ(
        failure("document.close"), R"(-32002 The open document has unsaved changes: save it, or pass "discard": true)");
    EXPECT_EQ(controller->documents().size(), 1);
    EXPECT_EQ(text(result("document.close", R"({"discard":true})")), R"({"open":false})");
    EXPECT_TRUE(controller->documents().isEmpty());
    // Closing with nothing open succeeds with the same answer, so a script may repeat it.
    EXPECT_EQ(text(result("document.close")), R"({"open":false})");
    EXPECT_TRUE(presenter.questions.isEmpty());
}

// MARK: Fingerprint

TEST_F(ScriptingDocumentCommandsTest, CanonicalTextFollowsItsRules)
{
    // Keys are given out of order to show the sorting. It goes by character code, not by alphabet:
    // "Z" comes before "a", and "é" after "e".
    TCDictionary ba{{TCKey("b"), TCValue(1)}, {TCKey("a"), TCValue(2)}};
    TCDictionary za{{TCKey("a"), TCValue(1)}, {TCKey("Z"), TCValue(2)}};
    TCDictionary nested{
        {TCKey("é"), TCValue(TCArray{TCValue(true), TCValue()})}, {TCKey("e"), TCValue(TCDictionary())}};
    // More key layouts inside one dictionary's value than the writer keeps at once: the outer one's
    // stays while its entries are written.
    TCArray manyLayouts;
    QByteArray manyLayoutsText = R"({"a":[)";
    for (int i = 0; i < 12; ++i) {
        manyLayouts.append(TCValue(TCDictionary{{TCKey(QStringLiteral("k%1").arg(i)), TCValue(i)}}));
        manyLayoutsText += (i ? "," : "") + QStringLiteral(R"({"k%1":%1})").arg(i).toUtf8();
    }
    manyLayoutsText += R"(],"b":1})";
    // "b" is written after the twelve inner dictionaries, so the outer key order must still be
    // intact once they are done.
    TCDictionary aroundLayouts{{TCKey("b"), TCValue(1)}, {TCKey("a"), TCValue(std::move(manyLayouts))}};
    // Deeper than that: each level's dictionary has keys of its own.
    TCValue deepLayouts(0);
    QByteArray deepLayoutsText = "0";
    // Wraps the value from the inside out: {"d0":0,"z":0}, then {"d1":{"d0":0,"z":0},"z":1}, and
    // so on to d9. "z" sorts after the nested entry, so each level has to return to its own key
    // order after the deeper ones are written.
    for (int level = 0; level < 10; ++level) {
        const QString key = QStringLiteral("d%1").arg(level);
        deepLayouts = TCValue(TCDictionary{{TCKey(key), deepLayouts}, {TCKey("z"), TCValue(level)}});
        deepLayoutsText = "{\"" + key.toUtf8() + "\":" + deepLayoutsText + ",\"z\":" + QByteArray::number(level) + "}";
    }
    // Numbers keep ten significant digits without trailing zeros, so 1/3 becomes 0.3333333333, and
    // both zeros and both signs of NaN share one text. Dates are whole seconds from the Unix epoch
    // rounded down: 1.9 gives 1 and -0.5 gives -1, where truncation would give 0. Quotes and
    // backslashes are escaped but a line break is written as it is, so the text is not strict
    // JSON.
    const struct
    {
        TCValue value;
        const char *canonical;
    } cases[] = {
        {TCValue(), "null"},
        {TCValue(true), "true"},
        {TCValue(false), "false"},
        {TCValue(1), "1"},
        {TCValue(0.0), "0"},
        {TCValue(-0.0), "0"},
        {TCValue(0.1), "0.1"},
        {TCValue(1.0 / 3.0), "0.3333333333"},
        {TCValue(1.5e11), "1.5e+11"},
        {TCValue(1e-5), "1e-05"},
        {TCValue(42.0), "42"},
        {TCValue(-2.5), "-2.5"},
        {TCValue(1.23456789012), "1.23456789"},
        // Whole numbers: ten digits stay whole, more go to the exponent form.
        {TCValue(-7), "-7"},
        {TCValue(9999999999.0), "9999999999"},
        {TCValue(-9999999999LL), "-9999999999"},
        {TCValue(1e10), "1e+10"},
        {TCValue(12345678901LL), "1.23456789e+10"},
        {TCValue(8070450532247928832ULL), "8.070450532e+18"},
        {TCValue(QStringLiteral("plain ascii")), R"("plain ascii")"},
        {TCValue(std::numeric_limits<double>::infinity()), "inf"},
        {TCValue(-std::numeric_limits<double>::infinity()), "-inf"},
        {TCValue(std::nan("")), "nan"},
        {TCValue(-std::nan("")), "nan"},
        {TCValue(QStringLiteral("a\\\"b")), R"("a\\\"b")"},
        {TCValue(QStringLiteral("line\nbreak ü")), "\"line\nbreak ü\""},
        {TCValue(TCDate{1.9 - TCDate::unixEpochOffset}), "date:1"},
        {TCValue(TCDate{-0.5 - TCDate::unixEpochOffset}), "date:-1"},
        {TCValue(QByteArray("abc")), "data:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {TCValue(TCArray()), "[]"},
        {TCValue(TCArray{TCValue(1), TCValue(QStringLiteral("x"))}), R"([1,"x"])"},
        {TCValue(TCDictionary()), "{}"},
        {TCValue(ba), R"({"a":2,"b":1})"},
        {TCValue(za), R"({"Z":2,"a":1})"},
        {TCValue(nested), R"({"e":{},"é":[true,null]})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptingFingerprint::canonical(c.value), QByteArray(c.canonical)) << c.canonical;
    EXPECT_EQ(ScriptingFingerprint::canonical(TCValue(aroundLayouts)), manyLayoutsText);
    EXPECT_EQ(ScriptingFingerprint::canonical(deepLayouts), deepLayoutsText);
}

TEST_F(ScriptingDocumentCommandsTest, TheHashAgreesWithSha256sum)
{
    // The inputs include no bytes at all, and a text with both non-ASCII characters and
    // backslashes.
    for (const QByteArray &bytes : {QByteArray("[]"), QByteArray(), QByteArray("{\"é\":[1,\"a\\\\b\"]}")})
        EXPECT_EQ(ScriptingFingerprint::hash(bytes), sha256sumOf(bytes));
}

TEST_F(ScriptingDocumentCommandsTest, ALargePoolIsHashedAsItsWholeText)
{
    // Several megabytes of text, hashed piece by piece as it is written: the same hash as that of
    // the whole text, by sha256sum too; dictionaries of one layout and of others mixed.
    TesselObjectList objects;
    for (int i = 0; i < 3000; ++i) {
        TesselObjectPtr object = DocumentTesting::makeObject(QStringLiteral("o%1").arg(i));
        // A thousand characters for each of 3000 objects puts the text above the three million
        // bytes asserted below.
        object->setValueForKey(TCValue(QString(1000, QChar(u'a' + i % 26))), TCKey("comment"));
        // Every seventh object gets an extra dictionary under one of three keys: object 0 uses
        // extra0, 7 uses extra1, 14 uses extra2. The layouts therefore change in the middle of the
        // run, and "z" before "a" makes sorting necessary.
        if (i % 7 == 0)
            object->setValueForKey(TCValue(TCDictionary{{"z", i}, {"a", TCValue(QStringLiteral("/x/y%1").arg(i))}}),
                TCKey(QStringLiteral("extra%1").arg(i % 3)));
        objects.push_back(object);
    }
    for (const bool scrub : {false, true}) {
        const QByteArray whole = ScriptingFingerprint::savedForms(objects, scrub);
        // Guards the test's point: with a small text, hashing in pieces and hashing the whole
        // might not differ in the path they take.
        ASSERT_GT(whole.size(), 3'000'000);
        EXPECT_EQ(ScriptingFingerprint::savedFormsHash(objects, scrub), ScriptingFingerprint::hash(whole));
        EXPECT_EQ(ScriptingFingerprint::savedFormsHash(objects, scrub), sha256sumOf(whole));
    }
}

TEST_F(ScriptingDocumentCommandsTest, TheFingerprintCoversContentsAndStripsWhateverTheKeyOrder)
{
    TesselDocument &document = newLinkedDocument();
    // The baseline for the later comparisons: an empty document still has a contents hash, with
    // both counts at 0.
    const ScriptValue empty = result("document.fingerprint");
    EXPECT_EQ(*empty["contents"], ScriptValue("4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945"));
    EXPECT_EQ(*empty["objects"], ScriptValue(0));
    EXPECT_EQ(*empty["events"], ScriptValue(0));

    // Both variants have the same id and values; the order in which the keys are set is the sole
    // difference.
    const auto object = [](bool reversed) {
        TesselObjectPtr made = DocumentTesting::makeObject(QStringLiteral("o"));
        if (reversed) {
            made->setValueForKey(TCValue(2), TCKey("volume"));
            made->setValueForKey(TCValue(QStringLiteral("N")), TCKey("name"));
        } else {
            made->setValueForKey(TCValue(QStringLiteral("N")), TCKey("name"));
            made->setValueForKey(TCValue(2), TCKey("volume"));
        }
        return made;
    };
    document.model().objects().push_back(object(false));
    const ScriptValue first = result("document.fingerprint");
    document.model().objects().front() = object(true);
    const ScriptValue reordered = result("document.fingerprint");
    EXPECT_EQ(first, reordered);
    EXPECT_NE(first["contents"], empty["contents"]);
    // Spells out what is hashed: the canonical text of the object's saved dictionary, inside the
    // brackets of an array.
    EXPECT_EQ(*first["contents"],
        ScriptValue(ScriptingFingerprint::hash("["
            + ScriptingFingerprint::canonical(TCValue(document.model().objects().front()->xmlDictionary())) + "]")));

    Strip strip;
    strip.id = QStringLiteral("strip");
    strip.name = QStringLiteral("One");
    // Strips have a hash of their own, so adding one changes that and leaves the contents hash
    // alone.
    document.strips().setStrips({strip});
    const ScriptValue withStrip = result("document.fingerprint");
    EXPECT_EQ(withStrip["contents"], first["contents"]);
    EXPECT_NE(withStrip["strips"], first["strips"]);
}

// MARK: Undo

TEST_F(ScriptingDocumentCommandsTest, UndoRedoAndUndoAllCountTheirSteps)
{
    TesselDocument &document = newLinkedDocument();
    EXPECT_EQ(failure("document.undo"), "-32000 Nothing to undo");
    EXPECT_EQ(failure("document.redo"), "-32000 Nothing to redo");
    int value = 0;
    threeSteps(*document.undoManager, value);

    // From 3 back to 2: "Step 3" moves to the redo side and "Step 2" becomes the next undo.
    ScriptValue summary = result("document.undo");
    EXPECT_EQ(value, 2);
    EXPECT_EQ(summary["undoName"], ScriptValue("Step 2"));
    EXPECT_EQ(summary["redoName"], ScriptValue("Step 3"));
    summary = result("document.redo");
    EXPECT_EQ(value, 3);
    EXPECT_EQ(summary["canRedo"], ScriptValue(false));

    // The rows run in order on one undo stack, starting at 3. A limit of 2 leaves 1; zero, a
    // negative number and the refused 2.5 undo nothing; no limit undoes the last step. The final
    // row finds nothing left and answers 0, where document.undo would fail.
    const struct
    {
        const char *parameters;
        const char *expected; // the "undone" count, or the failure
        int valueAfter;
    } cases[] = {
        {R"({"limit":2})", "2", 1},
        {R"({"limit":0})", "0", 1},
        {R"({"limit":-5})", "0", 1},
        {R"({"limit":2.5})", "-32602 'limit' must be a whole number", 1},
        {R"({})", "1", 0},
        {R"({})", "0", 0},
    };
    for (const auto &c : cases) {
        const ScriptValue answer = reply("document.undoAll", c.parameters);
        // `expected` holds a count or a failure text, and the presence of "undone" decides which
        // one the reply is compared with.
        if (const std::optional<ScriptValue> undone = answer["result"] ? (*answer["result"])["undone"] : std::nullopt)
            EXPECT_EQ(text(*undone), c.expected) << c.parameters;
        else
            EXPECT_EQ(QString::number(*(*answer["error"])["code"]->intValue()) + u' '
                    + *(*answer["error"])["message"]->stringValue(),
                c.expected)
                << c.parameters;
        EXPECT_EQ(value, c.valueAfter) << c.parameters;
    }
    EXPECT_EQ(result("document.info")["canUndo"], ScriptValue(false));
}

TEST_F(ScriptingDocumentCommandsTest, UndoRightAfterAnEditUndoesItWithItsEventGroupOpen)
{
    TesselDocument &document = newLinkedDocument();
    int value = 0;
    change(*document.undoManager, value, 5, QStringLiteral("Move"));
    // The precondition of the test: the edit has opened the event's group and nothing has closed
    // it yet. The undo must still take back the whole edit, from 5 to 0, and leave it ready for
    // redo.
    ASSERT_EQ(document.undoManager->groupingLevel(), 1);
    EXPECT_EQ(result("document.info")["undoGrouping"], ScriptValue(1));
    const ScriptValue summary = result("document.undo");
    EXPECT_EQ(value, 0);
    EXPECT_EQ(summary["canUndo"], ScriptValue(false));
    EXPECT_EQ(summary["canRedo"], ScriptValue(true));
    EXPECT_EQ(summary["redoName"], ScriptValue("Move"));
}

// MARK: New, open, save

TEST_F(ScriptingDocumentCommandsTest, SavingTakesAPathOrTheDocumentsOwnFile)
{
    newLinkedDocument();
    EXPECT_EQ(failure("document.save"), "-32602 The document has no file yet: give a 'path'");
    EXPECT_EQ(failure("document.save", R"({"path":3})"), "-32602 'path' must be a string");

    const QString home = m_folder.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    // HOME and the current folder belong to the whole process, so both are saved here and put back
    // at the end. In between, "~" and relative paths resolve inside the test's own folder.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    const QString savedCurrent = QDir::currentPath();
    QDir::setCurrent(m_folder.path());

    // Marked edited first, so that "edited" being false in the reply shows that the save cleared
    // it.
    markEdited(controller->documents().first());
    ScriptValue summary = result("document.save", R"({"path":"~/a.tessel"})");
    EXPECT_EQ(summary["path"], ScriptValue(home + QStringLiteral("/a.tessel")));
    EXPECT_EQ(summary["edited"], ScriptValue(false));
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/a.tessel")));

    summary = result("document.save", R"({"path":"b.tessel"})");
    EXPECT_EQ(summary["path"], ScriptValue(m_folder.filePath(QStringLiteral("b.tessel"))));
    // Without a path the save goes to the document's own file, which is now b.tessel: saving to a
    // new path also moves the document there.
    summary = result("document.save");
    EXPECT_EQ(summary["path"], ScriptValue(m_folder.filePath(QStringLiteral("b.tessel"))));

    // A folder that cannot be written: the reply carries the failure, no alert is shown.
    EXPECT_TRUE(failure("document.save", R"({"path":"/proc/nowhere/c.tessel"})").startsWith("-32000 "));
    EXPECT_TRUE(presenter.alerts.isEmpty());

    // Opening: a missing file is refused before anything closes; "~" and relative paths are found.
    EXPECT_EQ(failure("document.open", R"({"path":"~/missing.tessel"})"),
        QStringLiteral("-32000 No file at ") + home + QStringLiteral("/missing.tessel"));
    EXPECT_EQ(failure("document.open", R"({})"), "-32602 'path' must be a string");
    // The two refused opens left the current document in place.
    EXPECT_EQ(controller->documents().size(), 1);
    // No discard is needed, since the last successful save left the document unedited. The opened
    // file replaces it, so the count below is still 1.
    summary = result("document.open", R"({"path":"~/a.tessel"})");
    EXPECT_EQ(summary["path"], ScriptValue(home + QStringLiteral("/a.tessel")));
    EXPECT_EQ(summary["ready"], ScriptValue(true));
    summary = result("document.open", R"({"path":"b.tessel"})");
    EXPECT_EQ(summary["path"], ScriptValue(m_folder.filePath(QStringLiteral("b.tessel"))));
    EXPECT_EQ(controller->documents().size(), 1);

    // An unreadable file: the reader's message, no alert.
    m_folder.write(QStringLiteral("bad.tessel"), "not a document");
    EXPECT_TRUE(failure("document.open", R"({"path":"bad.tessel"})").startsWith("-32000 "));
    EXPECT_TRUE(presenter.alerts.isEmpty());

    // Put back after the last relative path has been used.
    QDir::setCurrent(savedCurrent);
    qputenv("HOME", savedHome);
}

TEST_F(ScriptingDocumentCommandsTest, OpenAndSaveAnswerOnceTheirWorkIsDoneAndLetTheMainThreadTurnMeanwhile)
{
    TesselDocument &document = newLinkedDocument();
    // The number is padded to twelve digits, so the first id ends in 000000000001. The distinct
    // names, kept0 to kept1999, are what the Python check counts later.
    for (int i = 0; i < 2000; ++i)
        document.model().objects().push_back(DocumentTesting::makeObject(
            QStringLiteral("00000000-0000-0000-0000-%1").arg(i + 1, 12, 10, QLatin1Char('0')),
            QStringLiteral("kept%1").arg(i)));
    // The objects were pushed straight into the model's list, so the index is reset before the
    // document is used.
    document.resetObjectIndex();
    markEdited(controller->documents().first());
    const QString file = m_folder.filePath(QStringLiteral("piece.tessel"));

    // Pairs a command with a check that is run inside its reply callback. Checking after the wait
    // could pass even if the reply had come too early.
    struct Call
    {
        const char *method;
        std::function<bool()> doneAtReply;
    };
    // The order matters: the open reads the file that the save has just written, and expects its
    // 2000 objects back.
    const Call calls[] = {
        {"document.save", [&] { return QFile::exists(file) && !controller->documents().first()->isEdited(); }},
        {"document.open",
            [&] {
                const auto [record, opened] = ScriptingCommands::linkedDocument();
                return record != nullptr && record->path() == file && opened != nullptr
                    && opened->model().objects().size() == 2000;
            }},
    };
    for (const Call &call : calls) {
        SCOPED_TRACE(call.method);
        bool turned = false;
        bool replied = false;
        bool turnedBeforeReply = false;
        bool doneAtReply = false;
        std::optional<ScriptValue> answer;
        // A zero timer fires when the event loop next turns. If it has fired by the time of the
        // reply, the main thread was free to handle events while the work ran.
        QTimer::singleShot(0, qApp, [&] { turned = true; });
        registry.respond(QStringLiteral(R"({"jsonrpc":"2.0","id":1,"method":"%1","params":{"path":"%2"}})")
                             .arg(QString::fromLatin1(call.method), file)
                             .toUtf8(),
            [&](std::optional<QByteArray> line) {
                // The flags are copied at this moment because the timer may still fire between the
                // reply and the checks.
                replied = true;
                turnedBeforeReply = turned;
                doneAtReply = call.doneAtReply();
                if (line)
                    answer = ScriptValue::parse(*line);
            });
        EXPECT_FALSE(replied) << "the work runs on a worker, not inside the request";
        ASSERT_TRUE(ShellTesting::waitUntil([&] { return replied; }, 20000));
        EXPECT_TRUE(turnedBeforeReply);
        EXPECT_TRUE(doneAtReply) << "the reply comes once the work is done";
        // Fatal, as the next line dereferences the result; on failure the whole answer is printed.
        ASSERT_TRUE(answer && (*answer)["result"]) << (answer ? text(*answer) : std::string());
        EXPECT_EQ((*(*answer)["result"])["path"], ScriptValue(file));
    }
    EXPECT_EQ(controller->documents().size(), 1);
    EXPECT_TRUE(presenter.alerts.isEmpty());

    // What the save wrote, read by plistlib.
    const auto python = TesselTest::runPython(QStringLiteral(R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    text = repr(plistlib.load(f))
print(sum(1 for i in range(2000) if "'kept%d'" % i in text))
)"),
        {file});
    ASSERT_TRUE(python.succeeded()) << python.describe();
    EXPECT_EQ(python.standardOutput.trimmed(), QByteArray("2000"));
}

TEST_F(ScriptingDocumentCommandsTest, NewClosesADocumentStillLoading)
{
    presenter.oneDocument = nullptr;
    controller->newDocument();
    // Set back before the command runs, so that the replacement can be linked while the first
    // record stays in the loading state. document.new has to close that record rather than wait
    // for it.
    presenter.oneDocument = one.get();
    const ScriptValue summary = result("document.new");
    EXPECT_EQ(summary["ready"], ScriptValue(true));
    EXPECT_EQ(summary["path"], ScriptValue());
    EXPECT_EQ(controller->documents().size(), 1);
}

} // namespace

TEST_F(ScriptingDocumentCommandsTest, FinishEventClosesTheGroupOfAnEditMadeOutsideAnEvent)
{
    TesselDocument &document = newLinkedDocument();
    TCUndoManager &undo = *document.undoManager;
    // Grouping by event is what makes a lone edit open a group, here with no event around to end
    // it.
    undo.setGroupsByEvent(true);
    int value = 0;
    change(undo, value, 1, QStringLiteral("Scripted"));
    EXPECT_EQ(undo.groupingLevel(), 1) << "the edit's group stays open until the loop turns";
    // Closes the open group, taking the level from 1 to 0, and keeps the edit as one named step
    // that can be undone.
    const ScriptValue summary = result("ui.finishEvent");
    EXPECT_EQ(summary["undoGrouping"], ScriptValue(0));
    EXPECT_EQ(summary["undoName"], ScriptValue("Scripted"));
    EXPECT_EQ(summary["canUndo"], ScriptValue(true));
}
