// Every document shape of the benchmarks, written by python3's plistlib in both forms, survives our
// reading, a write and a second read: keys, kinds, texts exactly and reals bit for bit. Python then
// reads what we wrote and compares it with its own value just as strictly.
#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/TCPropertyList.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <DocumentShapes.h>
#include <TesselTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <string_view>

namespace {

/// Same kind, texts and data exact, reals and dates bit for bit, integers with their signedness;
/// dictionaries with the same keys (writers sort them). Answers the path of the first difference.
std::string difference(const TCValue &a, const TCValue &b, const std::string &path = "root")
{
    // The kinds have to match before anything else is looked at, since each case below reads b
    // with the accessor of a's kind. It also makes an integer 1 and a real 1.0 differ, though
    // their numbers are equal.
    if (a.type() != b.type())
        return path + ": kinds differ";
    switch (a.type()) {
    // Comparing the bits is stricter than == in one way and looser in another: 0.0 and -0.0 differ
    // here, while a NaN equals a NaN with the same bits, which == would never grant.
    case TCValueType::Real:
        return std::bit_cast<std::uint64_t>(a.realValue()) == std::bit_cast<std::uint64_t>(b.realValue())
            ? std::string()
            : path + ": reals differ";
    // A date is held as a real count of seconds, so it gets the same bit comparison: a fraction of
    // a second lost in writing shows up as a difference.
    case TCValueType::Date:
        return std::bit_cast<std::uint64_t>(a.date().secondsSinceReferenceDate)
                == std::bit_cast<std::uint64_t>(b.date().secondsSinceReferenceDate)
            ? std::string()
            : path + ": dates differ";
    case TCValueType::Integer:
        // Signedness is compared on its own because both values are then read as unsigned, and
        // that reading alone would not tell which kind of integer each one was.
        if (a.isUnsignedInteger() != b.isUnsignedInteger() || a.unsignedIntegerValue() != b.unsignedIntegerValue())
            return path + ": integers differ";
        return {};
    case TCValueType::Boolean:
        return a.boolValue() == b.boolValue() ? std::string() : path + ": booleans differ";
    case TCValueType::Text:
        return a.textView() == b.textView() ? std::string() : path + ": texts differ";
    case TCValueType::Data:
        return a.data() == b.data() ? std::string() : path + ": data differ";
    case TCValueType::Array: {
        // Equal lengths are settled first, so that the loop, which is bounded by a's length, stays
        // within b as well.
        if (a.array().size() != b.array().size())
            return path + ": lengths differ";
        for (qsizetype i = 0; i < a.array().size(); ++i) {
            // The path grows by one step per level, so a difference in the fourth element of a
            // root key "objects" is reported as "root/objects/3: ...". An empty answer means the
            // two are equal.
            std::string found = difference(a.array().at(i), b.array().at(i), path + "/" + std::to_string(i));
            if (!found.empty())
                return found;
        }
        return {};
    }
    case TCValueType::Dictionary: {
        // With equal counts, finding each of a's keys in b is enough to prove the key sets equal,
        // so b is never searched for extra keys.
        if (a.dictionary().size() != b.dictionary().size())
            return path + ": key counts differ";
        for (const TCDictionaryEntry &entry : a.dictionary()) {
            const std::string where = path + "/" + entry.key.string().toStdString();
            // The lookup goes by key and not by position, so the order of the entries does not
            // count.
            const TCValue *other = b.dictionary().findKey(entry.key);
            if (!other)
                return where + ": missing";
            std::string found = difference(entry.value, *other, where);
            if (!found.empty())
                return found;
        }
        return {};
    }
    case TCValueType::Null:
        return {};
    }
    // Each case above returns, so control gets here only for a kind the switch does not list.
    return {};
}

// Writes plistlib's XML and binary forms of our file; with "check", compares files with its value
// of our file, kinds and float bits included.
const char *pythonScript = R"(
import plistlib, struct, sys
def same(a, b, path='root'):
    if type(a) is not type(b):
        raise SystemExit('%s: %s is not %s' % (path, type(a).__name__, type(b).__name__))
    if isinstance(a, float):
        if struct.pack('<d', a) != struct.pack('<d', b):
            raise SystemExit('%s: %r is not %r' % (path, a, b))
    elif isinstance(a, dict):
        if sorted(a) != sorted(b):
            raise SystemExit('%s: keys differ' % path)
        for k in a:
            same(a[k], b[k], path + '/' + k)
    elif isinstance(a, list):
        if len(a) != len(b):
            raise SystemExit('%s: lengths differ' % path)
        for i, (x, y) in enumerate(zip(a, b)):
            same(x, y, '%s/%d' % (path, i))
    elif a != b:
        raise SystemExit('%s: %r is not %r' % (path, a, b))
value = plistlib.load(open(sys.argv[2], 'rb'))
if sys.argv[1] == 'write':
    open(sys.argv[3], 'wb').write(plistlib.dumps(value, fmt=plistlib.FMT_XML))
    open(sys.argv[4], 'wb').write(plistlib.dumps(value, fmt=plistlib.FMT_BINARY))
else:
    for path in sys.argv[3:]:
        same(plistlib.load(open(path, 'rb')), value)
)";

