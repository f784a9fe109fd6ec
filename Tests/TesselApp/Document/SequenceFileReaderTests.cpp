/*
 * Checks TesselSequenceFile::read from both sides: which files become an object tree, and the
 * exact words of each refusal. Python's plistlib writes the named fixtures once for the suite,
 * while a test that needs a folder, a fifo or an oversized file makes it in a folder of its own.
 * Fixtures are looked up by name, so a key in the script and the name in a test's table have to
 * agree. refusalOf turns a thrown refusal into text, which lets the tables compare whole messages.
 * The last test feeds the reader XML built from the app's own object dictionary.
 */
#include "TesselApp/Document/TesselSequenceFile.h"

#include "TesselTestSupport.h"

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/TCPropertyList.h>

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QFile>

#include <sys/stat.h>

using namespace TesselTest;

namespace {

// Writes one file per case with plistlib: the name, then the root value and the form. Chains of
// children are built without recursion; plistlib's writer recurses, so its limit is raised.
const char *const fixtureScript = R"PY(
import plistlib, sys
sys.setrecursionlimit(20000)
folder = sys.argv[1]
def obj(kind="TesselObject", **values):
    d = {"type": kind, "name": "n", "start": 0.0, "duration": 1.0, "subObjects": []}
    d.update(values)
    return d
def chain(levels, bad_leaf=None):
    root = obj(name="root")
    node = root
    for level in range(1, levels + 1):
        child = obj(name="level %d" % level)
        node["subObjects"] = [child]
        node = child
    if bad_leaf:
        node.update(bad_leaf)
    return root
cases = {
    "negative-duration": (obj(duration=-1), "xml"),
    "negative-start": (obj(start=-1), "xml"),
    "volume-text": (obj(volume="loud"), "xml"),
    "duration-infinite": (obj(duration=float("inf")), "binary"),
    "start-boolean": (obj(start=True), "xml"),
    "children-no-list": (obj(subObjects={"a": obj()}), "xml"),
    "child-number": (obj(subObjects=[obj(), 5, obj()]), "xml"),
    "no-type": ({"name": "x", "duration": 2.0}, "xml"),
    "empty-type": (obj(kind=""), "xml"),
    "number-type": (obj(kind=5), "xml"),
    "foreign-class": (obj(kind="NSString"), "xml"),
    "legacy-child": (obj(subObjects=[obj("PitchCurve", subObjects=[obj()]), obj("PitchCurve", duration=-2), obj(volume="x")]), "xml"),
    "first-problem": (obj(subObjects=[obj(subObjects=[obj(kind="Nothing")]), obj(duration=-1)]), "xml"),
    "root-array": ([obj()], "xml"),
    "document": ({"objects": [obj()]}, "xml"),
    "typed-root-with-objects": (obj(objects=[1]), "xml"),
    "nested-255": (chain(255), "xml"),
    "nested-256": (chain(256), "xml"),
    "nested-256-binary": (chain(256), "binary"),
    "nested-1000": (chain(1000), "xml"),
    "nested-255-bad-leaf": (chain(255, {"volume": "x"}), "xml"),
    "legacy": (obj("PitchCurve", name="contour", subObjects=[obj(start=-1.5, duration=0.5), obj("PitchCurve")]), "binary"),
}
for name, (root, form) in cases.items():
    fmt = plistlib.FMT_BINARY if form == "binary" else plistlib.FMT_XML
    with open("%s/%s.xml" % (folder, name), "wb") as f:
        plistlib.dump(root, f, fmt=fmt)
)PY";

/// The refusal's message, or an empty text when the file was read.
QString refusalOf(const QString &path)
{
    // Only a Refusal is caught. An exception of another type leaves the helper and fails the
    // calling test, so it can't pass for an accepted file.
    try {
        const TesselObjectPtr object = TesselSequenceFile::read(path);
        // A null object without a refusal would also end in an empty text, which callers take for
        // success; this expectation makes that case fail.
        EXPECT_TRUE(object);
        return {};
    } catch (const TesselSequenceFile::Refusal &refusal) {
        return refusal.message();
    }
}

