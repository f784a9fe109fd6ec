/*
 * Writes values and reads them back, compares written XML with a fixture byte for byte, and reads
 * hand-built files in forms that other writers use. Most round trips go through one helper, which
 * also checks that the reader recognises the form. Hand-built binary files list encoded objects in
 * a BinaryLayout, where an object's place in the list is the number that references use, so adding
 * or moving an object means renumbering them. Several tests produce many megabytes on purpose,
 * because large input and output are handled in blocks, in parts or ahead of time; their results
 * must equal those of small files. The random-looking contents are formulas of the index, so a
 * failure repeats.
 */
#include "PropertyListTestValues.h"

#include <TesselTestSupport.h>

#include <QtCore/QFile>
#include <QtCore/QStringConverter>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

using namespace PropertyListTest;

namespace {

const TCPropertyListFormat bothFormats[] = {TCPropertyListFormat::XML, TCPropertyListFormat::Binary};

const char *nameOf(TCPropertyListFormat format)
{
    return format == TCPropertyListFormat::XML ? "XML" : "binary";
}

// Returns what was read, for the caller to compare; the checks inside cover failure of either step
// and the detected form.
TCValue roundTrip(const TCValue &value, TCPropertyListFormat format, const TCPropertyListReadOptions &options = {})
{
    TesselError error;
    const QByteArray bytes = TCPropertyList::write(value, format, &error);
    // Expectations are used because an assertion returns without a value, which does not compile
    // in a function that returns one.
    EXPECT_FALSE(bytes.isEmpty()) << error.description().toStdString();
    // Starts as the other form, so the comparison below passes only if the reader really stored
    // what it found.
    TCPropertyListFormat detected
        = format == TCPropertyListFormat::XML ? TCPropertyListFormat::Binary : TCPropertyListFormat::XML;
    const TCValue back = TCPropertyList::read(bytes, &error, options, &detected);
    EXPECT_FALSE(back.isNull()) << nameOf(format) << ": " << error.description().toStdString();
    EXPECT_EQ(detected, format);
    return back;
}

QString textWithEveryControlCharacter()
{
    QString text;
    // Characters are appended one by one because the first is U+0000, which would end a plain
    // literal. Tab, line feed and carriage return are among them, and XML readers commonly treat
    // those specially.
    for (char16_t c = 0; c < 0x20; ++c)
        text += QChar(c);
    // Adds what XML has to escape, the sequence that ends a CDATA section, and characters that
    // need three and four bytes in UTF-8.
    return text + QStringLiteral("\x7f & < > ]]> \"' ✓ 𝄞");
}

} // namespace

TEST(TCPropertyList, EveryKindOfValueRoundTripsThroughBothForms)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The integers sit on both sides of each change of width; 2^63 is the first that no longer
    // fits a signed 64-bit number. Among the reals, 5e-324 is the smallest positive double and 0.1
    // + 0.2 needs 17 digits. A binary marker has room for counts up to 14, so the text of fifteen
    // characters and the array of sixteen need a separate count. The case that is not a number
    // passes only if TCValue counts two such values as equal, which plain doubles do not.
    const TCValue cases[] = {
        // Integers of every width, both signs, and the unsigned range.
        0,
        1,
        -1,
        255,
        256,
        65535,
        65536,
        4294967295LL,
        4294967296LL,
        std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(),
        (unsigned long long)(1) << 63,
        // Reals: shortest digits must read back as the same double.
        1.0,
        0.1,
        -2.5,
        1e-300,
        5e-324,
        1.7976931348623157e308,
        123456789012345678.0,
        0.1 + 0.2,
        -0.0,
        inf,
        -inf,
        std::numeric_limits<double>::quiet_NaN(),
        // Booleans, texts, data, dates with whole seconds.
        true,
        false,
        "",
        "plain",
        textWithEveryControlCharacter(),
        QString(1000, QChar(u'é')),
        QStringLiteral("fifteen chars!!"),
        QByteArray(),
        QByteArray("\x00", 1),
        QByteArray(1000, '\xff'),
        TCDate{0},
        TCDate{-86400.0 * 365 * 400},
        TCDate{730902896.0},
        // Containers: empty, long enough for extended counts, nested, with a hashed index.
        TCArray{},
        TCDictionary{},
        TCArray{TCArray{}, TCDictionary{}},
        TCArray{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
        TCDictionary{{"größe", 1}, {"", "empty key"}, {"a&b<c>", TCArray{"x"}}},
    };
    for (const TCPropertyListFormat format : bothFormats) {
        // Besides standing alone, a value appears three times in one document, once under a key
        // and twice in a list, so repeated values must also come back in each place.
        for (const TCValue &value : cases) {
            // Each case as the root and inside a dictionary and an array.
            const TCValue wrapped(TCDictionary{{"value", value}, {"list", TCArray{value, value}}});
            EXPECT_EQ(roundTrip(value, format), value)
                << nameOf(format) << ": " << value.debugDescription().toStdString();
            EXPECT_EQ(roundTrip(wrapped, format), wrapped)
                << nameOf(format) << ": " << value.debugDescription().toStdString();
        }
    }
}

TEST(TCPropertyList, IntegerOneRealOneAndTrueStayThreeDifferentValues)
{
    // A form that stored numbers without their kind would give these three back as the same value.
    // The kinds are therefore asked for directly.
    const TCValue value(TCArray{1, 1.0, true});
    for (const TCPropertyListFormat format : bothFormats) {
        const TCValue back = roundTrip(value, format);
        // Stops the test on a wrong size, since the elements are then fetched by index.
        ASSERT_EQ(back.array().size(), 3);
        EXPECT_TRUE(back.array().at(0).isInteger()) << nameOf(format);
        EXPECT_TRUE(back.array().at(1).isReal()) << nameOf(format);
        EXPECT_TRUE(back.array().at(2).isBoolean()) << nameOf(format);
    }
}

TEST(TCPropertyList, DatesKeepTheirSubSecondPartInBinaryAndWholeSecondsInXML)
{
    // The binary form stores the date as a double, so the fraction must come back exactly. The XML
    // form has no place for it and drops it.
    const TCValue date(TCDate{730902896.123456});
    EXPECT_EQ(roundTrip(date, TCPropertyListFormat::Binary).date().secondsSinceReferenceDate, 730902896.123456);
    EXPECT_EQ(roundTrip(date, TCPropertyListFormat::XML).date().secondsSinceReferenceDate, 730902896.0);
    // Before the reference date the platform floors: -0.5 s is 2000-12-31 23:59:59.
    EXPECT_EQ(roundTrip(TCValue(TCDate{-0.5}), TCPropertyListFormat::XML).date().secondsSinceReferenceDate, -1.0);
}

