/*
 * Checks the numbering against an independent reader and writer of property lists: Python's
 * plistlib writes a document in which objects share tessel numbers, the application opens,
 * renumbers and snapshots it, and the same script then judges the saved bytes. Both halves of the
 * script know the objects by id, so the ids have to survive the round trip. The notice of the open
 * is read before the renumbering, which replaces it with its own.
 */
#include "PoolTestSupport.h"

#include <QtCore/QFile>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

using NumberingPeerTest = PoolTest;

// Writes a document with shared numbers, tessel007 beside tessel7 and "tessel+12", or checks a saved
// one: every tessel number has one holder, the counter is an integer one past the highest, and the
// names are those the renumbering gives.
const char *const peerScript = R"PY(
import plistlib, re, sys
mode, path = sys.argv[1], sys.argv[2]
def obj(i, name, start=0.0, subs=()):
    return {"type": "TesselObject", "id": i, "name": name, "start": start, "duration": 1.0, "subObjects": list(subs)}
if mode == "write":
    objects = [obj("A", "tessel7"), obj("B", "tessel007"),
               obj("C", "tessel3", subs=[obj("C1", "tessel3"), obj("C2", "tessel+12", 0.5)]),
               obj("D", "tessel3"), obj("E", "violin")]
    plistlib.dump({"objects": objects, "nextTesselNumber": 2}, open(path, "wb"))
    sys.exit(0)
root = plistlib.load(open(path, "rb"))
names = {}
def walk(o):
    names[o["id"]] = o.get("name")
    for s in o.get("subObjects", []):
        walk(s)
for o in root["objects"]:
    walk(o)
holders = {}
for i, n in names.items():
    m = re.fullmatch(r"tessel([0-9]+)", n or "")
    if m:
        holders.setdefault(int(m.group(1)), []).append(i)
shared = {k: v for k, v in holders.items() if len(v) > 1}
assert not shared, shared
counter = root["nextTesselNumber"]
assert type(counter) is int, type(counter)
assert counter == max(holders) + 1, (counter, max(holders))
expected = {"A": "tessel7", "B": "tessel13", "C": "tessel3", "C1": "tessel14", "C2": "tessel+12",
            "D": "tessel15", "E": "violin"}
assert names == expected, names
print("ok")
)PY";

TEST_F(NumberingPeerTest, PlistlibDocumentWithSharedNumbersIsRenumberedAndSaved)
{
    const QString source = m_folder.filePath(QStringLiteral("shared.tessel"));
    const TesselTest::ProgramResult written = TesselTest::runPython(QString::fromUtf8(peerScript), {"write", source});
    ASSERT_TRUE(written.succeeded()) << written.describe();
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::unique_ptr<TesselDocument> opened = TesselDocument::fromData(file.readAll());
    ASSERT_TRUE(opened);
    // The open itself raises this notice. The three are B (tessel007 reads as 7, which A holds),
    // C1 and D (both 3, which C holds); the signed tessel+12 of C2 shares nothing.
    EXPECT_EQ(opened->notices().functionNotice(),
        QStringLiteral(
            "3 objects share a tessel number with another — Edit > Renumber Duplicate Names gives each its own."));
    EXPECT_EQ(opened->pool().establishNumberedNames(), 3);

    TCUndoManager manager;
    opened->undoManager = &manager;
    // The signed 12 owns no number but still counts towards the highest, so the stored counter of
    // 2 is passed over: B, C1 and D get 13, 14 and 15 in tree order, and the counter to be saved
    // is 16.
    opened->pool().renumberDuplicateNames();
    EXPECT_EQ(
        opened->notices().functionNotice(), QStringLiteral("Renamed 3 objects to give every tessel number one owner."));

    const QString saved = m_folder.filePath(QStringLiteral("saved.tessel"));
    const std::optional<QByteArray> bytes = opened->snapshot(saved);
    ASSERT_TRUE(bytes);
    m_folder.write(QStringLiteral("saved.tessel"), *bytes);
    const TesselTest::ProgramResult checked = TesselTest::runPython(QString::fromUtf8(peerScript), {"check", saved});
    ASSERT_TRUE(checked.succeeded()) << checked.describe();
    // The script prints this after its last assertion, so the text shows that the checks ran to
    // their end.
    EXPECT_EQ(checked.standardOutput.trimmed(), QByteArray("ok"));
}

} // namespace
