/*
 * Checks how a document model is read from property lists, held in memory and written back. The
 * file-based tests let python3's plistlib write the input and judge the output, so a mistake
 * shared by this project's own reader and writer cannot cancel itself out. Each of those tests
 * gets a fresh folder of fixtures, opens some through the model, and may send a save through
 * xmllint and the checking script. The remaining tests stay within the library: they build models
 * in code, pass them through bytes or files and compare values, errors and recorded notifications.
 */
#include "ObjectModelTestSupport.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Pot.h>
#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObjectKinds.h>
#include <TesselCore/TCFiles.h>
#include <TesselCore/TCPropertyList.h>

#include "TesselTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <cerrno>
#include <cmath>

using namespace ObjectModelTest;
using namespace TesselTest;

namespace {

// Writes the peer fixtures with python3's plistlib into the folder named by argv[1].
const char *const writeFixturesScript = R"PY(
import plistlib, sys, datetime, os
out = sys.argv[1]
when = datetime.datetime(2020, 5, 17, 8, 30, 0)

def obj(oid, name, start, **extra):
    d = {"id": oid, "type": "TesselObject", "name": name, "date": when, "start": start,
         "duration": 1.0, "volume": 0, "compatible": True,
         "offsetKeys": ["start", "volume", "pitch", "frequency"], "subObjects": []}
    d.update(extra)
    return d

def write(name, root, fmt=plistlib.FMT_XML):
    with open(os.path.join(out, name), "wb") as f:
        plistlib.dump(root, f, fmt=fmt, sort_keys=False)

seq = obj("00000000-0000-4000-8000-000000000001", "theme", 2.0, subObjects=[
    obj("00000000-0000-4000-8000-000000000002", "late", 3.0),
    obj("00000000-0000-4000-8000-000000000003", "early", 0.5, frequency=440, pitch=69)])
root = {"objects": [seq, obj("00000000-0000-4000-8000-000000000004", "second", 0)],
        "tesselZendrySession": b"\x00\x01session", "nextTesselNumber": 12}
write("xml.tessel", root)
write("binary.tessel", root, plistlib.FMT_BINARY)
write("list-root.tessel", [1, 2, 3])
write("nul-name.tessel", {"objects": [obj("00000000-0000-4000-8000-000000000005", "before\x00after", 0)]},
      plistlib.FMT_BINARY)
write("number-among-objects.tessel", {"objects": [obj("00000000-0000-4000-8000-000000000006", "one", 0), 42,
      obj("00000000-0000-4000-8000-000000000007", "two", 1)]})
legacy = [
    {"type": "PitchCurve", "name": "contour", "audioFileName": "voice.wav", "startOffset": 1.5},
    {"name": "gliss", "frequency": 440, "frequencyB": 660, "glissandoDirection": 0},
    {"name": "up", "frequency": 440, "frequencyB": 660, "glissandoDirection": 1},
]
write("legacy.tessel", {"objects": legacy})
# One dictionary referenced twice per level: a few hundred bytes that describe 2^40 objects.
shared = {"type": "TesselObject", "subObjects": []}
for _ in range(40):
    shared = {"type": "TesselObject", "subObjects": [shared, shared]}
write("shared.tessel", {"objects": [shared]}, plistlib.FMT_BINARY)
)PY";

// Checks our output with python3's plistlib: argv[1] is the file, argv[2] the case.
const char *const checkOutputScript = R"PY(
import plistlib, sys, datetime
with open(sys.argv[1], "rb") as f:
    data = f.read()