TEST(TCPropertyList, LargeDictionariesAndDeepNestingRoundTrip)
{
    // Keys whose index is a multiple of three hold a text, the others an integer, so the
    // dictionary mixes kinds throughout.
    TCDictionary large;
    for (int i = 0; i < 3000; ++i)
        large.insert(QStringLiteral("key %1").arg(i), i % 3 ? TCValue(i) : TCValue(QString::number(i)));
    TCValue deep(large);
    // 499 arrays around the dictionary make 500 levels, just under the reader's default limit of
    // 512.
    for (int i = 0; i < 499; ++i)
        deep = TCValue(TCArray{deep});
    for (const TCPropertyListFormat format : bothFormats) {
        const TCValue back = roundTrip(deep, format);
        EXPECT_EQ(back, deep) << nameOf(format);
    }
}

TEST(TCPropertyList, ABinaryOutputOfTensOfMegabytesIsWrittenWholeOrRefusedCleanly)
{
    // Past 8 MB the writer's output grows while its pages are faulted in from a second thread.
    TCArray texts;
    // Each round adds about 2000 bytes of ASCII and 4000 bytes of UTF-16, so 3000 rounds give some
    // 18 MB and pass the 16 MB checked below. The number at the end makes every text different, so
    // none can be stored once for several places.
    for (int i = 0; i < 3000; ++i) {
        texts.append(TCValue(QString(2000, QChar(u'a' + i % 26)) + QString::number(i)));
        texts.append(TCValue(QString(2000, QChar(0x3B1 + i % 20)) + QString::number(i)));
    }
    const TCValue value(texts);
    const QByteArray bytes = TCPropertyList::writeBinary(value);
    EXPECT_GT(bytes.size(), 16 << 20);
    EXPECT_EQ(TCPropertyList::readBinary(bytes), value);

    // The null stands behind all the texts, so the writer has the whole bulk before it when it
    // meets the value it must refuse.
    TCArray withNull = texts;
    withNull.append(TCValue());
    TesselError error;
    // Nothing of the large output may be returned: the result is empty, just as for a small value
    // that cannot be written.
    EXPECT_TRUE(TCPropertyList::writeBinary(TCValue(withNull), &error).isEmpty());
    EXPECT_EQ(error.code(), TCPropertyList::NotWritable) << error.description().toStdString();
}

TEST(TCPropertyList, LargeOutputsWhoseItemsDifferInSizeAreWrittenWhole)
{
    // A large output is sized from the share of its arrays written so far: items far from alike
    // make that guess too small (the bulk comes last) or far too large (the bulk comes first).
    const QString longText(1 << 20, QChar(u'x'));
    // 5000 tiny items, then one item that holds 30 texts of a megabyte each. After 5000 of 5001
    // items almost nothing of the output has been written.
    TCArray bulkLast;
    for (int i = 0; i < 5000; ++i)
        bulkLast.append(TCValue(QString::number(i)));
    TCArray bulk;
    for (int i = 0; i < 30; ++i)
        bulk.append(TCValue(longText + QString::number(i)));
    bulkLast.append(TCValue(bulk));
    // The reverse case: the first of four items is nearly the whole output, and three integers
    // follow.
    TCArray bulkFirst{TCValue(bulk)};
    for (int i = 0; i < 3; ++i)
        bulkFirst.append(TCValue(i));
    for (const TCArray &items : {bulkLast, bulkFirst}) {
        for (const TCPropertyListFormat format : bothFormats) {
            const QByteArray bytes = TCPropertyList::write(TCValue(items), format);
            // Thirty texts of 2^20 ASCII characters take one byte per character in both forms, so
            // any complete output is larger than this.
            EXPECT_GT(bytes.size(), 30 << 20) << nameOf(format);
            // Size alone would not show a lost or doubled part, so the whole value is compared as
            // well.
            EXPECT_EQ(TCPropertyList::read(bytes), TCValue(items)) << nameOf(format);
        }
    }
}

TEST(TCPropertyList, TheDepthLimitIsTheReadersParameter)
{
    for (const TCPropertyListFormat format : bothFormats) {
        TCValue nested(TCArray{1});
        // The first array is level 1 and the loop wraps it 599 times, which makes 600 levels. The
        // writer accepts this depth; the limit tested here belongs to the reader.
        for (int depth = 1; depth < 600; ++depth)
            nested = TCValue(TCArray{nested});
        const QByteArray bytes = TCPropertyList::write(nested, format);
        TesselError error;
        EXPECT_TRUE(TCPropertyList::read(bytes, &error).isNull()) << nameOf(format);
        EXPECT_EQ(error.code(), TCPropertyList::TooDeep) << nameOf(format);
        EXPECT_TRUE(error.message().contains(QStringLiteral("nesting deeper than 512 levels")))
            << error.message().toStdString();
        TCPropertyListReadOptions raised;
        // The limit is inclusive: 600 levels are read with a limit of 600 and refused with 599.
        raised.maximumDepth = 600;
        EXPECT_EQ(TCPropertyList::read(bytes, &error, raised), nested) << nameOf(format);
        raised.maximumDepth = 599;
        EXPECT_TRUE(TCPropertyList::read(bytes, &error, raised).isNull()) << nameOf(format);
    }
}

TEST(TCPropertyList, LoneSurrogatesNeitherCrashNorCorruptTheRest)
{
    // The letter b separates the two halves, so the high and the low surrogate do not form a pair.
    const QString lone = QStringLiteral("a") + QChar(char16_t(0xD800)) + QStringLiteral("b") + QChar(char16_t(0xDC00));
    const TCValue value(TCDictionary{{"text", lone}, {"after", 1}});
    // Binary texts are stored as UTF-16 units, so even lone surrogates come back unchanged.
    EXPECT_EQ(roundTrip(value, TCPropertyListFormat::Binary), value);
    // UTF-8 has no form for a lone surrogate, so each becomes U+FFFD. The letters around them and
    // the next entry must stay as they were.
    const TCValue fromXML = roundTrip(value, TCPropertyListFormat::XML);
    EXPECT_EQ(fromXML.value("text").text(), QStringLiteral("a\uFFFDb\uFFFD"));
    EXPECT_EQ(fromXML.value("after"), TCValue(1));
}

