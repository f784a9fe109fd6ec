/*
 * Checks the saved strip record against a second reader and writer, Python's plistlib. A helper
 * builds one document with three differing strips, and both tests write its bytes to a temporary
 * folder and hand the path to a script. One test has the script check key order and value types in
 * the record. The other lets the script spoil one strip, opens the result here, saves it again and
 * compares the record's bytes. The shared script prefix leaves `doc`, `holder`, `key` and `record`
 * set for the code appended to it.
 */
#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

using namespace DocumentTesting;

namespace {

// The compact form keeps the list on one line, so it travels as a single script argument that the
// script turns back with json.loads.
QByteArray keysAsJson(const QStringList &keys)
{
    return QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact);
}

/// A timeline with an all-absent strip, a strip with integral reals and overrides, and a named
/// Csound instrument, saved as a document file.
QByteArray scenarioDocument()
{
    // Each strip covers one shape of the record: list[0] the required keys alone, list[1] the
    // optional ones too, list[2] an instrument given by name.
    TesselDocument doc;
    for (int i = 0; i < 3; ++i)
        doc.strips().addStrip();
    // The edits go to a local list and reach the document through setStrips below.
    QList<Strip> list = doc.strips().strips();
    // Without this reset the first strip would carry an active layer key, and the script's check
    // that it holds the required keys alone would fail.
    list[0].activeLayerID.reset();
    Strip &full = list[1];
    // Whole numbers are chosen on purpose: a writer that stored 200 as an integer would read back
    // as int in Python, where the script demands float.
    full.height = 200;
    full.valueWindow = Strip::ValueRange{0, 100};
    full.clampRange = Strip::ValueRange{-1, 2};
    full.flexParameterKey = QStringLiteral("pan");
    full.midiChannelOverride = 3;
    full.oscPortOverride = 9000;
    // A numbered instrument has to arrive as the integer 7, while the named one on the third strip
    // has to arrive as a string.
    full.csoundInstrumentOverride = CsoundInstrumentID::number(7);
    full.layers.first().objectID = QStringLiteral("X");
    list[2].csoundInstrumentOverride = CsoundInstrumentID::name(QStringLiteral("Pluck"));
    doc.strips().setStrips(list);
    // The session is saved before the model is turned into bytes, so that the record inside them
    // holds the strips just set.
    doc.saveSession();
    return doc.model().dataRepresentation();
}

// The script finds the session record wherever the document file keeps it.
const char *const findRecord = R"(
import json, plistlib, re, sys
def find(node):
    if isinstance(node, dict):
        for k, v in node.items():
            if k == 'tesselZendrySession':
                return node, k
            r = find(v)
            if r: return r
    elif isinstance(node, list):
        for v in node:
            r = find(v)
            if r: return r
    return None
doc = plistlib.load(open(sys.argv[1], 'rb'))
holder, key = find(doc)
record = plistlib.loads(holder[key])
)";