assert data.startswith(b"<?xml"), "not XML"
root = plistlib.loads(data)
case = sys.argv[2]
assert isinstance(root, dict), "root"
objects = root["objects"]
assert isinstance(objects, list), "objects"
if case == "kinds":
    seq = objects[0]
    assert seq["name"] == "theme"
    assert type(seq["volume"]) is int, "volume integer"
    assert type(seq["duration"]) is float, "duration real"
    assert seq["compatible"] is True, "boolean"
    assert isinstance(seq["date"], datetime.datetime), "date"
    assert seq["date"] == datetime.datetime(2020, 5, 17, 8, 30, 0), seq["date"]
    names = [c["name"] for c in seq["subObjects"]]
    assert names == ["early", "late"], names
    early = seq["subObjects"][0]
    assert type(early["frequency"]) is int and early["frequency"] == 440
    assert type(early["ratio"]) is float and early["ratio"] == 1.0, "real 1.0 stays real"
    assert early["flag"] is False and type(early["count"]) is int and early["count"] == 1
    assert [o["name"] for o in objects] == ["theme", "second"], "top level in list order"
    assert root["tesselZendrySession"] == b"\x00\x01session"
    assert root["nextTesselNumber"] == 12 and type(root["nextTesselNumber"]) is int
    assert set(root.keys()) == {"objects", "tesselZendrySession", "nextTesselNumber"}, root.keys()
elif case == "nul":
    assert objects[0]["name"] == "before", repr(objects[0]["name"])
elif case == "audio":
    audio = [o for o in objects if o["type"] == "AudioFile"][0]
    ids = audio["registeredLinkedObjectIDS"]
    assert isinstance(ids, list), "ids array"
    assert ids == [sys.argv[3]] if len(sys.argv) > 3 else ids == [], ids
    assert "registeredLinkedObjects" not in audio
elif case == "empty":
    assert root == {"objects": [], "keep": "me"}, root
print("ok")
)PY";

// Gives each test its own temporary folder filled with the fixtures, so a test may save beside
// them without disturbing another. Running these tests needs a working python3.
class TesselDocumentModelFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder path arrives as argv[1]. A fatal failure here makes googletest skip the test
        // body, so no test runs against missing fixtures.
        const ProgramResult result = runPython(QString::fromUtf8(writeFixturesScript), {folder.path()});
        ASSERT_TRUE(result.succeeded()) << result.describe();
    }

    std::unique_ptr<TesselDocumentModel> open(const char *name)
    {
        // A failure is recorded without ending the test, because fatal assertions need a function
        // returning void. The result may therefore be null, and callers check it before use.
        TesselError error;
        auto model = TesselDocumentModel::fromFile(folder.filePath(QString::fromUtf8(name)), &error);
        EXPECT_NE(model, nullptr) << error.description().toStdString();
        return model;
    }

    /// Saves, checks the bytes with xmllint and with the python script, answers the path.
    QString saveAndCheck(
        const TesselDocumentModel &model, const char *name, const char *pythonCase, const QStringList &extra = {})
    {
        const QString path = folder.filePath(QString::fromUtf8(name));
        TesselError error;
        // A failed save is recorded but does not return early; the two outside checks still run on
        // whatever the path holds.
        EXPECT_TRUE(model.writeToFile(path, &error)) << error.description().toStdString();
        expectXmllintAccepts(path);
        // The script sees the path as argv[1], the case as argv[2] and the extra arguments from
        // argv[3] on. It exits with an error at the first failed assertion, and its output then
        // appears in the failure text.
        const ProgramResult result
            = runPython(QString::fromUtf8(checkOutputScript), QStringList{path, QString::fromUtf8(pythonCase)} + extra);
        EXPECT_TRUE(result.succeeded()) << result.describe();
        return path;
    }

    static void expectXmllintAccepts(const QString &path)
    {
        // The skip returns from this helper only, so the caller still goes on to the python check.
        if (!hasProgram("xmllint"))
            GTEST_SKIP() << "xmllint is not installed";
        const ProgramResult lint = runProgram("xmllint", {"--noout", path});
        EXPECT_TRUE(lint.succeeded()) << lint.describe();
    }

    TemporaryFolder folder;
};