// Two folders with different lifetimes: s_folder holds the fixtures shared by the whole suite and
// is only read by the tests, m_folder is new for each test because gtest builds a fixture object
// per test.
class SequenceFileReaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new TemporaryFolder;
        // The folder's path becomes sys.argv[1] of the script. A case that plistlib cannot write
        // ends the script with an error, and the report then shows Python's output here instead of
        // a row of missing files later.
        const ProgramResult written = runPython(QString::fromUtf8(fixtureScript), {s_folder->path()});
        ASSERT_TRUE(written.succeeded()) << written.describe();
    }
    static void TearDownTestSuite()
    {
        // The pointer is cleared as well, since gtest sets the suite up again when a run is
        // repeated in the same process.
        delete s_folder;
        s_folder = nullptr;
    }
    // The name comes without its extension. Binary fixtures end in .xml too, so
    // "nested-256-binary" is a binary property list in nested-256-binary.xml and the extension
    // says nothing about the form.
    static QString fixture(const char *name)
    {
        return s_folder->filePath(QString::fromLatin1(name) + QStringLiteral(".xml"));
    }

    static TemporaryFolder *s_folder;
    TemporaryFolder m_folder;
};

TemporaryFolder *SequenceFileReaderTest::s_folder = nullptr;

// The middle of each message in the first table, between the quoted file name and the problem; its
// trailing space separates it from the problem.
const QString notSequence = QStringLiteral("is not a sequence file written by ExportSequence: ");

} // namespace

// Two fixtures hold several problems and fix the order of the checks. In "legacy-child" the second
// child's duration of -2 is reported, not the third child's volume. In "first-problem" the unknown
// type sits one level deeper, inside the first child, and still comes before the second child's
// duration of -1: the tree is walked depth first, not level by level.
TEST_F(SequenceFileReaderTest, ObjectProblemsAreRefusedWithTheFirstProblemFound)
{
    const struct
    {
        const char *file;
        QString problem;
    } cases[] = {
        {"negative-duration", QStringLiteral("a TesselObject has a negative duration")},
        {"volume-text", QStringLiteral("the volume of a TesselObject is no number")},
        {"duration-infinite", QStringLiteral("the duration of a TesselObject is no number")},
        {"start-boolean", QStringLiteral("the start of a TesselObject is no number")},
        {"children-no-list", QStringLiteral("the contents of a TesselObject are no list")},
        {"child-number", QStringLiteral("a TesselObject holds something that is no object")},
        {"no-type", QStringLiteral("an object without a type is no kind of object Tessel knows")},
        {"empty-type", QStringLiteral(" is no kind of object Tessel knows")},
        {"number-type", QStringLiteral("5 is no kind of object Tessel knows")},
        {"foreign-class", QStringLiteral("NSString is no kind of object Tessel knows")},
        {"legacy-child", QStringLiteral("a PitchCurve has a negative duration")},
        {"first-problem", QStringLiteral("Nothing is no kind of object Tessel knows")},
        {"nested-256", QStringLiteral("its objects nest too deeply")},
        {"nested-256-binary", QStringLiteral("its objects nest too deeply")},
        {"nested-1000", QStringLiteral("its objects nest too deeply")},
        {"nested-255-bad-leaf", QStringLiteral("the volume of a TesselObject is no number")},
    };
    for (const auto &c : cases) {
        // For "negative-duration" this gives: "negative-duration.xml" is not a sequence file
        // written by ExportSequence: a TesselObject has a negative duration. The table therefore
        // leaves out the extension and the full stop.
        const QString expected
            = u'"' + QString::fromLatin1(c.file) + QStringLiteral(".xml\" ") + notSequence + c.problem + u'.';
        EXPECT_EQ(refusalOf(fixture(c.file)).toStdString(), expected.toStdString());
    }
}