TEST(TCPropertyList, AByteOrderMarkThatBeginsATextOrKeyIsKept)
{
    // A decoder that takes U+FEFF at the start of its input for a byte order mark drops it. Inside
    // a property list it is an ordinary character, and losing it would change a text or make a key
    // no longer match.
    const QString mark(QChar(char16_t(0xFEFF)));
    for (const QString &text : {mark, mark + QStringLiteral("a"), mark + mark + QStringLiteral("\u00E4"),
             mark + QString(300, u'\u00E9'), QStringLiteral("a") + mark}) {
        // The text is used as key, as value and as list element, three places where its first
        // character could be lost. The cases include a mark alone, two in a row, a long text and
        // one where the mark is not at the start.
        const TCValue value(TCDictionary{{text, text}, {"list", TCArray{text}}});
        for (const TCPropertyListFormat format : bothFormats)
            EXPECT_EQ(roundTrip(value, format), value) << nameOf(format) << " " << text.size();
    }
}

TEST(TCPropertyList, XMLOutputIsByteIdenticalToThePlatformsForm)
{
    QFile fixture(TesselTest::fixturePath(QStringLiteral("PropertyList/Reference.plist")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // The fixture serves in both directions: our output must equal it, and reading it must give
    // the dictionary that was written.
    const QByteArray expected = fixture.readAll();
    const QByteArray written = TCPropertyList::writeXML(referenceDictionary());
    EXPECT_EQ(written.toStdString(), expected.toStdString());
    EXPECT_EQ(TCPropertyList::read(expected), referenceDictionary());
}

TEST(TCPropertyList, SharedBinaryObjectsAreDecodedOnce)
{
    // Forty arrays, each holding the next one twice: as a tree that is 2^40 leaves.
    BinaryLayout layout;
    constexpr int levels = 40;
    // Object i is an array that names object i + 1 twice, and object 40 is the integer 7. The
    // whole file has just 41 objects.
    for (int i = 0; i < levels; ++i)
        layout.objects.push_back(bytes({0xA2, i + 1, i + 1}));
    layout.objects.push_back(bytes({0x10, 7}));
    const auto started = std::chrono::steady_clock::now();
    TesselError error;
    const TCValue value = TCPropertyList::read(layout.bytes(), &error);
    // A reader that decodes an object again for each reference would need 2^40 steps and could not
    // come near this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_FALSE(value.isNull()) << error.description().toStdString();
    TCValue walk = value;
    // Follows the first element at every level, 40 steps. Going into both elements would visit all
    // 2^40 paths.
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(walk.array().size(), 2);
        // Equal contents are not enough here: both elements must use the same storage, or the tree
        // would have been copied. At the last level the elements are the integer 7, so there is no
        // array storage to compare.
        EXPECT_TRUE(walk.array().at(0).array().sharesStorageWith(walk.array().at(1).array()) || i == levels - 1);
        walk = walk.array().at(0);
    }
    EXPECT_EQ(walk, TCValue(7));
}

TEST(TCPropertyList, ABinaryDictionaryThatRepeatsAKeyKeepsItsLastValue)
{
    // Keys a, b, a with values 1, 2, 3: the repeated key once by the same object, once by another
    // object of the same text.
    for (const int secondA : {1, 6}) {
        SCOPED_TRACE(secondA);
        BinaryLayout layout;
        // Three key references, then three value references. With secondA = 1 the same key object
        // appears twice; with 6 it is a second object that also spells "a", so comparing object
        // numbers would not find the repetition.
        layout.objects.push_back(bytes({0xD3, 1, 2, secondA, 3, 4, 5}));
        layout.objects.push_back(bytes({0x51, 'a'}));
        layout.objects.push_back(bytes({0x51, 'b'}));
        layout.objects.push_back(bytes({0x10, 1}));
        layout.objects.push_back(bytes({0x10, 2}));
        layout.objects.push_back(bytes({0x10, 3}));
        layout.objects.push_back(bytes({0x51, 'a'}));
        TesselError error;
        const TCValue value = TCPropertyList::read(layout.bytes(), &error);
        EXPECT_EQ(value, TCValue(TCDictionary{{"a", 3}, {"b", 2}})) << error.description().toStdString();
        // The repeated key must be listed once, not once for each time it occurs in the file.
        EXPECT_EQ(value.dictionary().keys(), (QStringList{"a", "b"}));
    }
}

TEST(TCPropertyList, AValueThatARepeatedKeyReplacesStaysWhereElseItIsReferenced)
{
    // [{a: early, (k1..kn: 7), a: "late"}, "early", [7]], with `early` the text or the list: the value
    // the repeated key replaces is read again from the top list after the dictionary closed.
    for (const int others : {0, 68}) {
        // Object 3 is the text "early" and object 4 the list [7]. Either one is first stored under
        // "a", then replaced by "late", and must still be whole when the top list refers to it.
        for (const int early : {3, 4}) {
            SCOPED_TRACE(testing::Message() << others << " other keys, early value object " << early);
            BinaryLayout layout;
            // With 68 further keys the objects reach past byte 255, so one-byte offsets would not
            // do.
            layout.offsetSize = 2;
            // Two pairs fit into the marker D2. For 70 pairs the marker is DF and the count
            // follows as an integer, here 10 46.
            QByteArray dictionary = others ? bytes({0xDF, 0x10, others + 2}) : bytes({0xD2});
            dictionary += char(5);
            // The keys are object 5, then 7 to 74, then 5 again. The values follow in the same
            // order: `early`, the integer 7 for each of the others, and "late".
            for (int k = 0; k < others; ++k)
                dictionary += char(7 + k);
            dictionary += char(5);
            dictionary += char(early);
            for (int k = 0; k < others; ++k)
                dictionary += char(6);
            dictionary += char(2);
            layout.objects.push_back(bytes({0xA3, 1, 3, 4}));
            layout.objects.push_back(dictionary);
            layout.objects.push_back(bytes({0x54, 'l', 'a', 't', 'e'}));
            layout.objects.push_back(bytes({0x55, 'e', 'a', 'r', 'l', 'y'}));
            layout.objects.push_back(bytes({0xA1, 6}));
            layout.objects.push_back(bytes({0x51, 'a'}));
            layout.objects.push_back(bytes({0x10, 7}));
            TCDictionary expected{{"a", "late"}};
            for (int k = 0; k < others; ++k) {
                // Adding 10 keeps the numbers at two digits, k10 to k77, so each key has three
                // characters and fits the fixed marker 0x53.
                const QByteArray key = "k" + QByteArray::number(k + 10);
                layout.objects.push_back(bytes({0x53, key[0], key[1], key[2]}));
                expected.insert(TCKey(QString::fromLatin1(key)), TCValue(7));
            }
            TesselError error;
            const TCValue value = TCPropertyList::read(layout.bytes(), &error);
            EXPECT_EQ(value, TCValue(TCArray{TCValue(expected), TCValue("early"), TCValue(TCArray{7})}))
                << error.description().toStdString();
            // The key itself is read as well as the value, since the pair it belongs to was
            // replaced while the dictionary was being built.
            EXPECT_EQ(value.value(0).dictionary().keyAt(0).view(), QStringView(u"a"));
        }
    }
}

TEST(TCPropertyList, BinaryListsOfTheSameReferencesReadAsEqualIndependentValues)
{
    // [[1, "a"], [1, "a"], [[1, "a"]]]: three list objects naming the same elements, two at one depth.
    BinaryLayout layout;
    // The top list names objects 1, 2 and 3. Objects 1, 2 and 6 have identical bytes but are
    // separate objects, and 6 is one level deeper, inside object 3.
    layout.objects.push_back(bytes({0xA3, 1, 2, 3}));
    layout.objects.push_back(bytes({0xA2, 4, 5}));
    layout.objects.push_back(bytes({0xA2, 4, 5}));
    layout.objects.push_back(bytes({0xA1, 6}));
    layout.objects.push_back(bytes({0x10, 1}));
    layout.objects.push_back(bytes({0x51, 'a'}));
    layout.objects.push_back(bytes({0xA2, 4, 5}));
    TesselError error;
    TCValue value = TCPropertyList::read(layout.bytes(), &error);
    const TCArray pair{1, "a"};
    ASSERT_EQ(value, TCValue(TCArray{pair, pair, TCArray{pair}})) << error.description().toStdString();
    // Appending to the first list and removing from the nested one must leave the middle list
    // untouched. If the reader let equal lists share storage, a change has to separate them first.
    value.mutableArray()[0].mutableArray().append(TCValue(2));
    value.mutableArray()[2].mutableArray()[0].mutableArray().removeAt(0);
    EXPECT_EQ(value, TCValue(TCArray{TCArray{1, "a", 2}, pair, TCArray{TCArray{"a"}}}));
}

TEST(TCPropertyList, XMLTextsReadAsQtDecodesTheirUTF8)
{
    // Every length of form, well-formed or not, at offsets on both sides of sixteen-byte steps,
    // in texts short enough to be shared and long enough not to be.
    const QByteArray forms[] = {"\xC3\xA4", "\xDF\xBF", "\xE0\xA0\x80", "\xE2\x99\xAF", "\xED\x9F\xBF", "\xEE\x80\x80",
        "\xEF\xBF\xBF", "\xEF\xBB\xBF", "\xF0\x9F\x8E\xB5", "\xF4\x8F\xBF\xBF", "\x80", "\xBF\x41", "\xC0\x80",
        "\xC1\xBF", "\xC2", "\xC2\x41", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xE2\x99", "\xE2\x41\x80", "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF0\x9F\x8E", "\xF8\x88\x80\x80\x80", "\xFE", "\xFF",
        "\xC3\xA4\xE2\x99\xAF\xD0\xB7\xF0\x9F\x8E\xB5\xC3"};
    for (const QByteArray &form : forms) {
        // With 15 letters before it, a form of three bytes has one byte in the first sixteen and
        // two in the next, so a block-wise decoder must join them. `after` decides whether the
        // text ends right there or goes on.
        for (const int before : {0, 1, 14, 15, 16, 17, 31}) {
            for (const int after : {0, 1, 30}) {
                const QByteArray text = QByteArray(before, 'a') + form + QByteArray(after, 'z');
                const TCValue value = TCPropertyList::readXML("<plist><string>" + text + "</string></plist>");
                // Qt's decoder is the reference. Stateless makes a cut-off sequence at the end
                // give its replacement at once, where it would otherwise wait for more input;
                // ConvertInitialBom keeps a leading U+FEFF as a character.
                const QString decoded = QStringDecoder(QStringConverter::Utf8,
                    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom)(text);
                EXPECT_EQ(value, TCValue(decoded)) << text.toHex().toStdString();
            }
        }
    }
    // Data across lines and after spaces, four digits at a time or fewer.
    for (int size = 0; size < 40; ++size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 37 + size);
        const QByteArray digits = bytes.toBase64();
        // Pieces of 4 digits match the groups that base64 decodes to three bytes; pieces of 3 and
        // 7 split groups across the white space.
        for (const int line : {3, 4, 7}) {
            QByteArray spread = "\n\t";
            // With an odd length the pieces end in turn with a space and with a line break; with 4
            // the start is always even, so a space follows each.
            for (qsizetype i = 0; i < digits.size(); i += line)
                spread += digits.mid(i, line) + (i % 2 ? "\n\t" : " ");
            const TCValue value = TCPropertyList::readXML("<plist><data>" + spread + "</data></plist>");
            EXPECT_EQ(value, TCValue(bytes)) << spread.toStdString();
        }
    }
}