// Both fixtures are dumped from the same python dictionary, so any difference between the two
// models comes from reading the format.
TEST_F(TesselDocumentModelFiles, XMLAndBinaryFilesOpenAlike)
{
    auto xml = open("xml.tessel");
    auto binary = open("binary.tessel");
    ASSERT_TRUE(xml && binary);
    for (TesselDocumentModel *model : {xml.get(), binary.get()}) {
        ASSERT_EQ(model->objects().size(), 2u);
        const TesselObjectPtr &theme = model->objects()[0];
        EXPECT_EQ(theme->description(), QStringLiteral("theme"));
        ASSERT_EQ(theme->subObjectsCount(), 2u);
        EXPECT_EQ(theme->subObjects()[0]->description(), QStringLiteral("late")); // list order as stored
        EXPECT_EQ(model->sessionValueForKey(u"nextTesselNumber"), TCValue(12));
        // The explicit length 9 counts the two leading bytes and the seven letters. Without it the
        // byte array would end at the first zero byte and be empty.
        EXPECT_EQ(model->sessionValueForKey(u"tesselZendrySession"), TCValue(QByteArray("\x00\x01session", 9)));
        // The object list is held apart from the session values; the two other root keys are what
        // remains, hence the count of 2.
        EXPECT_FALSE(model->sessionValues().contains(u"objects"));
        EXPECT_EQ(model->sessionValues().size(), 2);
    }
    // Comparing the two trees with each other covers the keys and nested values that the loop does
    // not look at.
    EXPECT_TRUE(xml->objects()[0]->isStructurallyEqualTo(binary->objects()[0].get()));
}

TEST_F(TesselDocumentModelFiles, SavedDocumentKeepsKindsOrderAndSessionValues)
{
    auto model = open("xml.tessel");
    ASSERT_TRUE(model);
    // The fixture stores "late" before "early" and loading keeps that order, so index 1 is "early"
    // although it starts sooner.
    TesselObjectPtr early = model->objects()[0]->subObjects()[1];
    // These three values compare equal or nearly so in python (1.0 == 1, False == 0), so the
    // script tests their types as well. A writer that turned 1.0 into the integer 1 would fail
    // there.
    early->setValueForKey(TCValue(1.0), "ratio");
    early->setValueForKey(TCValue(false), "flag");
    early->setValueForKey(TCValue(1), "count");
    // The frequency the file stores is kept as written; reading does not couple it.
    EXPECT_EQ(early->valueForKey("frequency"), TCValue(440));
    const QString path = saveAndCheck(*model, "saved.tessel", "kinds");

    auto back = TesselDocumentModel::fromFile(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->objects().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The file holds children sorted by start, so the expectation must be sorted too: 3.0 and
        // 0.5 become "early", "late". Sorting a copy leaves the live order untouched for the last
        // check of this test.
        TesselObjectPtr expected = model->objects()[i]->copy();
        expected->sortChronologically();
        EXPECT_TRUE(back->objects()[i]->isStructurallyEqualTo(expected.get()));
        // Ids are compared with the model's own object rather than with the sorted copy.
        EXPECT_EQ(back->objects()[i]->uuid(), model->objects()[i]->uuid());
    }
    // Equality of the whole dictionary also catches a session value that was added or lost on the
    // way.
    EXPECT_EQ(back->sessionValues(), model->sessionValues());
    // The live children keep their order; only the file is sorted.
    EXPECT_EQ(model->objects()[0]->subObjects()[0]->description(), QStringLiteral("late"));
}

TEST_F(TesselDocumentModelFiles, ANameWithNulIsCutInTheFileButKeptLive)
{
    auto model = open("nul-name.tessel");
    ASSERT_TRUE(model);
    const QString live = model->objects()[0]->valueForKey("name").text();
    // The length 12 is six letters, the NUL and five letters. It has to be given, since a search
    // for the terminator would stop after "before".
    EXPECT_EQ(live, QString::fromUtf16(u"before\u0000after", 12));
    saveAndCheck(*model, "nul-saved.tessel", "nul");
    // Cutting must happen on the way out only; the second read shows that saving did not shorten
    // the text in memory.
    EXPECT_EQ(model->objects()[0]->valueForKey("name").text(), live);
}

