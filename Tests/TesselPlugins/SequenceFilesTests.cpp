/*
 * Drives the export functions into a temporary folder and judges the files by reading them back
 * with TCPropertyList, with Python's plistlib and, where it is installed, with xmllint. The
 * prepare callback of TesselRunSequenceFunction sets outputFile or outputDirectory before the
 * function performs, and the context then shows whether a notice, an error or nothing was
 * reported. Exported trees must come out in start order with the kinds of their values kept, while
 * listings are compared byte by byte. The last test calls the naming helper directly.
 */
#include "SequenceFunctionsTestSupport.h"

#include <TesselPlugins/SequenceFiles/TesselSequenceFileWriting.h>

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCPropertyList.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

using namespace TesselTest;

namespace {

// A file that cannot be opened reads as empty, so a missing export shows up as a failed comparison
// or parse.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two levels of nesting, children stored out of start order, values of every kind.
TesselObjectPtr nestedPiece()
{
    const TesselObjectPtr piece = TesselMakeSequence(
        {{2, 1, {{"frequency", 440.0}, {"description", "line\nbreak"}}}, {0.5, 1, {{"csoundInstrument", 3}}}}, "piece");
    const TesselObjectPtr inner
        = TesselMakeSequence({{1, 0.25, {{"colour", "FF0000"}}}, {0, 0.5, {{"muted", true}}}}, "inner");
    inner->setValueForKey(1.0, TCKey("start"));
    const TesselObjectPtr deepest = TesselMakeSequence({{0.2, 0.1, {{"pitch", 60}}}}, "deepest");
    inner->addSubObject(deepest, true);
    // The starts 2, 0.5 and 1 make this sequence the second child once the piece is sorted. The
    // whole tree has eight nodes: the piece, its two events, the inner sequence, its two events,
    // the deepest sequence and its one event.
    piece->addSubObject(inner, true);
    return piece;
}

// Walks both trees in step and pairs children by index, so the same children in another order
// count as a difference. The size check leaves this call before an index can run past the end of
// b's children.
void expectSameTree(const TesselObject &a, const TesselObject &b)
{
    EXPECT_TRUE(a.isEquivalentTo(&b, true)) << TCValue(a.dictionary()).debugDescription().toStdString() << " vs "
                                            << TCValue(b.dictionary()).debugDescription().toStdString();
    ASSERT_EQ(a.subObjects().size(), b.subObjects().size());
    for (std::size_t i = 0; i < a.subObjects().size(); ++i)
        expectSameTree(*a.subObjects()[i], *b.subObjects()[i]);
}

// Loads each path given on the command line and prints the total number of nodes. A failed check
// ends the script through sys.exit with a text, which Python writes to standard error with a
// non-zero exit status. The start needs its extra test for bool because bool is a subclass of int
// in Python.
const char *const plistCheck = R"(
import plistlib, sys, datetime
def check(node, depth):
    for key in ('xmlDictionary', '_sourceID'):
        if key in node: sys.exit('%s written' % key)
    if not isinstance(node['id'], str) or not isinstance(node['type'], str): sys.exit('id or type')
    if not isinstance(node['date'], datetime.datetime): sys.exit('date is %r' % (node['date'],))
    if not isinstance(node['start'], (int, float)) or isinstance(node['start'], bool): sys.exit('start')
    kids = node.get('subObjects', [])
    starts = [k['start'] for k in kids]
    if starts != sorted(starts): sys.exit('children out of order: %r' % starts)
    return 1 + sum(check(k, depth + 1) for k in kids)
total = 0
for path in sys.argv[1:]:
    with open(path, 'rb') as f:
        root = plistlib.load(f)
    total += check(root, 0)
    for node in [root] + root.get('subObjects', []):
        if 'csoundInstrument' in node and not (isinstance(node['csoundInstrument'], int) and node['csoundInstrument'] == 3):
            sys.exit('integer kind lost')
        if 'muted' in node and node['muted'] is not True: sys.exit('boolean kind lost')
print(total)
)";

} // namespace