TEST(TCPropertyList, AFileOfManyMegabytesReadsItsTextsAsSmallFilesDo)
{
    // Large inputs have their long texts decoded ahead of the reading: each must still be the one
    // its own element holds, whatever surrounds it.
    const QByteArray words[]
        = {"Klangfl\xC3\xA4\x63he ", "\xE9\x9F\xB3\xE8\x89\xB2 ", "\xE2\x99\xAF\xE2\x99\xAD ", "\xF0\x9F\x8E\xB5 ",
            "\xFF\xC0\x80 ", "\xED\xA0\x80 ", "legato ", "&amp; ", "<![CDATA[<cresc.>]]>", "<!-- c -->"};
    // The second start puts a byte order mark into the text, the third has a space inside the tag.
    // The fourth opens a comment holding what looks like a text element, which must not be taken
    // for one.
    const QByteArray starts[] = {"<string>", "<string>\xEF\xBB\xBF", "<string >", "<!-- <string>"};
    QList<QByteArray> elements;
    qsizetype total = 0;
    // Goes on until the elements together pass 9 MB, so that the array is read as a large input.
    for (int i = 0; total < (qsizetype(9) << 20); ++i) {
        // When i leaves 3 on division by 7, one of the three special starts is used, picked by i %
        // 3; otherwise the plain one.
        QByteArray element = starts[i % 7 == 3 ? 1 + i % 3 : 0];
        const bool comment = element.startsWith("<!--");
        // Markup only in texts that are not themselves in a comment.
        const int kinds = i % 4 == 0 && !comment ? 10 : 7;
        // The target size runs from 100 to 3099 bytes, so short and long texts alternate. The last
        // three words contain markup, among them a complete comment whose end would close an
        // enclosing comment too early.
        for (int k = 0; element.size() < 100 + (i * 613) % 3000; ++k)
            element += words[(i * 7 + k * (k % 5 == 0 ? 3 : 1)) % kinds];
        // After the comment a real element with the text "x" follows, so every element gives
        // exactly one value and indexes stay in step.
        if (comment)
            element += "</string> --><string>x";
        element += "</string>";
        total += element.size();
        elements.append(element);
    }
    TesselError error;
    const TCValue whole = TCPropertyList::readXML("<plist><array>" + elements.join() + "</array></plist>", &error);
    ASSERT_TRUE(whole.isArray()) << error.description().toStdString();
    ASSERT_EQ(whole.array().size(), elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // The same element read alone, as a small input, is the reference. That way the test needs
        // no decoder of its own.
        const TCValue alone = TCPropertyList::readXML("<plist>" + elements[i] + "</plist>");
        ASSERT_EQ(whole.array().at(i), alone) << i;
    }
}

