// Cross-checks with independent peers: python3's plistlib (reading ours, writing for us) and xmllint.
#include "PropertyListTestValues.h"

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

#include <limits>

using namespace PropertyListTest;

namespace {

QByteArray allBytes()
{
    QByteArray bytes;
    // The counter is an int because an eight-bit one would wrap from 255 to 0 and never end the
    // loop. Values from 128 on keep their bit pattern in char, whether or not char is signed.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

/// What both sides agree on; `withControlCharacters` only for binary, since XML readers other than
/// ours refuse raw control characters.
TCValue sharedValue(bool withControlCharacters)
{
    // The Python function shared() below spells out the same keys and values, so a change here
    // needs the same change there, or same() reports the difference. The date 730902896 counts
    // seconds from 2001-01-01: 8459 days and 45296 seconds, which is 2024-02-29 12:34:56.
    TCDictionary value{
        {"integer", 1},
        {"real", 1.0},
        {"boolean", true},
        {"negative", -5},
        {"huge", std::numeric_limits<std::uint64_t>::max()},
        {"minimum", std::numeric_limits<std::int64_t>::min()},
        {"text", QStringLiteral("grüße 𝄞 &<>")},
        {"date", TCDate{730902896.0}},
        {"data", allBytes()},
        {"emptyArray", TCArray{}},
        {"emptyDict", TCDictionary{}},
        {"nested", TCDictionary{{"a", TCArray{1, TCDictionary{{"b", "c"}}}}}},
        {"reals", TCArray{0.1, 1e20, 1.5e-05, 0.30000000000000004, -2.5}},
    };
    if (withControlCharacters) {
        // The length 5 keeps the text from ending at its U+0000. The literal is split because a
        // hex escape takes in every hex digit after it: "\x07c" would be the one character 0x7C.
        value.insert("control",
            QString::fromUtf8("a\x00"
                              "b\x07"
                              "c",
                5));
        // Only the binary form can carry the half second; the XML form writes dates in whole
        // seconds.
        value.insert("subsecond", TCDate{730902896.5});
    }
    return TCValue(value);
}

// The same value in Python, with a strict comparison (bool is not int, int is not float).
const char *pythonSharedValue = R"(
import datetime, plistlib, sys
def shared(with_control):
    v = {
        'integer': 1, 'real': 1.0, 'boolean': True, 'negative': -5,
        'huge': 18446744073709551615, 'minimum': -9223372036854775808,
        'text': 'gr\u00fc\u00dfe \U0001D11E &<>', 'date': datetime.datetime(2024, 2, 29, 12, 34, 56),
        'data': bytes(range(256)), 'emptyArray': [], 'emptyDict': {},
        'nested': {'a': [1, {'b': 'c'}]}, 'reals': [0.1, 1e20, 1.5e-05, 0.30000000000000004, -2.5],
    }
    if with_control:
        v['control'] = 'a\x00b\x07c'
        v['subsecond'] = datetime.datetime(2024, 2, 29, 12, 34, 56, 500000)
    return v
def same(a, b, path='root'):
    if type(a) is not type(b):
        return [f'{path}: {type(a).__name__} {a!r} != {type(b).__name__} {b!r}']
    if isinstance(a, dict):
        if set(a) != set(b):
            return [f'{path}: keys {sorted(a)} != {sorted(b)}']
        return [m for k in a for m in same(a[k], b[k], path + '/' + k)]
    if isinstance(a, list):
        if len(a) != len(b):
            return [f'{path}: length {len(a)} != {len(b)}']
        return [m for i, (x, y) in enumerate(zip(a, b)) for m in same(x, y, f'{path}/{i}')]
    return [] if a == b else [f'{path}: {a!r} != {b!r}']
)";

} // namespace