TEST(TesselSequenceFiles, ExportSequenceReadsBackAsTheSameTree)
{
    TemporaryFolder folder;
    const TesselObjectPtr piece = nestedPiece();
    const QString path = folder.filePath("piece.xml");
    const auto run = TesselRunSequenceFunction("ExportSequence", {}, {{"source", piece}},
        [&](TesselRecordingFunctionContext &context) { context.outputFile = path; });
    EXPECT_EQ(run.context->log, QStringList{"notice: Exported to piece.xml"});
    // The file is the whole result; the function hands back no object.
    EXPECT_FALSE(run.output);
    TesselError error;
    const TCValue form = TCPropertyList::read(readAll(path), &error);
    ASSERT_TRUE(form.isDictionary()) << error.message().toStdString();
    const TesselObjectPtr back = TesselObject::objectFromXMLDictionary(form.dictionary());
    ASSERT_TRUE(back);
    // The file holds the children in start order at every level.
    const TesselObjectPtr sorted = piece->copy();
    // The order of the two sorts matters: index 1 is the inner sequence only after the first one
    // has arranged the piece as 0.5, 1, 2. The deepest sequence has a single child and needs no
    // sorting.
    sorted->sortChronologically();
    sorted->subObjects()[1]->sortChronologically();
    expectSameTree(*sorted, *back);
    // The id is compared with that of the original piece, so an export must carry it over and not
    // issue a new one.
    EXPECT_EQ(back->valueForKey(u"id"), piece->valueForKey(u"id"));

    const ProgramResult plist = runPython(QString::fromUtf8(plistCheck), {path});
    EXPECT_TRUE(plist.succeeded()) << plist.describe();
    // The script counts every node, so 8 shows that no level of the tree was dropped.
    EXPECT_EQ(plist.standardOutput.trimmed(), "8");
    // xmllint is an extra check of the XML; the test still passes where it is not installed.
    if (hasProgram("xmllint")) {
        const ProgramResult lint = runProgram("xmllint", {"--noout", path});
        EXPECT_TRUE(lint.succeeded()) << lint.describe();
    }
}

TEST(TesselSequenceFiles, WhatPlistlibWritesExportsWithItsKindsKept)
{
    TemporaryFolder folder;
    const QString input = folder.filePath("in.xml");
    const QString output = folder.filePath("out.xml");
    // This input comes from plistlib, not from the exporter, so a mistake shared by the program's
    // own writer and reader cannot hide. Its children are out of order on both levels (2 before 1,
    // 0.5 before 0.25), and it carries an integer, a boolean, a date and raw bytes. Each id is
    // made from the start as passed, so the root gets ID-0.
    const ProgramResult write = runPython(QStringLiteral(R"(
import plistlib, sys, datetime
when = datetime.datetime(2024, 5, 6, 7, 8, 9)
def event(start, **values):
    node = {'type': 'TesselObject', 'id': 'ID-%s' % start, 'name': 'e', 'start': float(start), 'duration': 1.0,
            'date': when}
    node.update(values)
    return node
root = event(0, name='root', subObjects=[event(2, csoundInstrument=7, muted=True),
                                         event(1, subObjects=[event(0.5, label='x'), event(0.25, blob=b'\x00\x01')])])
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(root, f, fmt=plistlib.FMT_XML)
)"),
        {input});
    ASSERT_TRUE(write.succeeded()) << write.describe();
    const TCValue form = TCPropertyList::read(readAll(input));
    ASSERT_TRUE(form.isDictionary());
    const TesselObjectPtr root = TesselObject::objectFromXMLDictionary(form.dictionary());
    const auto run = TesselRunSequenceFunction("ExportSequence", {}, {{"source", root}},
        [&](TesselRecordingFunctionContext &context) { context.outputFile = output; });
    // The test stops here if the export failed, since the next script needs the file.
    ASSERT_EQ(run.context->log, QStringList{"notice: Exported to out.xml"});
    // After sorting, the child at 1.0 comes first, so kids[0] is the one with children and kids[1]
    // the one with the instrument. The integer is tested by its exact type because isinstance
    // would also accept a boolean.
    const ProgramResult check = runPython(QStringLiteral(R"(
import plistlib, sys, datetime
with open(sys.argv[1], 'rb') as f:
    root = plistlib.load(f)
kids = root['subObjects']
if [k['start'] for k in kids] != [1.0, 2.0]: sys.exit('order %r' % ([k['start'] for k in kids],))
inner = kids[0]['subObjects']
if [k['start'] for k in inner] != [0.25, 0.5]: sys.exit('inner order')
if inner[0]['blob'] != b'\x00\x01' or inner[1]['label'] != 'x': sys.exit('values lost')
two = kids[1]
if type(two['csoundInstrument']) is not int or two['muted'] is not True: sys.exit('kinds lost')
if two['date'] != datetime.datetime(2024, 5, 6, 7, 8, 9): sys.exit('date %r' % (two['date'],))
if root['id'] != 'ID-0' or 'xmlDictionary' in root or '_sourceID' in root: sys.exit('keys')
)"),
        {output});
    EXPECT_TRUE(check.succeeded()) << check.describe();
}

