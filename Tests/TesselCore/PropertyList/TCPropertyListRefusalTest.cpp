/*
 * Feeds the reader input that is damaged in one known way at a time, and checks that it returns
 * null with the right domain, code and message. XML cases are literals wrapped by a helper; binary
 * cases come from a BinaryLayout, whose encoded objects are joined into a file and whose fields,
 * such as the top object or the offsets, can be set to wrong values. Many messages end in a line
 * and column or a byte offset, counted from these exact layouts, so changing a helper's objects
 * moves the expected numbers. One table holds the cases and one loop runs them. A second test
 * checks what the writer refuses.
 */
#include "PropertyListTestValues.h"

#include <gtest/gtest.h>

using namespace PropertyListTest;

namespace {

// One row of the table below: the input, and the code and message that reading it must give.
// `what` names the row in failure output, as the rows share one loop.
struct Damaged
{
    const char *what;
    QByteArray bytes;
    TCPropertyList::ErrorCode code;
    const char *message; ///< a fragment of the message, or the whole of it when `exact`
    // Comes last with a default, so that a row which compares just a fragment can leave it out.
    bool exact = false;
};

QByteArray plist(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// The innermost array is empty, so `depth` is exactly the number of nested containers. The limit
// is tested with 512, which must pass, and 513, which must not.
QByteArray nestedArrays(int depth)
{
    return plist(QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth));
}

QByteArray nestedBinaryArrays(int depth)
{
    BinaryLayout layout;
    // References and offsets take two bytes, since 512 objects of three bytes pass what one byte
    // can number or reach.
    layout.refSize = 2;
    layout.offsetSize = 2;
    // Object i is an array of one element that refers to object i + 1, high byte first: for i =
    // 299 the bytes are A1 01 2C. The empty array A0 appended after the loop closes the chain, so
    // `depth` objects give `depth` levels.
    for (int i = 0; i < depth - 1; ++i)
        layout.objects.push_back(bytes({0xA1, (i + 1) >> 8, (i + 1) & 0xFF}));
    layout.objects.push_back(bytes({0xA0}));
    return layout.bytes();
}

/// [0] = array of objects 1 and 2; 1 = "a"; 2 = integer 5.
BinaryLayout smallLayout()
{
    // Behind the eight-byte header the objects lie at offsets 8, 11 and 13. The offset table
    // follows at 15 with three one-byte entries, and the trailer fills bytes 18 to 49. The byte
    // offsets in the expected messages are counted from this.
    BinaryLayout layout;
    layout.objects = {bytes({0xA2, 1, 2}), bytes({0x51, 'a'}), bytes({0x10, 5})};
    return layout;
}

QByteArray damagedTrailer(int index, int byte)
{
    QByteArray out = smallLayout().bytes();
    // The trailer is the last 32 bytes of the file. Index 6 holds the size of an offset and index
    // 7 the size of a reference; a wrong offset size is therefore reported at 18 + 6 = 24.
    out[out.size() - 32 + index] = char(byte);
    return out;
}

QByteArray withObject(QByteArray object)
{
    BinaryLayout layout = smallLayout();
    // Object 2 is the last one, so its start stays at byte 13 whatever its length, and one that
    // claims too many bytes runs into the offset table at once. A bad reference in its second byte
    // is reported at 14.
    layout.objects[2] = std::move(object);
    return layout.bytes();
}

/// [0] = array of objects 1, 2 and 3; 1 = integer 5; 2 = real 0.5; 3 = `last`, the end of the
/// object area.
QByteArray afterNumbers(QByteArray last)
{
    // The array takes bytes 8 to 11, the integer 12 and 13, the real 14 to 22, so `last` starts at
    // byte 23, the offset its faults are reported at. The valid numbers before it make the reader
    // meet the fault in the middle of a list, not at its start.
    BinaryLayout layout;
    layout.objects
        = {bytes({0xA3, 1, 2, 3}), bytes({0x10, 5}), bytes({0x23, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0}), std::move(last)};
    return layout.bytes();
}

/// [0] = dictionary of "a" (1), "b" (2) and "c" (3) to objects 4, 5 and `third`; 4 = integer 5;
/// 5 = real 0.5; 6 = `last`, the end of the object area.
BinaryLayout valuesLayout(QByteArray last, int third = 6)
{
    // The dictionary lists its three key references before its three value references, so `third`
    // is the byte at 8 + 6 = 14. The objects that follow start at 15, 17, 19, 21 and 23, and
    // `last` at 32. Passing 0 as `third` makes the dictionary contain itself; passing 9 names an
    // object beyond the seven.
    BinaryLayout layout;
    layout.objects = {bytes({0xD3, 1, 2, 3, 4, 5, third}), bytes({0x51, 'a'}), bytes({0x51, 'b'}), bytes({0x51, 'c'}),
        bytes({0x10, 5}), bytes({0x23, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0}), std::move(last)};
    return layout;
}

QByteArray afterValues(QByteArray last, int third = 6)
{
    return valuesLayout(std::move(last), third).bytes();
}

} // namespace