// Python dicts keep the order in which plistlib reads the keys, so comparing lists of keys checks
// their order in the file as well as their presence.
TEST(StripPlistPeer, PlistlibReadsTheKeyedStripRecord)
{
    TesselTest::TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("scenario.tessel"), scenarioDocument());
    const QString script = QString::fromLatin1(findRecord) + QStringLiteral(R"(
strip_keys = json.loads(sys.argv[2]); layer_keys = json.loads(sys.argv[3])
required = ['id', 'name', 'layers', 'height', 'showGrid', 'muted', 'solo']
uuid = re.compile(r'^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$')
strips = record['strips']
assert len(strips) == 3, len(strips)
bare, full, named = strips
assert list(bare.keys()) == [k for k in strip_keys if k in required], list(bare.keys())
for s in strips:
    assert list(s.keys()) == [k for k in strip_keys if k in s], list(s.keys())
    assert uuid.match(s['id']), s['id']
    assert type(s['height']) is float, type(s['height'])
    for layer in s['layers']:
        expected = [k for k in layer_keys if k != 'objectID' or 'objectID' in layer]
        assert list(layer.keys()) == expected, list(layer.keys())
        assert uuid.match(layer['id']), layer['id']
        assert type(layer['snapXStep']) is float and type(layer['snapYStep']) is float
        assert type(layer['hidden']) is bool
for l in bare['layers']:
    assert list(l.keys()) == [k for k in layer_keys if k != 'objectID'], list(l.keys())
assert full['height'] == 200.0
for key in ('valueWindow', 'clampRange'):
    assert type(full[key]) is list and len(full[key]) == 2, full[key]
    assert all(type(v) is float for v in full[key]), full[key]
assert type(full['midiChannelOverride']) is int and full['midiChannelOverride'] == 3
assert type(full['oscPortOverride']) is int and full['oscPortOverride'] == 9000
assert type(full['csoundInstrumentOverride']) is int and full['csoundInstrumentOverride'] == 7
assert named['csoundInstrumentOverride'] == 'Pluck'
print('ok')
)");
    // In the script sys.argv[1] is the document's path, argv[2] the strip keys and argv[3] the
    // layer keys; the order here has to match.
    const auto python = TesselTest::runPython(script,
        {path, QString::fromUtf8(keysAsJson(Strip::codingKeys())),
            QString::fromUtf8(keysAsJson(StripLayer::codingKeys()))});
    ASSERT_TRUE(python.succeeded()) << python.describe();
    // The script prints this as its last statement, so the text shows that it ran through all its
    // asserts.
    EXPECT_EQ(python.standardOutput.trimmed(), QByteArray("ok"));
}

// A record that cannot be decoded must survive opening and saving unchanged, so that the user's
// data is not lost.
TEST(StripPlistPeer, RecordWithABadStripWrittenByPlistlibIsSavedBackByteForByte)
{
    TesselTest::TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("scenario.tessel"), scenarioDocument());
    const QString recordPath = folder.filePath(QStringLiteral("record.bin"));
    // The record is a property list held as bytes inside the document's own property list, so it
    // is dumped first and then put back as a value. The same bytes also go to record.bin, which
    // gives both later comparisons their reference.
    const QString script = QString::fromLatin1(findRecord) + QStringLiteral(R"(
record['strips'][1]['height'] = 'tall'
bad = plistlib.dumps(record, fmt=plistlib.FMT_BINARY)
holder[key] = bad
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(doc, f, fmt=plistlib.FMT_BINARY)
with open(sys.argv[2], 'wb') as f:
    f.write(bad)
)");
    const auto python = TesselTest::runPython(script, {path, recordPath});
    ASSERT_TRUE(python.succeeded()) << python.describe();

    QFile document(path);
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    QFile recordFile(recordPath);
    ASSERT_TRUE(recordFile.open(QIODevice::ReadOnly));
    const QByteArray record = recordFile.readAll();

    std::unique_ptr<TesselDocument> opened = TesselDocument::fromData(document.readAll());
    ASSERT_TRUE(opened);
    // One bad strip empties the whole list; the two good ones are not shown on their own.
    EXPECT_TRUE(opened->strips().strips().isEmpty());
    ASSERT_TRUE(opened->notices().functionNotice());
    // The notice counts strips from one: index 1 in the script is "strip 2" here.
    EXPECT_TRUE(opened->notices().functionNotice()->contains(QStringLiteral("strip 2, key \"height\"")));
    const std::optional<QByteArray> saved = opened->snapshot(std::nullopt);
    ASSERT_TRUE(saved);
    const QString savedPath = folder.write(QStringLiteral("saved.tessel"), *saved);
    // The saved file is searched with the same prefix, so the comparison reads the record's bytes
    // as they lie in the file, without decoding them.
    const auto check = TesselTest::runPython(QString::fromLatin1(findRecord) + QStringLiteral(R"(
assert holder[key] == open(sys.argv[2], 'rb').read()
print('same')
)"),
        {savedPath, recordPath});
    ASSERT_TRUE(check.succeeded()) << check.describe();
    EXPECT_EQ(check.standardOutput.trimmed(), QByteArray("same"));
    EXPECT_EQ(opened->model().sessionValueForKey(u"tesselZendrySession").data(), record);
}

} // namespace