TEST(TCPropertyList, ABinaryFileOfManyMegabytesReadsItsTextsAsSmallFilesDo)
{
    // Large files have their long texts made ahead of the reading, in the order of the objects'
    // numbers: each must still be the one its reference names, whatever order the file is read in,
    // whether it is a key, referenced twice, or past a long run of other objects.
    BinaryLayout layout;
    // There are more than 74000 objects, too many for two-byte references, and the file is over 9
    // MB, too long for offsets of two bytes.
    layout.refSize = 4;
    layout.offsetSize = 4;
    layout.objects.emplace_back(); // the root list, made last
    // The one empty entry stands for the root, so that `made` and the layout's objects have the
    // same numbering.
    std::vector<TCValue> made(1); // by object number
    // Appends to both lists in one step and returns the object's number, which is what references
    // need. Adding to just one of them would shift every later comparison.
    const auto add = [&](QByteArray object, TCValue value) {
        layout.objects.push_back(std::move(object));
        made.push_back(std::move(value));
        return std::uint32_t(layout.objects.size() - 1);
    };
    const int lengths[] = {5, 300, 511, 512, 513, 2048, 2061, 9000};
    const auto addText = [&](int i) {
        // Length and kind repeat every 24 indexes, and within those each of the eight lengths
        // meets each of the three kinds.
        const int length = lengths[i % 8];
        const int kind = (i / 8) % 3; // ASCII, UTF-16, the Latin-1 bytes other writers leave in ASCII
        // The low half F of the marker says that the count does not fit there, and 0x12 announces
        // it as a four-byte integer. The count is in units, so a UTF-16 text of 300 has 600 bytes
        // behind it.
        QByteArray object(1, char(kind == 1 ? 0x6F : 0x5F));
        object += char(0x12);
        BinaryLayout::appendBigEndian(object, std::uint64_t(length), 4);
        QString expected;
        for (int u = 0; u < length; ++u) {
            // ASCII texts stay within the printable characters from "!" to "~". In UTF-16 texts
            // every fifth unit is outside Latin-1. The third kind uses the bytes 0x80 to 0xFF,
            // which must be read as the characters of the same number.
            const char16_t unit = kind == 0 ? char16_t(u'!' + (u * 7 + i) % 94)
                : kind == 1 ? (u % 5 == 0 ? u'\u97F3' : char16_t(u'a' + (u + i) % 26))
                            : char16_t(0x80 + (u * 13 + i) % 128);
            expected += QChar(unit);
            if (kind == 1)
                BinaryLayout::appendBigEndian(object, unit, 2);
            else
                object += char(unit);
        }
        return add(object, TCValue(expected));
    };
    std::vector<std::uint32_t> first;
    for (int i = 0; i < 4000; ++i)
        first.push_back(addText(i));
    // The root names the first thousand texts in file order, the second thousand backwards and the
    // rest in file order again.
    std::vector<std::uint32_t> references(first.begin(), first.begin() + 1000);
    // The test decrements before the body runs, so the first index used is 1999 and the last is
    // 1000.
    for (size_t i = 2000; i-- > 1000;)
        references.push_back(first[i]); // read backwards
    references.insert(references.end(), first.begin() + 2000, first.end());
    for (size_t i = 0; i < first.size(); i += 10)
        references.push_back(first[i]); // referenced again
    // The 70000 small integers separate the earlier texts from the later ones in the object
    // numbering. Just ten of them are referenced; the mask keeps each value in one byte.
    for (int i = 0; i < 70000; ++i) {
        const std::uint32_t number = add(bytes({0x10, i & 0x7F}), TCValue(i & 0x7F));
        if (i % 7000 == 0)
            references.push_back(number);
    }
    for (int i = 4000; i < 4200; ++i)
        references.push_back(addText(i));
    // A long key, whose text is also a value, in a dictionary.
    const std::uint32_t key = addText(8 * 3 + 5);
    // Index 29 gives an ASCII text of 2048 characters and index 24 one of five, so the dictionary
    // has a long and a short key.
    const std::uint32_t shortKey = addText(8 * 3);
    QByteArray dictionary(1, char(0xD2));
    // Keys first, then values: the long text is both the first key and its value, and the second
    // value is a text that the root names as well.
    for (const std::uint32_t reference : {key, shortKey, key, first[5]})
        BinaryLayout::appendBigEndian(dictionary, reference, 4);
    TCDictionary expectedDictionary;
    expectedDictionary.insert(TCKey(made[key].text()), made[key]);
    expectedDictionary.insert(TCKey(made[shortKey].text()), made[first[5]]);
    references.push_back(add(dictionary, TCValue(expectedDictionary)));
    // The root can be encoded only now, as its references are the numbers handed out above. It
    // goes into place 0, which was kept free for it.
    QByteArray root(1, char(0xAF));
    root += char(0x12);
    BinaryLayout::appendBigEndian(root, references.size(), 4);
    for (const std::uint32_t reference : references)
        BinaryLayout::appendBigEndian(root, reference, 4);
    layout.objects[0] = root;
    const QByteArray file = layout.bytes();
    // Guards the test itself: with a smaller file it would pass without touching the handling of
    // large ones.
    ASSERT_GT(file.size(), qsizetype(9) << 20);

    TesselError error;
    const TCValue whole = TCPropertyList::read(file, &error);
    ASSERT_TRUE(whole.isArray()) << error.description().toStdString();
    ASSERT_EQ(whole.array().size(), qsizetype(references.size()));
    // The reference at place i leads to the value recorded when its object was made, whichever
    // order the objects were read in.
    for (size_t i = 0; i < references.size(); ++i)
        ASSERT_EQ(whole.array().at(qsizetype(i)), made[references[i]]) << "element " << i;

    // A long text that runs past the object area is refused, wherever the texts around it are made:
    // early, and past the run of other objects.
    for (const size_t damagedAt : {size_t(500), references.size() - 120}) {
        // Works on a copy, so the second round has one damaged text and not two.
        BinaryLayout damaged = layout;
        // Byte 2 is the top byte of the four-byte count behind the marker and 0x12. For text 500
        // the count 513, 00 00 02 01, becomes 7F 00 02 01, over two thousand million units.
        damaged.objects[references[damagedAt]][2] = char(0x7F);
        const TCValue refused = TCPropertyList::read(damaged.bytes(), &error);
        EXPECT_TRUE(refused.isNull()) << damagedAt;
        EXPECT_NE(error.description().indexOf(QStringLiteral("runs past the object area")), -1)
            << error.description().toStdString();
    }
}