TEST(TCPropertyList, RefusesDamagedInputNamingTheFaultAndWhereItIs)
{
    // Two arrays that hold each other. Object 0 lies at byte 8 and object 1 at 10, so the
    // reference that closes the circle is the byte at 11.
    BinaryLayout cycle;
    cycle.objects = {bytes({0xA1, 1}), bytes({0xA1, 0})};
    BinaryLayout topOutOfRange = smallLayout();
    topOutOfRange.top = 5;
    // Setting the offsets by hand leaves the objects where they are and changes just the table.
    // Entry 2 says 40, which is in the trailer; the message names the place of that entry, 15 + 2
    // = 17.
    BinaryLayout offsetIntoTable = smallLayout();
    offsetIntoTable.offsets = {8, 11, 40};
    // The table offset is the last eight-byte field of the trailer, at 18 + 24 = 42, and that is
    // where the message points.
    BinaryLayout tableOutside = smallLayout();
    tableOutside.tableOffset = 4000;
    // Three objects are present but the trailer claims a thousand, so the table would run far into
    // the trailer.
    BinaryLayout tooManyObjects = smallLayout();
    tooManyObjects.objectCount = 1000;
    // The third reference, at byte 11, names object 9 of three. The first two are valid, so the
    // fault appears after numbers have been read.
    BinaryLayout numbersThenReference;
    numbersThenReference.objects
        = {bytes({0xA3, 1, 2, 9}), bytes({0x10, 5}), bytes({0x23, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0})};
    BinaryLayout numbersThenOffset;
    numbersThenOffset.objects = {bytes({0xA3, 1, 2, 3}), bytes({0x10, 5}),
        bytes({0x23, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0}), bytes({0x10, 1})};
    // The table starts at 25 behind the last integer, so the wrong fourth entry is the byte at 28.
    numbersThenOffset.offsets = {8, 12, 14, 200};
    // The single pair has object 1 as its key, and that object is an integer where a text is
    // required.
    BinaryLayout integerKey;
    integerKey.objects = {bytes({0xD1, 1, 2}), bytes({0x10, 1}), bytes({0x10, 2})};
    BinaryLayout valuesThenOffset = valuesLayout(bytes({0x10, 1}));
    // The objects end at byte 34, where the table starts; its seventh entry, the wrong one, is at
    // 40.
    valuesThenOffset.offsets = {8, 15, 17, 19, 21, 23, 200};

    const Damaged cases[] = {
        // Forms and encodings.
        {"empty", "", TCPropertyList::EmptyInput, "the property list is empty"},
        {"white space only", " \n\t", TCPropertyList::EmptyInput, "the property list is empty"},
        {"text form dictionary", "{ name = value; }", TCPropertyList::TextFormatUnsupported,
            "text property lists are not supported", true},
        {"text form array", "\n(1, 2)", TCPropertyList::TextFormatUnsupported, "text property lists are not supported",
            true},
        {"text form data", "<0fbd 7711>", TCPropertyList::TextFormatUnsupported,
            "text property lists are not supported", true},
        {"text form string", "\"just a string\"", TCPropertyList::TextFormatUnsupported,
            "text property lists are not supported", true},
        {"foreign file", "GIF89a", TCPropertyList::UnknownFormat, "not a property list"},
        {"byte order mark then blanks", "\xEF\xBB\xBF  \n", TCPropertyList::UnknownFormat, "not a property list"},

        // XML.
        {"wrong root", "<?xml version=\"1.0\"?>\n<html><body/></html>", TCPropertyList::WrongRootElement,
            "XML property list: root element <html> where <plist> was expected at line 2, column 1"},
        {"unknown tag", plist("<dict><key>a</key><float>1</float></dict>"), TCPropertyList::UnknownTag,
            "unknown tag <float> at line 2, column 40"},
        {"position on a later line", "<plist>\n<dict>\n\t<key>a</key>\n\t<wrong/>\n</dict>\n</plist>",
            TCPropertyList::UnknownTag, "unknown tag <wrong> at line 4, column 2"},
        {"bad integer", plist("<integer>12x</integer>"), TCPropertyList::BadInteger, "bad integer \"12x\""},
        {"empty integer", plist("<integer/>"), TCPropertyList::BadInteger, "bad integer \"\""},
        {"integer out of range", plist("<integer>18446744073709551616</integer>"), TCPropertyList::BadInteger,
            "integer 18446744073709551616 out of range"},
        {"negative integer out of range", plist("<integer>-9223372036854775809</integer>"), TCPropertyList::BadInteger,
            "out of range"},
        {"bad real", plist("<real>1.5.2</real>"), TCPropertyList::BadReal, "bad real \"1.5.2\""},
        {"bad date", plist("<date>2024-02-30T00:00:00Z</date>"), TCPropertyList::BadDate,
            "bad date \"2024-02-30T00:00:00Z\""},
        {"date without Z", plist("<date>2024-02-01T00:00:00</date>"), TCPropertyList::BadDate, "bad date"},
        {"bad base64 character", plist("<data>aGVs$bG8=</data>"), TCPropertyList::BadBase64,
            "bad base64 character '$' in <data>"},
        {"truncated base64", plist("<data>aGVsb</data>"), TCPropertyList::BadBase64, "truncated base64"},
        {"key without value", plist("<dict><key>lonely</key></dict>"), TCPropertyList::BadDictionary,
            "<key>lonely</key> without a value"},
        {"value without key", plist("<dict><string>x</string></dict>"), TCPropertyList::BadDictionary,
            "value without a <key> in <dict>"},
        {"key outside dictionary", plist("<array><key>k</key></array>"), TCPropertyList::BadDictionary,
            "<key> outside a <dict>"},
        {"mismatched end tag", plist("<array><string>x</array>"), TCPropertyList::MalformedXML,
            "</array> where </string> was expected"},
        {"unterminated container", "<plist><array><true/>", TCPropertyList::MalformedXML,
            "unterminated <array> at line 1, column 8"},
        {"unterminated string", "<plist><string>abc", TCPropertyList::MalformedXML, "unterminated <string>"},
        {"unknown entity", plist("<string>a &nbsp; b</string>"), TCPropertyList::MalformedXML, "unknown entity &nbsp;"},
        {"character reference to a surrogate", plist("<string>&#xD800;</string>"), TCPropertyList::MalformedXML,
            "bad character reference"},
        {"unterminated comment", "<plist><!-- no end", TCPropertyList::MalformedXML, "unterminated comment"},
        {"empty plist", plist(""), TCPropertyList::MalformedXML, "empty <plist>"},
        {"two values", plist("<true/><false/>"), TCPropertyList::MalformedXML, "more than one value inside <plist>"},
        {"content after the root", plist("<true/>") + "<true/>", TCPropertyList::MalformedXML,
            "content after the root element"},
        {"text between elements", plist("<array>x<true/></array>"), TCPropertyList::MalformedXML, "unexpected text"},
        {"XML nested too deep", nestedArrays(513), TCPropertyList::TooDeep, "nesting deeper than 512 levels"},

        // Binary.
        {"binary too short", "bplist00\x01", TCPropertyList::MalformedBinary,
            "binary property list: too short for a header and a trailer at byte offset 0"},
        {"binary version", "bplist15" + QByteArray(40, '\0'), TCPropertyList::MalformedBinary,
            "version \"bplist15\" is not supported"},
        {"offset size", damagedTrailer(6, 3), TCPropertyList::MalformedBinary,
            "trailer gives offset size 3 at byte offset 24"},
        {"reference size", damagedTrailer(7, 0), TCPropertyList::MalformedBinary, "object reference size 0"},
        {"offset table outside the file", tableOutside.bytes(), TCPropertyList::MalformedBinary,
            "offset table at 4000 outside the file at byte offset 42"},
        {"offset table longer than the file", tooManyObjects.bytes(), TCPropertyList::MalformedBinary,
            "offset table of 1000 entries does not fit before the trailer"},
        {"top object out of range", topOutOfRange.bytes(), TCPropertyList::BadObjectReference,
            "top object 5 out of range (3 objects)"},
        {"object offset into the offset table", offsetIntoTable.bytes(), TCPropertyList::MalformedBinary,
            "object 2 at offset 40 outside the object area at byte offset 17"},
        {"object reference out of range", withObject(bytes({0xA1, 9})), TCPropertyList::BadObjectReference,
            "object reference 9 out of range (3 objects) at byte offset 14"},
        {"reference cycle", cycle.bytes(), TCPropertyList::ReferenceCycle,
            "reference cycle: object 0 contains itself at byte offset 11"},
        {"count beyond the file", withObject(bytes({0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})),
            TCPropertyList::BadBinaryObject, "runs past the object area"},
        {"string beyond the file", withObject(bytes({0x6F, 0x12, 0x10, 0, 0, 0})), TCPropertyList::BadBinaryObject,
            "object of 268435456 elements runs past the object area at byte offset 13"},
        {"integer key", integerKey.bytes(), TCPropertyList::BadDictionary, "dictionary key (object 1) is not a string"},
        {"integer too wide", withObject(bytes({0x15, 0})), TCPropertyList::BadBinaryObject, "integer of 32 bytes"},
        {"128-bit integer out of range", withObject(bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})),
            TCPropertyList::BadBinaryObject, "128-bit integer out of the 64-bit range"},
        {"real too short", withObject(bytes({0x23, 0, 0})), TCPropertyList::BadBinaryObject, "real runs past"},
        {"null object", withObject(bytes({0x00})), TCPropertyList::BadBinaryObject, "null object"},
        {"keyed-archive UID", withObject(bytes({0x80, 1})), TCPropertyList::BadBinaryObject, "UID objects"},
        {"set", withObject(bytes({0xC0})), TCPropertyList::BadBinaryObject, "sets are not supported"},
        {"unknown marker", withObject(bytes({0x70})), TCPropertyList::BadBinaryObject, "unknown object marker 0x70"},
        {"binary nested too deep", nestedBinaryArrays(513), TCPropertyList::TooDeep, "nesting deeper than 512 levels"},
        // The same faults in a list of numbers.
        {"real too short after numbers", afterNumbers(bytes({0x23, 0, 0})), TCPropertyList::BadBinaryObject,
            "real runs past the object area at byte offset 23"},
        {"date too short after numbers", afterNumbers(bytes({0x33, 0})), TCPropertyList::BadBinaryObject,
            "malformed date at byte offset 23"},
        {"integer too short after numbers", afterNumbers(bytes({0x13, 0, 0})), TCPropertyList::BadBinaryObject,
            "integer runs past the object area at byte offset 23"},
        {"integer too wide after numbers", afterNumbers(bytes({0x15, 0})), TCPropertyList::BadBinaryObject,
            "integer of 32 bytes"},
        {"null after numbers", afterNumbers(bytes({0x00})), TCPropertyList::BadBinaryObject, "null object"},
        {"reference out of range after numbers", numbersThenReference.bytes(), TCPropertyList::BadObjectReference,
            "object reference 9 out of range (3 objects) at byte offset 11"},
        {"offset outside the object area after numbers", numbersThenOffset.bytes(), TCPropertyList::MalformedBinary,
            "object 3 at offset 200 outside the object area at byte offset 28"},
        // The same faults among a dictionary's values.
        {"real too short after values", afterValues(bytes({0x23, 0, 0})), TCPropertyList::BadBinaryObject,
            "real runs past the object area at byte offset 32"},
        {"date too short after values", afterValues(bytes({0x33, 0})), TCPropertyList::BadBinaryObject,
            "malformed date at byte offset 32"},
        {"integer too short after values", afterValues(bytes({0x13, 0, 0})), TCPropertyList::BadBinaryObject,
            "integer runs past the object area at byte offset 32"},
        {"integer too wide after values", afterValues(bytes({0x15, 0})), TCPropertyList::BadBinaryObject,
            "integer of 32 bytes"},
        {"string beyond the file after values", afterValues(bytes({0x6F, 0x12, 0x10, 0, 0, 0})),
            TCPropertyList::BadBinaryObject, "object of 268435456 elements runs past the object area at byte offset 32"},
        {"malformed string length after values", afterValues(bytes({0x5F, 0x00})), TCPropertyList::BadBinaryObject,
            "malformed object length at byte offset 32"},
        {"null after values", afterValues(bytes({0x00})), TCPropertyList::BadBinaryObject, "null object"},
        {"reference out of range after values", afterValues(bytes({0x10, 1}), 9), TCPropertyList::BadObjectReference,
            "object reference 9 out of range (7 objects) at byte offset 14"},
        {"offset outside the object area after values", valuesThenOffset.bytes(), TCPropertyList::MalformedBinary,
            "object 6 at offset 200 outside the object area at byte offset 40"},
        {"a value that is the dictionary itself", afterValues(bytes({0x10, 1}), 0), TCPropertyList::ReferenceCycle,
            "reference cycle: object 0 contains itself at byte offset 14"},
    };
    for (const Damaged &c : cases) {
        // Made anew for each row, so that an error left from the row before cannot satisfy the
        // checks.
        TesselError error;
        const TCValue value = TCPropertyList::read(c.bytes, &error);
        // These are expectations and not assertions, so one failing row does not hide the rows
        // after it.
        EXPECT_TRUE(value.isNull()) << c.what;
        EXPECT_EQ(error.domain(), QStringLiteral("de.dravolt.tessel.propertyList")) << c.what;
        EXPECT_EQ(error.code(), c.code) << c.what << ": " << error.message().toStdString();
        // A fragment keeps a row independent of the prefix and position around it. The text-form
        // rows compare the whole message, which shows that nothing is added before or after it.
        if (c.exact)
            EXPECT_EQ(error.message().toStdString(), c.message) << c.what;
        else
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.message)))
                << c.what << ": got \"" << error.message().toStdString() << "\"";
    }
    // The nesting just inside the limit is accepted.
    EXPECT_FALSE(TCPropertyList::read(nestedArrays(512)).isNull());
    // One reference to a following array at each level, 512 arrays in all, the last of them empty.
    EXPECT_FALSE(TCPropertyList::read(nestedBinaryArrays(512)).isNull());
}

TEST(TCPropertyList, RefusesToWriteWhatAPropertyListCannotHold)
{
    // The null sits inside a dictionary, in an array, in a dictionary. The expected path names
    // each step down to it: the key, the index counted from 0, and the key again.
    const TCValue value(TCDictionary{{"events", TCArray{TCDictionary{{"name", TCValue()}}}}});
    for (const TCPropertyListFormat format : {TCPropertyListFormat::XML, TCPropertyListFormat::Binary}) {
        TesselError error;
        // An empty result is how the writer signals failure. The path in the message must be the
        // same for both forms.
        EXPECT_TRUE(TCPropertyList::write(value, format, &error).isEmpty());
        EXPECT_EQ(error.code(), TCPropertyList::NotWritable);
        EXPECT_TRUE(error.message().contains(QStringLiteral("a null value cannot be written (at events/0/name)")))
            << error.message().toStdString();
    }
    TesselError error;
    // 1e300 is a finite number, but as seconds it lies far beyond any year that a date's text
    // could spell.
    EXPECT_TRUE(TCPropertyList::writeXML(TCValue(TCDate{1e300}), &error).isEmpty());
    EXPECT_TRUE(error.message().contains(QStringLiteral("out of range"))) << error.message().toStdString();
}