TEST(TesselSequenceFiles, ExportSubObjectsNamesFilesInsideTheFolder)
{
    TemporaryFolder folder;
    // Each name stands for one rule. "untitled" is replaced by the name of the sequence, slashes
    // become underscores, and the long name is cut. The number in front counts from 1 and keeps
    // the two "piece" files apart.
    const TesselObjectPtr piece = TesselMakeSequence(
        {{0, 1, {{"name", "untitled"}}}, {1, 1, {{"name", "bass"}}}, {2, 1, {{"name", "untitled"}}},
            {3, 1, {{"name", "a/../b"}}}, {4, 1, {{"name", QString(300, QChar(0x00E9))}}}},
        "piece");
    // The exports get a subfolder of their own, so a file that landed one level up would show in
    // the parent's listing below.
    QDir(folder.path()).mkdir("out");
    const QString out = folder.filePath("out");
    const auto run = TesselRunSequenceFunction("ExportSubObjects", {}, {{"source", piece}},
        [&](TesselRecordingFunctionContext &context) { context.outputDirectory = out; });
    EXPECT_EQ(run.context->log, QStringList{"notice: Exported 5 file(s) to out"});
    QStringList files = QDir(out).entryList(QDir::Files, QDir::Name);
    // The accented letter takes two bytes in UTF-8, so the limit of 200 bytes for a base name
    // leaves 100 of the 300 letters. The number and the extension are not counted in that limit.
    const QString longName = QStringLiteral("5_%1.xml").arg(QString(100, QChar(0x00E9)));
    EXPECT_EQ(files, (QStringList{"1_piece.xml", "2_bass.xml", "3_piece.xml", "4_a_.._b.xml", longName}));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{});
    QStringList paths;
    for (const QString &file : files)
        paths.append(QDir(out).filePath(file));
    const ProgramResult plist = runPython(QString::fromUtf8(plistCheck), paths);
    EXPECT_TRUE(plist.succeeded()) << plist.describe();
    if (hasProgram("xmllint")) {
        const ProgramResult lint = runProgram("xmllint", QStringList{"--noout"} + paths);
        EXPECT_TRUE(lint.succeeded()) << lint.describe();
    }
    // A source without children is no error: the function still reports, with a count of 0.
    const auto empty = TesselRunSequenceFunction("ExportSubObjects", {}, {{"source", TesselMakeSequence({}, "x")}},
        [&](TesselRecordingFunctionContext &context) { context.outputDirectory = out; });
    EXPECT_EQ(empty.context->log, QStringList{"notice: Exported 0 file(s) to out"});
    // The folder "gone" is never created. Exactly one error is expected, naming the first file,
    // and not one for each of the five children.
    const auto missing = TesselRunSequenceFunction("ExportSubObjects", {}, {{"source", piece}},
        [&](TesselRecordingFunctionContext &context) { context.outputDirectory = folder.filePath("gone"); });
    ASSERT_EQ(missing.context->errors.size(), 1);
    EXPECT_TRUE(missing.context->errors[0].startsWith("ExportSubObjects: could not write 1_piece.xml — "));
}