// Reads plistlib's binary file of objects that carry only some keys (argument 1) and what we saved of
// it in binary (argument 2): every object keeps each key it named, with the same value, and has the
// initial value of each key it lacked; every date the reading gave is one.
const char *sparseScript = R"(
import plistlib, re, struct, sys
initial = {'type': 'TesselObject', 'name': 'untitled', 'duration': 0.0, 'start': 0, 'volume': 0,
    'compatible': True, 'offsetKeys': ['start', 'volume', 'pitch', 'frequency']}
identifier = re.compile('^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$')
dates = set()
def same(a, b, path):
    if type(a) is not type(b) or (struct.pack('<d', a) != struct.pack('<d', b) if isinstance(a, float) else a != b):
        raise SystemExit('%s: %r is not %r' % (path, b, a))
def check(given, saved, path):
    for key, value in given.items():
        if key != 'subObjects':
            same(value, saved.get(key), path + '/' + key)
    for key, value in saved.items():
        if key in given or key == 'subObjects':
            continue
        if key == 'id':
            if not identifier.match(value):
                raise SystemExit('%s: made identifier %r' % (path, value))
        elif key == 'date':
            dates.add(struct.pack('<d', value.timestamp()))
        elif key not in initial or ('subObjects' not in given and key != 'duration' and key != 'start'):
            same(initial.get(key), value, path + '/' + key)
    children, made = given.get('subObjects', []), saved.get('subObjects', [])
    if len(children) != len(made):
        raise SystemExit('%s: %d children, not %d' % (path, len(made), len(children)))
    for i, (child, read) in enumerate(zip(children, made)):
        check(child, read, '%s/%d' % (path, i))
given = plistlib.load(open(sys.argv[1], 'rb'))
saved = plistlib.load(open(sys.argv[2], 'rb'))
if len(given['objects']) != len(saved['objects']):
    raise SystemExit('objects differ in number')
for i, (a, b) in enumerate(zip(given['objects'], saved['objects'])):
    check(a, b, 'objects/%d' % i)
if len(dates) != 1:
    raise SystemExit('%d dates for the objects without one' % len(dates))
)";

// Each shape goes from our XML through plistlib's binary form into the model, and the model's root
// dictionary is saved in binary again. Python compares the two binary files, because the saved one
// legitimately holds more keys than the given one and a plain equality check would fail.
TEST(DocumentShapesRoundTrip, SparseShapesWrittenByPlistlibOpenWithWhatEachObjectNamed)
{
    // Large enough that the trees of the first and the long sequence of the second are read on
    // several threads.
    for (const auto &[name, divisor] : {std::pair{"partialScattered", 10}, std::pair{"partialScatteredSequence", 1}}) {
        SCOPED_TRACE(name);
        // The names are compared as string views, by their characters and not by address. The
        // search needs partialKeyShapes() to answer the same container at each call, since its
        // begin and end come from separate calls.
        const auto info = std::find_if(partialKeyShapes().begin(), partialKeyShapes().end(),
            [&](const PartialKeyShapeInfo &shape) { return std::string_view(shape.name) == name; });
        // This has to stop the test, because info is dereferenced just below.
        ASSERT_NE(info, partialKeyShapes().end());
        TesselTest::TemporaryFolder folder;
        const QString ours = folder.write(QStringLiteral("ours.plist"),
            TCPropertyList::writeXML(TCValue(partialKeyShapeRoot(*info, {divisor, DocumentShapesDetail::defaultSeed}))));
        const QString peerXML = folder.filePath(QStringLiteral("peer.plist"));
        const QString peerBinary = folder.filePath(QStringLiteral("peer.bplist"));
        // In "write" mode the script loads the first path and writes XML to the second and binary
        // to the third, so the order of the arguments matters. Only the binary file is read
        // further on in this test.
        const TesselTest::ProgramResult written
            = TesselTest::runPython(QString::fromLatin1(pythonScript), {"write", ours, peerXML, peerBinary});
        ASSERT_TRUE(written.succeeded()) << written.describe();
        QFile file(peerBinary);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TesselError error;
        const std::unique_ptr<TesselDocumentModel> model = TesselDocumentModel::fromData(file.readAll(), &error);
        ASSERT_TRUE(model) << error.message().toStdString();
        const QString saved = folder.write(
            QStringLiteral("saved.bplist"), TCPropertyList::writeBinary(TCValue(model->rootDictionary())));
        // The given file comes first and the saved one second; swapped, the keys filled in by the
        // reading would count as lost. A saved key that was neither named nor has an initial value
        // is compared with None and so fails. The script also wants exactly one distinct date
        // among the objects that named none, so at least one object must lack its date.
        const TesselTest::ProgramResult checked
            = TesselTest::runPython(QString::fromLatin1(sparseScript), {peerBinary, saved});
        EXPECT_TRUE(checked.succeeded()) << checked.describe();
    }
}