TEST_F(TesselDocumentModelFiles, RootListAndGarbage)
{
    TesselError error;
    // Opening by path wraps the cause: the outer error names the file, and the underlying one says
    // what was wrong with the root.
    EXPECT_EQ(TesselDocumentModel::fromFile(folder.filePath("list-root.tessel"), &error), nullptr);
    EXPECT_EQ(error.domain(), TesselCoreErrorDomain);
    EXPECT_EQ(error.code(), 1);
    EXPECT_TRUE(error.message().contains("list-root.tessel")) << error.message().toStdString();
    ASSERT_NE(error.underlying(), nullptr);
    EXPECT_EQ(error.underlying()->message(), QStringLiteral("Root of a .tessel document must be a dictionary"));

    // The same bytes are now given to fromData, which has no file name to report, so the root
    // message is expected directly on the error instead of one level down.
    QFile file(folder.filePath("list-root.tessel"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray listRoot = file.readAll();
    struct Case
    {
        QByteArray bytes;
        // Separates bytes that do not parse at all from bytes that parse into a root of the wrong
        // kind, since the two report different error domains.
        bool codecError;
    };
    const Case cases[] = {
        {listRoot, false},
        {TCPropertyList::writeXML(TCValue("text root")), false},
        {TCPropertyList::writeBinary(TCValue(3.5)), false},
        {QByteArray("this is no property list"), true},
        {QByteArray("bplist00\x01\x02"), true},
        {QByteArray(), true},
    };
    for (const Case &c : cases) {
        TesselError e;
        EXPECT_EQ(TesselDocumentModel::fromData(c.bytes, &e), nullptr);
        if (c.codecError) {
            // The codec's own domain reaches the caller here, so a syntax error can be told apart
            // from a document with the wrong structure.
            EXPECT_EQ(e.domain(), TCPropertyList::errorDomain()) << e.description().toStdString();
        } else {
            EXPECT_EQ(e.domain(), QStringLiteral("TesselCoreErrorDomain"));
            EXPECT_EQ(e.code(), 1);
            EXPECT_EQ(e.message(), QStringLiteral("Root of a .tessel document must be a dictionary"));
        }
    }
}

TEST_F(TesselDocumentModelFiles, SharedContainersCannotExpandBeyondTheFileSize)
{
    // The small size proves that the fixture really shares its dictionaries. Written out in full,
    // 40 doublings could never fit in 2000 bytes, and the test would then show nothing about
    // sharing.
    ASSERT_LT(QFileInfo(folder.filePath("shared.tessel")).size(), 2000);
    TesselError error;
    EXPECT_EQ(TesselDocumentModel::fromFile(folder.filePath("shared.tessel"), &error), nullptr);
    EXPECT_EQ(error.domain(), TesselCoreErrorDomain);
    // The refusal has its own code, so callers can distinguish it from the wrong root kind, which
    // is code 1 in the same domain.
    EXPECT_EQ(error.code(), TesselDocumentModel::RepeatsSharedEntries);
    // A file of the same shape written out in full opens.
    TesselObjectPtr nested = TesselObject::make();
    // Each level pairs the tree so far with a copy of it, giving 2^8 = 256 leaves and 511 objects
    // in all. This guards against a limit so strict that ordinary deep documents are refused.
    for (int level = 0; level < 8; ++level)
        nested = makeSequence(0, {nested, nested->copy()});
    TesselDocumentModel model;
    model.objects().push_back(nested);
    auto back = TesselDocumentModel::fromData(TCPropertyList::writeBinary(TCValue(model.rootDictionary())));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->objects()[0]->isStructurallyEqualTo(nested.get()));
}

// A stray 42 between two dictionaries is dropped without failing the load, and the entries after
// it move up: "two" is third in the file but ends at index 1.
TEST_F(TesselDocumentModelFiles, ObjectsHoldingANumberSkipIt)
{
    auto model = open("number-among-objects.tessel");
    ASSERT_TRUE(model);
    ASSERT_EQ(model->objects().size(), 2u);
    EXPECT_EQ(model->objects()[0]->description(), QStringLiteral("one"));
    EXPECT_EQ(model->objects()[1]->description(), QStringLiteral("two"));
}

TEST_F(TesselDocumentModelFiles, LegacyFormsOpen)
{
    auto model = open("legacy.tessel");
    ASSERT_TRUE(model);
    ASSERT_EQ(model->objects().size(), 3u);
    const TesselObjectPtr &contour = model->objects()[0];
    // The old type name "PitchCurve" is replaced in the stored value itself, so a later save would
    // carry the new name.
    EXPECT_EQ(contour->valueForKey("type"), TCValue("PitchContour"));
    // The class is checked only where that kind is registered; the stored type string above must
    // be right either way.
    if (TesselObjectKinds::isKnownKind(u"PitchContour")) {
        EXPECT_EQ(contour->getType(), QStringLiteral("PitchContour"));
    }
    EXPECT_EQ(contour->valueForKey("audioFile"), TCValue("voice.wav"));
    // The old file name key is moved, not duplicated: its value is now under "audioFile". The
    // start offset is dropped.
    EXPECT_FALSE(contour->hasValueForKey("audioFileName"));
    EXPECT_FALSE(contour->hasValueForKey("startOffset"));
    // The old direction 0 becomes -1 and 1 stays 1. The new key is added beside the old one, which
    // keeps its 0, as the last line checks.
    EXPECT_EQ(model->objects()[1]->valueForKey("glissDir"), TCValue(-1));
    EXPECT_EQ(model->objects()[2]->valueForKey("glissDir"), TCValue(1));
    EXPECT_EQ(model->objects()[1]->valueForKey("glissandoDirection"), TCValue(0));
}

TEST_F(TesselDocumentModelFiles, AudioFileRegistryIsSavedAsIds)
{
    TesselDocumentModel model;
    auto audio = TesselObject::make<AudioFile>();
    audio->setValueForKey(TCValue("drums.wav"), "name");
    TesselObjectPtr kept = TesselObject::make();
    model.objects() = {audio, kept};
    // Without an extra argument the script expects an empty id array, so an audio file with
    // nothing registered still writes the key.
    saveAndCheck(model, "audio-none.tessel", "audio");
    audio->registerLinkedObject(kept, true);
    {
        // The inner scope ends the life of this handle. Both registrations count while it lasts,
        // which gives the size 2.
        TesselObjectPtr freed = TesselObject::make();
        audio->registerLinkedObject(freed, false);
        EXPECT_EQ(audio->registeredLinkedObjects().size(), 2u);
    }
    // After the scope only the id of the object still in the model may be written. A registry that
    // kept the other object alive, or wrote its id regardless, would fail the one-element
    // comparison.
    saveAndCheck(model, "audio-one.tessel", "audio", {kept->uuid()});
}

TEST_F(TesselDocumentModelFiles, EmptyModelWritesOnlyObjectsAndSessionValues)
{
    TesselDocumentModel model;
    model.setSessionValueForKey(TCValue("me"), "keep");
    model.setSessionValueForKey(TCValue(1), "dropped");
    // Setting a null value removes the key again, so "dropped" must be absent from the file rather
    // than written as an empty entry.
    model.setSessionValueForKey(TCValue(), "dropped");
    // "objects" is reserved for the object list. The script expects an empty array under it, so
    // this text must not replace the list.
    model.setSessionValueForKey(TCValue("replaced"), "objects");
    const QString path = saveAndCheck(model, "empty.tessel", "empty");
    auto back = TesselDocumentModel::fromFile(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->objects().empty());
    EXPECT_EQ(back->sessionValues(), (TCDictionary{{"keep", TCValue("me")}}));
}

// Parameter edits post no change notification, so nothing that relies on notifications alone could
// learn that an earlier saved form is out of date.
TEST(TesselDocumentModel, PotParameterEditedAfterASaveAppearsInTheNextSave)
{
    TesselDocumentModel model;
    auto pot = TesselObject::make<Pot>();
    TesselObjectPtr folder = makeSequence(0, {pot});
    model.objects().push_back(folder);
    pot->setParameterValue("gain", TCValue(0.5));
    // The first save has to come before the edits: it gives any stored representation the chance
    // to exist and then be wrongly reused.
    ASSERT_FALSE(model.dataRepresentation().isEmpty());

    // With no sender given, the recorder hears every object, so a notification from the enclosing
    // sequence would be caught as well.
    NotificationRecorder recorder;
    pot->setParameterValue("gain", TCValue(0.75));
    pot->setParameterValue("mix", TCValue("wet"));
    EXPECT_TRUE(recorder.entries().empty()); // no change notification
    auto back = TesselDocumentModel::fromData(model.dataRepresentation());
    ASSERT_TRUE(back);
    // The cast succeeds only if loading rebuilt the proper class from the stored type; a plain
    // object would give null.
    auto reread = std::dynamic_pointer_cast<Pot>(back->objects()[0]->subObjects()[0]);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->dictionary().value("parameters"),
        TCValue(TCDictionary{{"gain", TCValue(0.75)}, {"mix", TCValue("wet")}}));

    // A loaded pot stores its parameters once, with one notification, then answers them in place.
    NotificationRecorder rereadRecorder(reread.get());
    // The first call stores the dictionary and notifies, the second finds it in place. That is why
    // two calls leave a single "parameters" entry in the recorder.
    EXPECT_EQ(reread->parameters().value("mix"), TCValue("wet"));
    EXPECT_EQ(reread->parameters().value("gain"), TCValue(0.75));
    EXPECT_EQ(rereadRecorder.changedKeys(), QStringList({"parameters"}));
    pot->replaceParameters({{"only", TCValue(1)}});
    // Removing the last parameter leaves an empty dictionary under the key, not a missing key, and
    // that is what the next save must contain.
    pot->setParameterValue("only", TCValue());
    back = TesselDocumentModel::fromData(model.dataRepresentation());
    EXPECT_EQ(back->objects()[0]->subObjects()[0]->valueForKey("parameters"), TCValue(TCDictionary()));
}