TEST(TCPropertyList, BinaryTextsOfEveryLengthReadBackWhole)
{
    // Long texts are made in blocks: every length around a block's, ASCII, UTF-16 and the Latin-1
    // bytes other writers leave in ASCII strings.
    TCArray texts;
    // Collects what the hand-built file must read as, apart from `texts`, which goes through our
    // own writer. That writer has no part in making the Latin-1 strings, so they are encoded by
    // hand.
    TCArray latin1Read;
    BinaryLayout latin1;
    latin1.refSize = 2;
    latin1.offsetSize = 4;
    QByteArray references;
    std::vector<int> lengths;
    for (int length = 0; length < 140; ++length)
        lengths.push_back(length);
    // Beyond the unbroken range 0 to 139 come lengths at and beside 256, and some long ones.
    for (const int length : {255, 256, 257, 1023, 2048, 2061})
        lengths.push_back(length);
    for (const int length : lengths) {
        QString ascii, utf16;
        QByteArray bytes;
        for (int i = 0; i < length; ++i) {
            ascii += QChar(u'!' + (i * 7 + length) % 94);
            // Every fifth character is U+97F3, other multiples of three are ä and the rest are
            // letters, so units within and beyond one byte mix in each block.
            utf16 += QChar(i % 5 == 0 ? u'\u97F3' : i % 3 == 0 ? u'\u00E4' : char16_t(u'a' + i % 26));
            bytes += char(0x80 + (i * 13 + length) % 128);
        }
        texts.append(TCValue(ascii));
        texts.append(TCValue(utf16));
        latin1Read.append(TCValue(QString::fromLatin1(bytes)));
        // The count always takes two bytes behind 0x11, even where it would fit the marker, so the
        // reader must accept a longer form than needed.
        QByteArray object(1, char(0x5F));
        object += char(0x11);
        BinaryLayout::appendBigEndian(object, std::uint64_t(length), 2);
        latin1.objects.push_back(object + bytes);
        // The size after adding is one more than the object's index. That is the right number,
        // since the list is inserted in front at the end and moves every object up by one.
        BinaryLayout::appendBigEndian(references, latin1.objects.size(), 2);
    }
    QByteArray list(1, char(0xAF));
    list += char(0x11);
    BinaryLayout::appendBigEndian(list, latin1.objects.size(), 2);
    latin1.objects.insert(latin1.objects.begin(), list + references);
    EXPECT_EQ(roundTrip(TCValue(texts), TCPropertyListFormat::Binary), TCValue(texts));
    TesselError error;
    EXPECT_EQ(TCPropertyList::read(latin1.bytes(), &error), TCValue(latin1Read)) << error.description().toStdString();
}

