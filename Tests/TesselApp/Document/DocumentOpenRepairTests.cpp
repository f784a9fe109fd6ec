/*
 * Damages a small document in many ways, opens it, and checks that the result is valid and that
 * the notice names what was changed. The bytes come from python3's plistlib, so the reader is
 * tested on input that the application did not write itself. A python statement goes through the
 * fixture into bytes, and the tests give these to TesselDocument::open, either directly or
 * together with a result that readAhead worked out on another thread. Most damage must be repaired
 * with the objects kept; a root or an object list of the wrong type must be refused with a reason.
 */
#include "DocumentTestSupport.h"

#include "TesselApp/Document/DocumentFileWrapper.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Scripting/ScriptingValidation.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/TesselDocumentModel.h>

#include <QtCore/QFile>

#include <thread>

using namespace DocumentTesting;

namespace {

// python3's plistlib writes each document: a sequence of two events and one strip whose layer
// shows it, with one value set by the case. The cases are python statements on `doc`, `seq`, `e1`,
// `e2`, `session` and `strip`.
constexpr const char *writer = R"(
import math, plistlib, sys
e1 = {"type": "TesselObject", "id": "E1", "name": "e1", "start": 0.0, "duration": 0.5, "frequency": 440.0,
      "pitch": 69, "volume": -12.0, "subObjects": []}
e2 = {"type": "TesselObject", "id": "E2", "name": "e2", "start": 1.0, "duration": 0.5, "frequency": 220.0,
      "volume": -6.0, "subObjects": []}
seq = {"type": "TesselObject", "id": "SEQ", "name": "seq", "start": 0.0, "duration": 1.5, "subObjects": [e1, e2]}
env = {"type": "Envelope", "id": "ENV", "name": "env", "start": 0.0, "duration": 1.0, "sampleRate": 48000.0,
       "subObjects": []}
layer = {"id": "L1", "name": "Layer 1", "containerType": "TesselObject", "objectID": "SEQ", "hidden": False,
         "snapXEnabled": False, "snapXStep": 250.0, "snapYEnabled": False, "snapYStep": 1.0}
strip = {"id": "S1", "name": "Strip 1", "layers": [layer], "activeLayerID": "L1", "height": 180.0,
         "showGrid": False, "muted": False, "solo": False}
session = {"strips": [strip], "activeStripID": "S1"}
doc = {"objects": [seq, env]}
raw = None
exec(sys.argv[2])
doc["tesselZendrySession"] = raw if raw is not None else plistlib.dumps(session, fmt=plistlib.FMT_BINARY)
with open(sys.argv[1], "wb") as out:
    plistlib.dump(doc, out, fmt=plistlib.FMT_BINARY)
)";