TEST(TCPropertyListPeers, PlistlibReadsWhatWeWrite)
{
    TesselTest::TemporaryFolder folder;
    for (const TCPropertyListFormat format : {TCPropertyListFormat::XML, TCPropertyListFormat::Binary}) {
        const bool binary = format == TCPropertyListFormat::Binary;
        TesselError error;
        // The format also chooses the value, since control characters and the half second go only
        // into the binary file. An empty result means that writing failed, so there would be
        // nothing to hand to Python.
        const QByteArray bytes = TCPropertyList::write(sharedValue(binary), format, &error);
        ASSERT_FALSE(bytes.isEmpty()) << error.description().toStdString();
        const QString path = folder.write(binary ? QStringLiteral("ours.bplist") : QStringLiteral("ours.plist"), bytes);
        // The helpers come first and the main part is appended, so both directions of the test use
        // one definition of shared().
        const QString script = QString::fromUtf8(pythonSharedValue) + QStringLiteral(R"(
with open(sys.argv[1], 'rb') as f:
    loaded = plistlib.load(f)
problems = same(loaded, shared(sys.argv[2] == 'binary'))
print('\n'.join(problems) if problems else 'same')
)");
        // The second argument must agree with the flag given to sharedValue above: it tells
        // shared() whether to add the control characters and the half second.
        const TesselTest::ProgramResult result
            = TesselTest::runPython(script, {path, binary ? QStringLiteral("binary") : QStringLiteral("xml")});
        ASSERT_TRUE(result.succeeded()) << result.describe();
        // Differences do not make the script fail: it prints one line for each and exits normally.
        // That is why success and output are checked apart, and why a failure here shows the paths
        // of the values that differ.
        EXPECT_EQ(result.standardOutput.trimmed().toStdString(), "same") << (binary ? "binary" : "XML");
    }
}

TEST(TCPropertyListPeers, WeReadWhatPlistlibWrites)
{
    for (const bool binary : {false, true}) {
        // The bytes go through sys.stdout.buffer, since the text layer of stdout accepts only str
        // and binary property lists are not text.
        const QString script = QString::fromUtf8(pythonSharedValue) + QStringLiteral(R"(
binary = sys.argv[1] == 'binary'
sys.stdout.buffer.write(plistlib.dumps(shared(binary), fmt=plistlib.FMT_BINARY if binary else plistlib.FMT_XML))
)");
        const TesselTest::ProgramResult result
            = TesselTest::runPython(script, {binary ? QStringLiteral("binary") : QStringLiteral("xml")});
        ASSERT_TRUE(result.succeeded()) << result.describe();
        TesselError error;
        TCPropertyListFormat format = TCPropertyListFormat::XML;
        const TCValue value = TCPropertyList::read(result.standardOutput, &error, {}, &format);
        ASSERT_FALSE(value.isNull()) << error.description().toStdString();
        EXPECT_EQ(format, binary ? TCPropertyListFormat::Binary : TCPropertyListFormat::XML);
        EXPECT_EQ(value, sharedValue(binary)) << (binary ? "binary" : "XML");
        // plistlib writes non-ASCII text as UTF-16 and 2^64 - 1 as a 16-byte integer.
        if (binary) {
            // Marker 0x14 announces sixteen bytes, here eight zero bytes and then eight of 0xFF.
            // The pattern has the marker, the zeros and the first two 0xFF, eleven bytes in all;
            // the length is given because a plain literal would end at the first zero.
            EXPECT_TRUE(result.standardOutput.contains(QByteArray("\x14\0\0\0\0\0\0\0\0\xff\xff", 11)));
            // 0x6C is a UTF-16 text of twelve units: six for "grüße" with its space, two for the
            // surrogate pair of the clef, one space and the three signs. The pattern covers the
            // marker, g, r and ü.
            EXPECT_TRUE(result.standardOutput.contains(QByteArray("\x6c\0g\0r\0\xfc", 7)));
        }
    }
}

TEST(TCPropertyListPeers, XmllintAcceptsOurXML)
{
    // A machine without the tool reports the test as skipped, not as failed.
    if (!TesselTest::hasProgram(QStringLiteral("xmllint")))
        GTEST_SKIP() << "xmllint is not installed";
    TesselTest::TemporaryFolder folder;
    const QString ours
        = folder.write(QStringLiteral("reference.plist"), TCPropertyList::writeXML(referenceDictionary()));
    // Written without control characters, because xmllint refuses them.
    const QString shared = folder.write(QStringLiteral("shared.plist"), TCPropertyList::writeXML(sharedValue(false)));
    // The fixture goes through the same check as our two files, so a failure that hits it too does
    // not come from the writer.
    for (const QString &path :
        {ours, shared, TesselTest::fixturePath(QStringLiteral("PropertyList/Reference.plist"))}) {
        const TesselTest::ProgramResult result
            = TesselTest::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
        EXPECT_TRUE(result.succeeded()) << path.toStdString() << "\n" << result.describe();
    }
}