TEST_F(SequenceFileReaderTest, FileAndRootRefusals)
{
    const QString missing = m_folder.filePath(QStringLiteral("gone.xml"));
    // A folder whose name ends like a sequence file, so the refusal has to come from what is on
    // disk and not from the name.
    const QString folder = m_folder.filePath(QStringLiteral("take.xml"));
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0755), 0);
    const QString huge = m_folder.filePath(QStringLiteral("huge.xml"));
    // One byte above 1 GiB (1024 * 1024 * 1024 = 1073741824). truncate only sets the length, so
    // the test needn't write a gigabyte of data.
    const ProgramResult truncated
        = runProgram(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("1073741825"), huge});
    ASSERT_TRUE(truncated.succeeded()) << truncated.describe();
    // A fifo has attributes but no bytes to read; reading it must not wait for a writer.
    const QString fifo = m_folder.filePath(QStringLiteral("pipe.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString empty = m_folder.write(QStringLiteral("empty.xml"), {});
    // Starts like a real property list and breaks off inside a key, so a look at the first bytes
    // is not enough to refuse it; the parse has to fail.
    const QString garbage = m_folder.write(QStringLiteral("garbage.xml"), "<plist version=\"1.0\"><dict><key>");

    TesselDocumentModel model;
    model.objects().push_back(TesselObject::make());
    const QString document = m_folder.write(QStringLiteral("Piece.tessel"), model.dataRepresentation());

    // The folder appears twice because a path ending in a slash has an empty last part, and the
    // message must still name "take.xml". The two document rows show that the content decides: one
    // has the extension .tessel, the other is an .xml fixture with an "objects" list and no type
    // at its root.
    const struct
    {
        QString path;
        QString message;
    } cases[] = {
        {missing, QStringLiteral("\"gone.xml\" is not there any more.")},
        {folder, QStringLiteral("\"take.xml\" is a folder, not a sequence file written by ExportSequence.")},
        {folder + u'/', QStringLiteral("\"take.xml\" is a folder, not a sequence file written by ExportSequence.")},
        {huge, QStringLiteral("\"huge.xml\" is too large to be a sequence file written by ExportSequence.")},
        {fifo, QStringLiteral("\"pipe.xml\" cannot be read.")},
        {empty, QStringLiteral("\"empty.xml\" is empty, not a sequence file written by ExportSequence.")},
        {garbage,
            QStringLiteral(
                "\"garbage.xml\" is not a sequence file written by ExportSequence: it is no property list.")},
        {fixture("root-array"), QStringLiteral("\"root-array.xml\" is not a sequence file written by ExportSequence.")},
        {document,
            QStringLiteral(
                "\"Piece.tessel\" is a Tessel document. Open it, and ExportSequence what you want from it.")},
        {fixture("document"),
            QStringLiteral(
                "\"document.xml\" is a Tessel document. Open it, and ExportSequence what you want from it.")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusalOf(c.path).toStdString(), c.message.toStdString());

    // The size step itself: exactly 1 GiB still passes.
    EXPECT_TRUE(TesselSequenceFile::fitsSizeLimit(1073741824));
    EXPECT_FALSE(TesselSequenceFile::fitsSizeLimit(1073741825));
}

TEST_F(SequenceFileReaderTest, AcceptedFilesBecomeDetachedObjectTrees)
{
    // A negative start is allowed, unlike a negative duration. A root that has a type counts as a
    // sequence even when it also carries a key "objects", which in an untyped root marks a
    // document.
    for (const char *name : {"negative-start", "typed-root-with-objects"})
        EXPECT_EQ(refusalOf(fixture(name)).toStdString(), "") << name;

    // Binary, although the export writes XML; the legacy kind name is resolved by the model.
    const TesselObjectPtr legacy = TesselSequenceFile::read(fixture("legacy"));
    EXPECT_EQ(legacy->getType(), u"PitchContour");
    // The tree's root has no parent, so it belongs to no other object yet.
    EXPECT_FALSE(legacy->superObject());
    EXPECT_EQ(legacy->valueForKey(u"name"), TCValue("contour"));
    ASSERT_EQ(legacy->subObjects().size(), 2u);
    EXPECT_EQ(legacy->subObjects()[0]->valueForKey(u"start").realValue(), -1.5);
    // The old kind name is resolved below the root as well, not just for the root itself.
    EXPECT_EQ(legacy->subObjects()[1]->getType(), u"PitchContour");

    // The deepest chain that is accepted: a root with 255 levels below it, 256 objects in all. One
    // level more is refused in the first table.
    TesselObjectPtr node = TesselSequenceFile::read(fixture("nested-255"));
    int levels = 0;
    while (!node->subObjects().empty()) {
        node = node->subObjects()[0];
        ++levels;
    }
    EXPECT_EQ(levels, 255);
    EXPECT_EQ(node->valueForKey(u"name"), TCValue("level 255"));
}

TEST_F(SequenceFileReaderTest, ReadsBackWhatTheExportWrites)
{
    // The XML form keeps dates to the whole second.
    const TCValue date(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    TesselObjectPtr sequence = TesselObject::make();
    sequence->setValueForKey(TCValue("Phrase"), "name");
    sequence->setValueForKey(date, "date");
    for (int i = 0; i < 3; ++i) {
        TesselObjectPtr event = TesselObject::make();
        event->setValueForKey(date, "date");
        event->setValueForKey(TCValue(i * 0.5), "start");
        event->setValueForKey(TCValue(0.25), "duration");
        sequence->addSubObject(event, false);
    }
    const QString path
        = m_folder.write(QStringLiteral("Phrase.xml"), TCPropertyList::writeXML(TCValue(sequence->xmlDictionary())));
    const TesselObjectPtr read = TesselSequenceFile::read(path);
    // The read tree consists of new objects, so the two are compared through their dictionaries
    // and not by pointer.
    EXPECT_EQ(read->xmlDictionary(), sequence->xmlDictionary());
}