// For each shape, both of plistlib's forms are read and sent through the codec alone and then
// through the model, so a failure tells which of the two layers changed a value. The last word is
// Python's, which could notice an error that our reader and writer share and that would cancel out
// in our own comparison.
TEST(DocumentShapesRoundTrip, EveryShapeWrittenByPlistlibSurvivesAWriteAndASecondRead)
{
    for (const DocumentShapeInfo &info : documentShapes()) {
        SCOPED_TRACE(info.name);
        TesselTest::TemporaryFolder folder;
        const std::unique_ptr<TesselDocumentModel> made = makeShapeDocument(info, true);
        const QString ours = folder.write(QStringLiteral("ours.plist"), made->dataRepresentation());
        const QString peerXML = folder.filePath(QStringLiteral("peer.plist"));
        const QString peerBinary = folder.filePath(QStringLiteral("peer.bplist"));
        const TesselTest::ProgramResult written
            = TesselTest::runPython(QString::fromLatin1(pythonScript), {"write", ours, peerXML, peerBinary});
        ASSERT_TRUE(written.succeeded()) << written.describe();

        // Gathers four files per shape, two for each peer form, for a single run of Python at the
        // end.
        QStringList rewritten;
        for (const QString &peer : {peerXML, peerBinary}) {
            QFile file(peer);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            TesselError error;
            const TCValue first = TCPropertyList::read(bytes, &error);
            // The error's text is printed with the failure, and nothing after this point makes
            // sense without a dictionary at the root.
            ASSERT_TRUE(first.isDictionary()) << error.message().toStdString();

            // Through the codec alone, in both forms.
            for (const QByteArray &again : {TCPropertyList::writeXML(first), TCPropertyList::writeBinary(first)})
                EXPECT_EQ(difference(first, TCPropertyList::read(again)), "");

            // Through the model: open, save, read again.
            const std::unique_ptr<TesselDocumentModel> model = TesselDocumentModel::fromData(bytes, &error);
            ASSERT_TRUE(model) << error.message().toStdString();
            // The expected value stays the one read straight from the peer's bytes, so anything
            // the model adds, drops or converts between opening and saving is reported with its
            // path.
            const QByteArray saved = model->dataRepresentation();
            EXPECT_EQ(difference(first, TCPropertyList::read(saved)), "");
            // The suffix is added to the peer's whole file name, giving peer.plist.saved and
            // peer.bplist.saved, so neither the two forms nor the two ways of saving overwrite
            // each other.
            rewritten << folder.write(QFileInfo(peer).fileName() + QStringLiteral(".saved"), saved);
            rewritten << folder.write(QFileInfo(peer).fileName() + QStringLiteral(".bsaved"),
                TCPropertyList::writeBinary(TCValue(model->rootDictionary())));
        }
        // "check" takes our first file as the reference and all the paths after it as candidates.
        // The script exits at the first difference, so one run reports one mismatch at most.
        const TesselTest::ProgramResult checked
            = TesselTest::runPython(QString::fromLatin1(pythonScript), QStringList{"check", ours} + rewritten);
        // An expectation and not an assertion, so the remaining shapes are still tried after a
        // mismatch; the assertions above end the whole test.
        EXPECT_TRUE(checked.succeeded()) << checked.describe();
    }
}

} // namespace