TEST(TesselSequenceFiles, Listings)
{
    TemporaryFolder folder;
    const QString path = folder.filePath("list.txt");
    // All runs with this preset write to the same file, so each listing has to be read before the
    // next export replaces it.
    const auto preset = [&](TesselRecordingFunctionContext &context) { context.outputFile = path; };
    // The second event has no gain and must still produce an empty line, so that line n belongs to
    // event n. Carriage return, line feed and U+2028 would each break a line; each becomes one
    // space, which is why "a" and "b" end up two spaces apart.
    const TesselObjectPtr source = TesselMakeSequence(
        {{0, 1, {{"gain", 440.0}}}, {1, 1}, {2, 1, {{"gain", 220.5}}}, {3, 1, {{"gain", "a\r\nb\u2028c"}}}});
    const auto run
        = TesselRunSequenceFunction("ExportParameterListing", {{"parameter", "gain"}}, {{"source", source}}, preset);
    EXPECT_EQ(run.context->log, QStringList{"notice: Exported to list.txt"});
    EXPECT_EQ(readAll(path), QByteArray("440\n\n220.5\na  b c\n"));

    // The value list reads the listing back onto the same events.
    const TesselObjectPtr again = TesselMakeSequence({{0, 1}, {1, 1}, {2, 1}, {3, 1}});
    TesselRunSequenceFunction(
        "ApplyValueList", {{"parameter", "gain"}}, {{"target", again}, {"list", TesselMakeDataFile(path)}});
    // The text 220.5 comes back as a number, while a line that is not a number stays text.
    // Reaching the third event correctly also depends on the empty line for the second.
    EXPECT_EQ(again->subObjects()[2]->valueForKey(u"gain"), TCValue(220.5));
    EXPECT_EQ(again->subObjects()[3]->valueForKey(u"gain"), TCValue("a  b c"));

    const TesselObjectPtr grid = TesselMakeSequence({{0, 1, {{"description", "bar"}}},
        {1, 1, {{"description", "beat"}}}, {2, 1, {{"description", "bar"}}}, {3, 1}});
    // Unlike the parameter listing, this one names each description once, in order of first
    // appearance. The second "bar" adds no line, and the event without a description gives the
    // empty line at the end.
    TesselRunSequenceFunction("ExportDescriptionListing", {}, {{"source", grid}}, preset);
    EXPECT_EQ(readAll(path), QByteArray("bar\nbeat\n\n"));

    const auto none = TesselRunSequenceFunction("ExportParameterListing", {}, {{"source", source}}, preset);
    EXPECT_EQ(none.context->errors, QStringList{"ExportParameterListing: no parameter chosen"});
}

TEST(TesselSequenceFiles, DeclinedOrUnofferedRequestsReportNothing)
{
    TemporaryFolder folder;
    const TesselObjectPtr source = nestedPiece();
    using Preset = std::function<void(TesselRecordingFunctionContext &)>;
    // The empty preset is skipped by the runner, so the context keeps its initial state. The other
    // preset assigns null strings, as the answer of a user who cancelled. Both must end without a
    // notice or an error.
    const std::vector<std::pair<const char *, Preset>> contexts{
        {"not offered", {}}, {"declined", [](TesselRecordingFunctionContext &c) {
                                  c.outputFile = QString();
                                  c.outputDirectory = QString();
                              }}};
    for (const auto &[label, preset] : contexts) {
        for (const char *function :
            {"ExportSequence", "ExportSubObjects", "ExportParameterListing", "ExportDescriptionListing"}) {
            SCOPED_TRACE(std::string(label) + " " + function);
            // The parameter is passed to all four functions so that ExportParameterListing cannot
            // end early with its "no parameter chosen" error.
            const auto run
                = TesselRunSequenceFunction(function, {{"parameter", "frequency"}}, {{"source", source}}, preset);
            EXPECT_TRUE(run.context->log.isEmpty()) << run.context->log.join('|').toStdString();
            EXPECT_FALSE(run.output);
        }
    }
    // A path was given here, but its folders do not exist. Unlike a declined request, this failure
    // has to be reported.
    const auto failing = TesselRunSequenceFunction("ExportSequence", {}, {{"source", source}},
        [&](TesselRecordingFunctionContext &c) { c.outputFile = folder.filePath("no/such/folder.xml"); });
    ASSERT_EQ(failing.context->errors.size(), 1);
    EXPECT_TRUE(failing.context->errors[0].startsWith("ExportSequence: could not save — "));
}

TEST(TesselSequenceFiles, SafeBaseNames)
{
    EXPECT_EQ(TOSafeFileBaseName("a/b"), "a_b");
    EXPECT_EQ(TOSafeFileBaseName(QString("x") + QChar(0) + "y"), "x_y");
    // Two dots pass through unchanged; the names ExportSubObjects writes put a number before the
    // base name and an extension after it.
    EXPECT_EQ(TOSafeFileBaseName(".."), "..");
    // 199 bytes of "a" and a two-byte letter do not fit in 200: the letter goes whole.
    EXPECT_EQ(TOSafeFileBaseName(QString(199, 'a') + QChar(0x00E9)), QString(199, 'a'));
    // This letter takes four bytes in UTF-8 and two QChars, so a cut by bytes or by QChars could
    // split it. After 197 bytes it would reach 201 and is dropped whole; after 196 it ends at
    // exactly 200 and stays.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5");
    EXPECT_EQ(TOSafeFileBaseName(QString(197, 'a') + emoji).toUtf8().size(), 197);
    EXPECT_EQ(TOSafeFileBaseName(QString(196, 'a') + emoji).toUtf8().size(), 200);
}