TEST(TesselDocumentModel, NewPotStoresAnEmptyParameterDictionary)
{
    auto pot = TesselObject::make<Pot>();
    // A new pot has no such key until parameters() is first called. That call creates it and posts
    // the one notification; the repeated call must stay silent.
    EXPECT_FALSE(pot->hasValueForKey("parameters"));
    NotificationRecorder recorder(pot.get());
    EXPECT_TRUE(pot->parameters().isEmpty());
    EXPECT_TRUE(pot->parameters().isEmpty());
    EXPECT_EQ(recorder.changedKeys(), QStringList({"parameters"}));
    EXPECT_EQ(pot->xmlDictionary().value("parameters"), TCValue(TCDictionary()));
    // A damaged value starts over empty.
    auto damaged = std::static_pointer_cast<Pot>(
        TesselObject::objectFromXMLDictionary({{"type", TCValue("Pot")}, {"parameters", TCValue(TCArray{1})}}));
    // The array under "parameters" is of the wrong kind, and is treated like no value instead of
    // being converted.
    EXPECT_TRUE(damaged->parameters().isEmpty());
}

// XML 1.0 has no legal way to hold U+0007, not even as a character reference. The test asks only
// that the name returns intact, whatever form the bytes take.
TEST(TesselDocumentModel, ControlCharacterSurvivesASaveAndAReopen)
{
    TesselDocumentModel model;
    TesselObjectPtr object = TesselObject::make();
    const QString name = QString::fromUtf16(u"bell\u0007ring");
    object->setValueForKey(TCValue(name), "name");
    model.objects().push_back(object);
    TesselError error;
    const QByteArray bytes = model.dataRepresentation(&error);
    ASSERT_FALSE(bytes.isEmpty()) << error.description().toStdString();
    auto back = TesselDocumentModel::fromData(bytes, &error);
    ASSERT_TRUE(back) << error.description().toStdString();
    EXPECT_EQ(back->objects()[0]->valueForKey("name").text(), name);
}