TEST(TCPropertyList, ReadsTheVariantsOtherWritersProduce)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        TCValue expected;
    };
    const QByteArray header("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // A list of numbers of every width the format has, then other kinds, then numbers again; some
    // objects referenced twice.
    BinaryLayout numbers;
    // The fourteen references are 1 to 12, then 1 again and 13. Integers of one, two and four
    // bytes are unsigned, so FF is 255 and 80 00 00 00 is 2147483648; eight bytes are signed, so
    // FF ... FE is -2. Sixteen bytes carry 2^64 - 1.
    numbers.objects = {bytes({0xAF, 0x10, 14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 13}), bytes({0x10, 0xFF}),
        bytes({0x11, 0x01, 0x00}), bytes({0x12, 0x80, 0, 0, 0}), bytes({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}),
        bytes({0x22, 0x3F, 0xC0, 0, 0}), bytes({0x23, 0xC0, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}),
        bytes({0x33, 0x41, 0xCD, 0xCD, 0x65, 0, 0, 0, 0}), bytes({0x08}), bytes({0x09}),
        bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), bytes({0x51, 'a'}),
        bytes({0xA1, 1}), bytes({0x10, 7})};
    const TCArray numbersRead{255, 256, 2147483648LL, -2LL, 1.5, -3.141592653589793, TCDate{1e9}, false, true,
        TCValue(18446744073709551615ULL), "a", TCArray{255}, 255, 7};
    // A dictionary of values of every kind (a 128-bit integer among them), then one that shares its
    // text, refers to it and holds data and a list.
    BinaryLayout values;
    // Marker DC has twelve keys, objects 3 to 14, then twelve values, objects 15 to 26. The second
    // dictionary takes four of the same keys; its values are the text 25, the data 27, the list 28
    // and the first dictionary, object 1.
    values.objects = {bytes({0xA2, 1, 2}),
        bytes({0xDC, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}),
        bytes({0xD4, 3, 4, 5, 6, 25, 27, 28, 1})};
    // Adds objects 3 to 14, the keys "a" to "l" that both dictionaries refer to by number.
    for (char key = 'a'; key <= 'l'; ++key)
        values.objects.push_back(bytes({0x51, key}));
    // These become objects 15 to 28, in the order of the value references above, with the data and
    // the list at the end. Inserting one in between would shift the meaning of every later
    // reference.
    values.objects.insert(values.objects.end(),
        {bytes({0x10, 0xFF}), bytes({0x11, 0x01, 0x00}), bytes({0x12, 0x80, 0, 0, 0}),
            bytes({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}),
            bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
            bytes({0x22, 0x3F, 0xC0, 0, 0}), bytes({0x23, 0xC0, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}),
            bytes({0x33, 0x41, 0xCD, 0xCD, 0x65, 0, 0, 0, 0}), bytes({0x08}), bytes({0x09}),
            bytes({0x5F, 0x10, 16, 'a', 'n', ' ', 'A', 'S', 'C', 'I', 'I', ' ', 't', 'e', 'x', 't', ' ', '1', '6'}),
            bytes({0x62, 0x00, 0xFC, 0x20, 0xAC}), bytes({0x42, 'x', 'y'}), bytes({0xA1, 15})});
    const TCDictionary everyKind{{"a", 255}, {"b", 256}, {"c", 2147483648LL}, {"d", -2LL},
        {"e", TCValue(18446744073709551615ULL)}, {"f", 1.5}, {"g", -3.141592653589793}, {"h", TCDate{1e9}},
        {"i", false}, {"j", true}, {"k", "an ASCII text 16"}, {"l", QStringLiteral("ü€")}};
    const TCArray valuesRead{
        everyKind, TCDictionary{{"a", "an ASCII text 16"}, {"b", QByteArray("xy")}, {"c", TCArray{255}}, {"d", everyKind}}};
    // The reader is more lenient here than strict XML: it accepts a document without <plist>, raw
    // control characters, and a carriage return that stays in the text. That last input needs
    // QByteArrayLiteral, because conversion from a plain literal would end at its zero byte. In
    // dates, omitted months and days count as the first and omitted times as midnight, so "2001Z"
    // is the reference date itself.
    const Case cases[] = {
        {"a binary list of numbers of every width among other kinds", numbers.bytes(), TCValue(numbersRead)},
        {"binary dictionaries of values of every kind, one sharing the other's", values.bytes(), TCValue(valuesRead)},
        {"no DOCTYPE, no <plist>", header + "<dict><key>a</key><integer>1</integer></dict>", TCDictionary{{"a", 1}}},
        {"entities, CDATA and comments in text",
            "<plist><string>&lt;&#65;&#x42;&amp;<![CDATA[<raw>]]><!-- c -->&quot;&apos;</string></plist>",
            "<AB&<raw>\"'"},
        {"attributes and spaces in tags", "<plist version=\"1.0\" ><array ><true></true><false /></array></plist>",
            TCArray{true, false}},
        {"hexadecimal and signed integers",
            "<plist><array><integer>0x1F</integer><integer> +5 </integer>"
            "<integer>-0</integer></array></plist>",
            TCArray{31, 5, 0}},
        {"reals in other spellings",
            "<plist><array><real>1.0</real><real>.5</real><real>-inf</real><real>1E3</real></array></plist>",
            TCArray{1.0, 0.5, -std::numeric_limits<double>::infinity(), 1000.0}},
        {"dates with fields left out",
            "<plist><array><date>2001-01-01T00:00:00Z</date><date>2001-01-02Z</date>"
            "<date>2001Z</date></array></plist>",
            TCArray{TCDate{0}, TCDate{86400}, TCDate{0}}},
        {"base64 without padding, across lines", "<plist><data>\n  aGVs\n  bG8</data></plist>", QByteArray("hello")},
        {"empty forms", "<plist><array><string/><data/><dict/><array/></array></plist>",
            TCArray{"", QByteArray(), TCDictionary{}, TCArray{}}},
        {"a repeated key: the last value wins",
            "<plist><dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
            "<key>a</key><integer>3</integer></dict></plist>",
            TCDictionary{{"a", 3}, {"b", 2}}},
        {"invalid UTF-8 becomes U+FFFD, and keys that decode alike are one key",
            "<plist><dict><key>\xff</key><integer>1</integer><key>\xef\xbf\xbd</key><integer>2</integer></dict></"
            "plist>",
            TCDictionary{{QStringLiteral("\uFFFD"), 2}}},
        {"containers beside each other with texts and keys at the same places",
            "<plist><array><array><string></string><string>a</string></array>"
            "<array><string></string><string>a</string><string/><string>b</string></array>"
            "<dict><key>a</key><string>x</string><key>b</key><string>y</string></dict>"
            "<dict><key>a</key><string>y</string><key>c</key><string>y</string><key>a</key><string>z</string></dict>"
            "</array></plist>",
            TCArray{TCArray{"", "a"}, TCArray{"", "a", "", "b"}, TCDictionary{{"a", "x"}, {"b", "y"}},
                TCDictionary{{"a", "z"}, {"c", "y"}}}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF<plist><string>x</string></plist>", "x"},
        {"raw control characters and CR", QByteArrayLiteral("<plist><string>\x01\x07\r\n\x00</string></plist>"),
            QString::fromUtf8("\x01\x07\r\n\x00", 5)},
    };
    for (const Case &c : cases) {
        TesselError error;
        const TCValue value = TCPropertyList::read(c.bytes, &error);
        EXPECT_EQ(value, c.expected) << c.what << ": " << error.description().toStdString();
    }

    // UTF-16 XML with a byte-order mark.
    const QString text = QStringLiteral("<plist><string>grüße</string></plist>");
    // The bytes FF FE announce little-endian units. utf16() gives units in the machine's own
    // order, so mark and text agree on little-endian machines.
    QByteArray utf16("\xFF\xFE");
    // append counts bytes, and each UTF-16 unit has two.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    EXPECT_EQ(TCPropertyList::read(utf16), TCValue(QStringLiteral("grüße")));

    // Binary: 4-byte reals, 2-byte references and offsets, a count in an extended integer.
    BinaryLayout layout;
    layout.offsetSize = 2;
    layout.refSize = 2;
    // With two-byte references the list needs five bytes: the marker, then 00 01 and 00 02.
    layout.objects.push_back(bytes({0xA2, 0, 1, 0, 2}));
    layout.objects.push_back(bytes({0x22, 0x3F, 0xC0, 0, 0}));
    // The count 3 would fit into the marker as 0x53, but is given here as a separate integer,
    // which the reader must accept too.
    layout.objects.push_back(bytes({0x5F, 0x10, 3, 'a', 'b', 'c'}));
    EXPECT_EQ(TCPropertyList::read(layout.bytes()), TCValue(TCArray{1.5, "abc"}));
}