TEST(TCPropertyListPeers, PlistlibReadsTextsOfMixedScriptsAtEveryLengthAndOffset)
{
    // Characters of every UTF-8 length, the three escaped ones and a line break, in random runs
    // of every length up to a few blocks, so that each kind falls at every place of a block.
    const std::u16string pool = u"abcXYZ09 \n<>&\u007F\u0080\u00E4\u00DF\u03A9\u0436\u07FF\u0800\u2014\u266F\u97F3\uE000"
                                u"\uFFFD\U0001D11E";
    // A xorshift generator with a fixed start, so that a failing text comes back on the next run.
    // The start must not be zero, as shifts and exclusive-ors of zero stay zero.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Both lists grow together, so index i names the same text in each.
    TCArray texts;
    QList<QByteArray> expected;
    for (int length = 0; length < 80; ++length) {
        for (int round = 0; round < 3; ++round) {
            QString text;
            // The length is a lower bound in UTF-16 units, because a run is appended whole and may
            // pass it by up to 17 units. Length 0 gives the empty text.
            while (text.size() < length) {
                // Mostly one kind per run, as words of one script come.
                const size_t at = size_t(next() % (pool.size() - 1));
                // The pool ends with the surrogate pair of U+1D11E. The index above stops one
                // short of the end, so it cannot land on the low half, and the high half takes
                // both units.
                const size_t units = (pool[at] >= 0xD800 && pool[at] <= 0xDBFF) ? 2 : 1;
                const int run = 1 + int(next() % 9);
                for (int i = 0; i < run; ++i)
                    text += QStringView(pool.data() + at, qsizetype(units));
            }
            texts.append(TCValue(text));
            expected.append(text.toUtf8());
        }
    }
    const QByteArray xml = TCPropertyList::writeXML(TCValue(texts));
    for (const QByteArray &utf8 : expected) {
        // The ampersand has to be replaced first; done last, it would turn "&lt;" into "&amp;lt;".
        QByteArray escaped = utf8;
        escaped.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
        EXPECT_TRUE(xml.contains("<string>" + escaped + "</string>\n")) << utf8.toStdString();
    }
    TesselTest::TemporaryFolder folder;
    // The binary form copies texts in blocks too, with and without the cut at U+0000.
    TCPropertyList::WriteOptions endAtNUL;
    // No text here holds U+0000, so the cut changes nothing and the same expected list serves for
    // all three files.
    endAtNUL.textsEndAtNUL = true;
    const QStringList paths{folder.write(QStringLiteral("texts.plist"), xml),
        folder.write(QStringLiteral("texts.bplist"), TCPropertyList::writeBinary(TCValue(texts))),
        folder.write(QStringLiteral("cut.bplist"), TCPropertyList::writeBinary(TCValue(texts), endAtNUL))};
    for (const QString &path : paths) {
        // Texts are printed as hex because some contain line breaks, which would spoil the split
        // into lines. The "=" keeps the line of an empty text from vanishing when the output is
        // trimmed: the first three texts are empty.
        const TesselTest::ProgramResult result = TesselTest::runPython(QStringLiteral(R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    for text in plistlib.load(f):
        print('=' + text.encode('utf-8').hex())
)"),
            {path});
        ASSERT_TRUE(result.succeeded()) << result.describe();
        const QList<QByteArray> lines = result.standardOutput.trimmed().split('\n');
        // Stops here on a different count, since the loop below uses one index for both lists.
        ASSERT_EQ(lines.size(), expected.size()) << path.toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(QByteArray::fromHex(lines[i].trimmed().mid(1)).toStdString(), expected[i].toStdString())
                << path.toStdString() << ": text " << i;
        }
    }
}