TEST(TesselDocumentModel, FailedSavesLeaveTheOldFileAndReportAnError)
{
    TemporaryFolder folder;
    const QString path = folder.write("doc.tessel", "old contents");
    TesselDocumentModel model;
    model.objects().push_back(TesselObject::make());

    // The writer refuses a value that no property list can hold.
    model.objects()[0]->dictionary().insert("hole", TCValue());
    TesselError error;
    EXPECT_TRUE(model.dataRepresentation(&error).isEmpty());
    EXPECT_TRUE(error.isSet());
    error = {};
    EXPECT_FALSE(model.writeToFile(path, &error));
    EXPECT_TRUE(error.isSet());
    // Without this the next save would already fail in the writer and never reach the rename.
    model.objects()[0]->removeObjectForKey("hole");

    // The file system fails at the rename.
    TCSetFileFailureInjection([](TCFileStep step) { return step == TCFileStep::Rename ? EIO : 0; });
    error = {};
    EXPECT_FALSE(model.writeToFile(path, &error));
    // The hook is cleared at once, before any fatal assertion could leave the test, because it
    // would otherwise make later saves fail too.
    TCSetFileFailureInjection({});
    EXPECT_TRUE(error.isSet());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old contents"));
    EXPECT_EQ(folder.path(), QFileInfo(path).absolutePath());
    // The listing must show the document alone, so a file left over from the broken save under
    // another name would fail this.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"doc.tessel"}));

    error = {};
    // With the hook gone the same model saves to the same path, so the earlier failures left
    // nothing that blocks a retry.
    EXPECT_TRUE(model.writeToFile(path, &error)) << error.description().toStdString();
    EXPECT_TRUE(TesselDocumentModel::fromFile(path));
}