class DocumentOpenRepair : public DocumentTest
{
protected:
    // Runs the writer with the path and the statement as its two arguments. The script executes
    // the statement before it serializes anything, and seq holds e1 and e2 themselves, so
    // e1['pitch'] = math.nan reaches doc without further work. The session is packed after the
    // statement as well, unless the statement sets raw, which is then stored as it is. Each call
    // writes the same file again.
    QByteArray written(const char *statement)
    {
        const QString path = m_folder.filePath(QStringLiteral("case.tessel"));
        const TesselTest::ProgramResult made
            = TesselTest::runPython(QString::fromLatin1(writer), {path, QString::fromLatin1(statement)});
        // This cannot be an ASSERT: a fatal assertion returns without a value, which does not
        // compile in a method that returns QByteArray.
        EXPECT_TRUE(made.succeeded()) << made.describe();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(DocumentOpenRepair, WhatOpensIsValidAndTheNoticeNamesWhatWasRepaired)
{
    struct Case
    {
        // Run inside the writer, so it may use its names and the modules it imports, such as math.
        const char *statement;
        /// Words the notice holds; none when nothing needs repairing.
        std::vector<const char *> named;
    };
    // The finite values matter as much as nan and inf: -1e308, -5 and 1e300 show that the range is
    // checked too. Where the words stop at "now ", the test leaves the replacement number open.
    // For a repeated id the later holder is named: e2 gives way to e1, and Strip 2, a copy of
    // strip with the same S1, gives way to Strip 1. The last case damages three values at once and
    // expects one notice that counts them.
    const std::vector<Case> cases{
        {"pass", {}},
        {"e1['pitch'] = math.nan", {"seq/e1: pitch was nan"}},
        {"e1['frequency'] = math.inf", {"seq/e1: frequency was inf"}},
        {"e2['volume'] = -math.inf", {"seq/e2: volume was -inf, now its initial value"}},
        {"env['sampleRate'] = math.nan", {"env: sampleRate was nan"}},
        {"e1['start'] = math.nan", {"e1: start was nan, now its initial value"}},
        {"e2['duration'] = -1e308", {"seq/e2: duration was -1e+308, now its initial value"}},
        {"e1['duration'] = -1", {"seq/e1: duration was -1"}},
        {"e2['id'] = 'E1'", {"seq/e2: its id E1 was held by another object"}},
        {"e2['id'] = 7", {"seq/e2: its id was no text"}},
        {"layer['objectID'] = 'GONE'", {"strip Strip 1, layer Layer 1: the object GONE it showed is not in the document"}},
        {"strip['activeLayerID'] = 'L9'", {"strip Strip 1: its active layer L9 is not one of its layers"}},
        {"session['activeStripID'] = 'S9'", {"the timeline: the active strip S9 is not one of the strips"}},
        {"session['strips'] = [strip, dict(strip, name='Strip 2')]", {"strip Strip 2: its id S1 was held by another strip"}},
        {"strip['height'] = -5", {"strip Strip 1: height was -5, now "}},
        {"strip['height'] = math.nan", {"strip Strip 1: height was nan, now "}},
        {"strip['height'] = 1e300", {"strip Strip 1: height was 1e+300, now "}},
        {"session['pixelsPerSecond'] = math.nan", {"the timeline: pixelsPerSecond was nan, now absent"}},
        {"session['pixelsPerSecond'] = -3.0", {"the timeline: pixelsPerSecond was -3, now absent"}},
        {"session['pixelsPerSecond'] = 1e300", {"the timeline: pixelsPerSecond was 1e+300, now "}},
        {"raw = session", {"the timeline: its record was stored as a dictionary, not as data; read as it is"}},
        {"e1['pitch'] = math.nan; e2['frequency'] = math.nan; layer['objectID'] = 'GONE'",
            {"Tessel repaired 3 values of \u201Ccase.tessel\u201D as it opened: ", "pitch", "frequency", "GONE"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        TesselError error;
        // Only the bytes and this name go in, so the name quoted in the notice comes from the
        // wrapper and not from the path python wrote to.
        const std::unique_ptr<TesselDocument> document = TesselDocument::open(
            DocumentFileWrapper{written(c.statement), true, false, QStringLiteral("case.tessel")}, &error);
        // Fatal, since every check below dereferences the document.
        ASSERT_TRUE(document) << error.message().toStdString();
        // The notice could tell of a repair that was not carried out; this looks at the opened
        // document itself.
        EXPECT_EQ(ScriptingValidation::problems(*document), QStringList());
        // No notice and an empty notice count as the same here.
        const QString notice = document->notices().functionNotice().value_or(QString());
        // The "pass" case is the control: an undamaged document must not be reported as repaired.
        if (c.named.empty())
            EXPECT_EQ(notice, QString());
        else
            EXPECT_TRUE(notice.startsWith(QStringLiteral("Tessel repaired "))) << notice.toStdString();
        // Read as UTF-8 because the last case holds typographic quotation marks. Each phrase is
        // looked for by itself, so the order of the repairs within the notice is left open.
        for (const char *words : c.named)
            EXPECT_TRUE(notice.contains(QString::fromUtf8(words))) << notice.toStdString();
        // Nothing is lost: every object is there and the strip still has its layer.
        EXPECT_EQ(document->objectIndex().size(), 4);
        // front() needs a strip to be there. The count of layers also holds for the 'GONE' case: a
        // layer whose object is missing is kept, not removed.
        ASSERT_FALSE(document->strips().strips().isEmpty());
        EXPECT_EQ(document->strips().strips().front().layers.size(), 1);
    }
}

// Opens the same bytes three times: here has no help, taken gets the worker's result, and again
// gets that same result once more. The last two must match the first.
TEST_F(DocumentOpenRepair, AnOpenWorkedOutOnAWorkerOpensAsTheBytesOpenHere)
{
    // The reading, its repairs, the migrations and the index are made on a worker; the main thread
    // takes the document in. A repeated id is given a new one, which differs between two opens. The
    // objects are dated: an object without a date is dated when it is read.
    const struct
    {
        const char *statement;
        // False where the open invents an id. The notice text and the root dictionary may then
        // differ between two opens, so just the number of objects and the presence of a notice are
        // compared.
        bool sameIDs;
    } cases[] = {
        {"pass", true},
        {"e1['pitch'] = math.nan", true},
        {"e2['id'] = 'E1'", false},
        {"layer['objectID'] = 'GONE'", true},
        {"e1['audioFileStart'] = 1.5; e2['positionYB'] = 2.0", true},
        {"doc['objects'].append({'type': 'Automation', 'id': 'AUTO', 'name': 'auto', 'start': 0.0, 'duration': 1.0, "
         "'subObjects': [{'type': 'TesselObject', 'id': 'P0', 'name': 'p0', 'start': 0.0, 'duration': 0.0, "
         "'volume': -6.0, 'subObjects': [], 'date': d}], 'date': d})",
            true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        // Two lines that date the four standard objects go before the statement; the appended
        // automation and its point carry d themselves. The temporary string behind c_str() lives
        // until written() has returned.
        const QByteArray bytes = written((std::string("import datetime; d = datetime.datetime(2020, 1, 1)\n"
                                                      "for o in (seq, e1, e2, env): o['date'] = d\n")
            + c.statement)
                                             .c_str());
        const DocumentFileWrapper wrapper{bytes, true, false, QStringLiteral("case.tessel")};
        std::shared_ptr<DocumentOpenAhead> ahead;
        std::thread worker([&] { ahead = TesselDocument::readAhead(bytes); });
        // The worker writes ahead through a reference, so it must have finished before ahead is
        // read. Its thread is gone by the time the document is opened.
        worker.join();
        TesselError error;
        const std::unique_ptr<TesselDocument> here = TesselDocument::open(wrapper, &error);
        ASSERT_TRUE(here) << error.message().toStdString();
        const std::unique_ptr<TesselDocument> taken = TesselDocument::open(wrapper, &error, nullptr, ahead);
        // What was worked out is taken once: a second open reads the bytes again.
        const std::unique_ptr<TesselDocument> again = TesselDocument::open(wrapper, &error, nullptr, ahead);
        // Both documents stay owned by their unique_ptr; the loop only borrows them.
        for (TesselDocument *document : {taken.get(), again.get()}) {
            ASSERT_TRUE(document) << error.message().toStdString();
            EXPECT_EQ(ScriptingValidation::problems(*document), QStringList());
            EXPECT_EQ(document->objectIndex().size(), here->objectIndex().size());
            EXPECT_EQ(document->notices().functionNotice().has_value(), here->notices().functionNotice().has_value());
            if (c.sameIDs) {
                EXPECT_EQ(document->notices().functionNotice(), here->notices().functionNotice());
                // Compares the whole content, which is why the dates had to be fixed beforehand.
                EXPECT_EQ(document->model().rootDictionary(), here->model().rootDictionary());
            }
            // The automations read on the worker belong to the thread that plays them.
            for (const TesselObjectPtr &object : document->objectIndex()) {
                // Just the case that appends an Automation gets past this cast; it was read on the
                // worker, yet must now belong to the thread running the test.
                if (const auto *automation = dynamic_cast<const Automation *>(object.get())) {
                    EXPECT_TRUE(automation->isOnOwningThread());
                }
            }
        }
        // Compares pointers, not contents: the two documents must not share their objects,
        // although both were given the same ahead.
        EXPECT_NE(taken->model().objects().front(), again->model().objects().front());
    }
    // A refusal worked out ahead is the refusal of the bytes.
    const QByteArray broken("<?xml version=\"1.0\"?><plist><array/></plist>");
    // The bytes are well-formed, but their root is an array. readAhead still returns a result for
    // them, and the refusal comes out when fromDataAhead takes it.
    TesselError refused, handed;
    EXPECT_FALSE(TesselDocument::fromData(broken, &refused));
    EXPECT_FALSE(TesselDocument::fromDataAhead(*TesselDocument::readAhead(broken), &handed));
    EXPECT_EQ(handed.code(), refused.code());
    EXPECT_EQ(handed.message(), refused.message());
}

// A dictionary in place of data can still be read as the record, as a case above shows; a text
// cannot, so the strips start empty. The whole notice is compared, including "one value" in the
// singular.
TEST_F(DocumentOpenRepair, ASessionRecordOfNoRecordsFormIsNamed)
{
    TesselError error;
    const std::unique_ptr<TesselDocument> document = TesselDocument::open(
        DocumentFileWrapper{written("raw = 'hello'"), true, false, QStringLiteral("case.tessel")}, &error);
    ASSERT_TRUE(document) << error.message().toStdString();
    EXPECT_EQ(document->notices().functionNotice(),
        QStringLiteral("Tessel repaired one value of \u201Ccase.tessel\u201D as it opened: the timeline: its record "
                       "was stored as a text, not as data; the strips start empty."));
    // The index counts nested objects too: seq, e1, e2 and env. Damage to the session leaves them
    // alone.
    EXPECT_EQ(document->objectIndex().size(), 4);
}

TEST_F(DocumentOpenRepair, ARootWhoseObjectsAreNoListIsRefusedWithTheReason)
{
    // A text, a dictionary and a number stand for the types that are no list. The dictionary even
    // holds a valid object, which must not be picked out of it.
    for (const char *statement : {"doc['objects'] = 'hello'", "doc['objects'] = {'a': seq}", "doc['objects'] = 5"}) {
        SCOPED_TRACE(statement);
        TesselError error;
        QString suggestion;
        const std::unique_ptr<TesselDocument> document = TesselDocument::open(
            DocumentFileWrapper{written(statement), true, false, QStringLiteral("case.tessel")}, &error, &suggestion);
        EXPECT_FALSE(document);
        // Only the end is fixed, so the suggestion may begin with other words.
        EXPECT_TRUE(suggestion.endsWith(QStringLiteral("The document's \"objects\" is not a list of objects")))
            << suggestion.toStdString();
    }
}

} // namespace