namespace {

/// A document's shape, large enough to be written in parts: `sequences` sequences of `events`
/// events, each event with a text that holds a NUL, a real, an integer and a list.
TCValue documentOfManyEvents(int sequences, int events, const std::optional<std::pair<int, int>> &nullAt = {})
{
    // `nullAt` names a sequence and an event in it; that event alone gets a null value, which
    // makes the whole document impossible to write.
    TCArray objects;
    for (int s = 0; s < sequences; ++s) {
        TCArray subObjects;
        for (int e = 0; e < events; ++e) {
            TCDictionary event;
            event.insert(QStringLiteral("type"), TCValue(QStringLiteral("TesselEvent")));
            // The name holds characters that XML must escape, and a U+0000 with text behind it, so
            // writing with and without the cut at U+0000 gives different output.
            event.insert(QStringLiteral("name"), TCValue(QStringLiteral("ev & <%1>").arg(e) + QChar(u'\0') + QStringLiteral("cut")));
            // Multiples of 0.25 are exact in a double. Every fourth one is a whole number and must
            // still be written as a real.
            event.insert(QStringLiteral("start"), TCValue(e * 0.25));
            event.insert(QStringLiteral("index"), TCValue(e));
            event.insert(QStringLiteral("points"), TCValue(TCArray{TCValue(1.5), TCValue(true)}));
            if (nullAt && nullAt->first == s && nullAt->second == e)
                event.insert(QStringLiteral("broken"), TCValue());
            subObjects.append(TCValue(std::move(event)));
        }
        TCDictionary sequence;
        // Inserted before "name", while the expected XML in the test below has "name" first: the
        // order of insertion does not show in the output.
        sequence.insert(QStringLiteral("subObjects"), TCValue(std::move(subObjects)));
        sequence.insert(QStringLiteral("name"), TCValue(QStringLiteral("strip %1").arg(s)));
        objects.append(TCValue(std::move(sequence)));
    }
    TCDictionary root;
    root.insert(QStringLiteral("objects"), TCValue(std::move(objects)));
    root.insert(QStringLiteral("session"), TCValue(QStringLiteral("kept")));
    return TCValue(std::move(root));
}

/// The XML body of `value` alone (between the plist lines), indented by `level` tabs.
std::string bodyAt(const TCValue &value, int level, const TCPropertyList::WriteOptions &options)
{
    const QByteArray whole = TCPropertyList::writeXML(value, options);
    // 22 is the length of the opening line with its line break, so the body starts at the line
    // after it.
    const qsizetype from = whole.indexOf("<plist version=\"1.0\">\n") + 22;
    const QByteArray body = whole.sliced(from, whole.lastIndexOf("</plist>") - from);
    std::string indented;
    // Splitting at line breaks also leaves an empty piece at the end, which is skipped. A text
    // with a line break of its own would get tabs inside it, so this helper suits values without
    // one.
    for (const QByteArray &line : body.split('\n')) {
        if (!line.isEmpty())
            indented += std::string(size_t(level), '\t') + line.toStdString() + '\n';
    }
    return indented;
}

} // namespace

TEST(TCPropertyList, ALargeDocumentIsWrittenAsItsItemsAreOneByOne)
{
    // Large lists near the root are written in parts at once; the bytes must be one writer's.
    TCPropertyList::WriteOptions options;
    options.textsEndAtNUL = true;
    // The shapes are many sequences of medium length, a single sequence with a long list inside,
    // and a small document for comparison.
    for (const auto &[sequences, events] : {std::pair{8, 500}, std::pair{1, 3000}, std::pair{3, 2}}) {
        const TCValue document = documentOfManyEvents(sequences, events);
        // The expected text is put together from separate small writes, one for each event and
        // name, with the tags around them spelled out. Small pieces give a reference that does not
        // depend on how the large document is divided.
        std::string expected = "<dict>\n\t<key>objects</key>\n\t<array>\n";
        const TCValue objects = document.dictionary().value(u"objects");
        for (const TCValue &sequence : objects.array()) {
            expected += "\t\t<dict>\n\t\t\t<key>name</key>\n" + bodyAt(sequence.dictionary().value(u"name"), 3, options)
                + "\t\t\t<key>subObjects</key>\n\t\t\t<array>\n";
            const TCValue events = sequence.dictionary().value(u"subObjects");
            // Events lie four levels deep in the document, so their lines get four tabs.
            for (const TCValue &event : events.array())
                expected += bodyAt(event, 4, options);
            expected += "\t\t\t</array>\n\t\t</dict>\n";
        }
        expected += "\t</array>\n\t<key>session</key>\n" + bodyAt(document.dictionary().value(u"session"), 1, options)
            + "</dict>\n";
        // Compared by their first difference: a whole diff of megabytes takes minutes.
        const std::string written = bodyAt(document, 0, options);
        // Both ends are passed, so the comparison stops safely when one text is shorter.
        const auto [at, _] = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
        // Shows some context from 80 bytes before the difference, but not from before the start.
        // The difference lies within or at the end of both texts, so taking a part of either from
        // here is valid.
        const size_t from = size_t(std::max<std::ptrdiff_t>(0, at - written.begin() - 80));
        EXPECT_TRUE(written == expected) << sequences << " x " << events << ", from byte " << from << ":\n"
                                         << written.substr(from, 200) << "\ninstead of\n" << expected.substr(from, 200);
        // Written without the options this time, so the names keep what follows their U+0000 and
        // the document must come back whole.
        EXPECT_EQ(TCPropertyList::read(TCPropertyList::writeXML(document)), document) << sequences << " x " << events;
    }
}

TEST(TCPropertyList, AValueThatCannotBeWrittenInALargeDocumentIsNamedByItsPath)
{
    // The null is in the last event of the last sequence, or late in a single long list. The index
    // in the message must count from the start of the whole list, even if the list is written in
    // parts.
    for (const auto &[sequences, events, at] : {std::tuple{8, 500, std::pair{7, 499}}, std::tuple{1, 3000, std::pair{0, 2900}}}) {
        TesselError error;
        // Parts that could be written do not count: one null anywhere makes the result empty.
        EXPECT_TRUE(TCPropertyList::writeXML(documentOfManyEvents(sequences, events, at), &error).isEmpty());
        EXPECT_EQ(error.code(), TCPropertyList::NotWritable);
        EXPECT_EQ(error.message(),
            QStringLiteral("XML property list: a null value cannot be written (at objects/%1/subObjects/%2/broken)")
                .arg(at.first)
                .arg(at.second))
            << error.description().toStdString();
    }
}