TEST(TesselDocumentModel, FileErrorsNameTheFile)
{
    TemporaryFolder folder;
    TesselError error;
    EXPECT_EQ(TesselDocumentModel::fromFile(folder.filePath("missing.tessel"), &error), nullptr);
    EXPECT_TRUE(error.message().contains("missing.tessel")) << error.message().toStdString();
    error = {};
    // A folder is a path that exists but cannot be read as a document; only the presence of an
    // error is required.
    EXPECT_EQ(TesselDocumentModel::fromFile(folder.path(), &error), nullptr);
    EXPECT_TRUE(error.isSet());
    error = {};
    const QString garbage = folder.write("garbage.tessel", "not a plist");
    EXPECT_EQ(TesselDocumentModel::fromFile(garbage, &error), nullptr);
    // Parse errors keep the codec's domain even when opened by path, while the message gains the
    // file name.
    EXPECT_EQ(error.domain(), TCPropertyList::errorDomain());
    EXPECT_TRUE(error.message().contains("garbage.tessel")) << error.message().toStdString();
}

TEST(TesselDocumentModel, SanitisingCopiesOnlyBranchesWithANul)
{
    // This value holds no NUL at any depth and is placed inside the dirty one, so one call meets
    // both kinds of branch.
    const TCValue clean(TCArray{TCValue("a"), TCValue(TCDictionary{{"k", TCValue("v")}})});
    const TCValue dirty(TCDictionary{{"clean", clean}, {"name", TCValue(QString::fromUtf16(u"x\u0000y", 3))},
        {"list", TCValue(TCArray{TCValue(QString::fromUtf16(u"\u0000", 1)), TCValue(2)})}});
    const TCValue sanitized = TCSanitizedPropertyListValue(dirty);
    EXPECT_EQ(sanitized.value("name"), TCValue("x"));
    EXPECT_EQ(sanitized.value("list"), TCValue(TCArray{TCValue(""), TCValue(2)}));
    // Shared storage shows that the untouched branch was passed through, not rebuilt. The next
    // line asks the same of a whole value that needs no change.
    EXPECT_TRUE(sanitized.value("clean").array().sharesStorageWith(clean.array()));
    EXPECT_TRUE(TCSanitizedPropertyListValue(clean).array().sharesStorageWith(clean.array()));
    // The input still has its three characters, so cutting worked on a new value and not on the
    // caller's.
    EXPECT_EQ(dirty.value("name").text().size(), 3);
}

// Letting the writer cut texts must give exactly the bytes of cutting first and writing
// afterwards. The byte comparison also covers which equal texts the writer stores once.
TEST(TesselDocumentModel, AWriteThatEndsTextsAtANulWritesTheSanitisedValuesBytesInBothForms)
{
    const auto withNul
        = [](const QString &before, const QString &after) { return TCValue(before + QChar(u'\0') + after); };
    // Lengths around 32 characters put the NUL before, at and after that point, and the second
    // filler is not ASCII. Binary property lists store such text as UTF-16, so cutting "abc" off
    // the front of it also changes the encoding needed.
    const QString block(32, u'b');
    const QString smile(40, QChar(0x263A));
    // Each text twice, and beside the texts a cut one may equal: sharing must come out the same.
    const std::vector<TCValue> texts{TCValue("short"), TCValue(""), TCValue(QString()), withNul("", "x"),
        withNul("", block), withNul("ab", "cd"), TCValue("ab"), withNul(QString(30, u'y'), "z"),
        TCValue(QString(30, u'y')), withNul(QString(20, u'z'), block + block), TCValue(QString(20, u'z')),
        withNul(block, ""), withNul(block + "tail", block), withNul(block.first(31), "after"), withNul(smile, "x"),
        withNul("abc", smile), TCValue(smile), TCValue(block + block + block)};
    TCArray list;
    // Cut and uncut texts can meet: "ab", NUL, "cd" becomes equal to the plain "ab". The repeats
    // and the nested array make each text occur in several places.
    for (const TCValue &text : texts) {
        list.append(text);
        list.append(text);
        list.append(TCValue(TCArray{text}));
    }
    TCDictionary root{{"list", TCValue(list)}, {"ab", TCValue("ab")}};
    // The key contains a NUL as well as its value, so both routes must also agree on how keys are
    // treated.
    root.insert(TCKey(QString::fromUtf16(u"key\u0000kept", 8)), withNul("value", "cut"));
    const TCValue value(root);

    TCPropertyList::WriteOptions options;
    options.textsEndAtNUL = true;
    const QByteArray bytes = TCPropertyList::writeBinary(value, options);
    EXPECT_EQ(bytes, TCPropertyList::writeBinary(TCSanitizedPropertyListValue(value)));
    EXPECT_EQ(TCPropertyList::read(bytes), TCSanitizedPropertyListValue(value));
    // Guards the equality above: if the option changed nothing for this input, the comparison
    // would prove little.
    EXPECT_NE(TCPropertyList::writeBinary(value), bytes);

    const QByteArray xml = TCPropertyList::writeXML(value, options);
    EXPECT_EQ(xml.toStdString(), TCPropertyList::writeXML(TCSanitizedPropertyListValue(value)).toStdString());
    EXPECT_NE(TCPropertyList::writeXML(value), xml);
    // A document saves the same way.
    TesselDocumentModel model;
    // The value sits one level below the root here, and the document's own save is expected to cut
    // texts without being asked.
    model.setSessionValueForKey(value, "notes");
    TCDictionary saved = TCPropertyList::read(model.dataRepresentation()).dictionary();
    EXPECT_EQ(saved.value("notes"), TCSanitizedPropertyListValue(value));
}

// The alias added first starts at 4 and the second at 0. After the round trip the order follows
// the start, so "TARGET-2" comes back at index 0.
TEST(TesselDocumentModel, AliasSequenceRoundTrip)
{
    TesselDocumentModel model;
    auto sequence = TesselObject::make<AliasSequence>();
    auto first = TesselObject::make<Alias>();
    auto second = TesselObject::make<Alias>();
    first->setTargetID(TCValue("TARGET-1"));
    second->setTargetID(TCValue("TARGET-2"));
    second->setValueForKey(TCValue(0), "start");
    first->setValueForKey(TCValue(4), "start");
    sequence->addSubObject(first, true);
    sequence->addSubObject(second, true);
    model.objects().push_back(sequence);
    auto back = TesselDocumentModel::fromData(model.dataRepresentation());
    ASSERT_TRUE(back);
    auto reread = std::dynamic_pointer_cast<AliasSequence>(back->objects()[0]);
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->subObjectsCount(), 2u);
    auto a = std::dynamic_pointer_cast<Alias>(reread->subObjects()[0]);
    auto b = std::dynamic_pointer_cast<Alias>(reread->subObjects()[1]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->targetID(), TCValue("TARGET-2"));
    EXPECT_EQ(b->targetID(), TCValue("TARGET-1"));
    NotificationRecorder recorder(b.get());
    // A null target removes the key instead of storing an empty value, and still posts one change
    // notification under "targetID".
    b->setTargetID(TCValue());
    EXPECT_FALSE(b->hasValueForKey("targetID"));
    EXPECT_EQ(recorder.changedKeys(), QStringList({"targetID"}));
}

} // namespace

