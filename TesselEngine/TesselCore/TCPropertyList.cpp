/*
 * Tells property lists apart by their first bytes and hands them to the XML or binary codec, which
 * does the actual parsing and writing. Reading takes a "bplist" prefix as binary, then rules out
 * empty input and the old text form before treating the rest as XML. The XML and binary readers
 * can also be called directly, so they make their own checks on the input. The writers gather the
 * codec's output in one buffer and trim it. A failure gives a null value or an empty array, with
 * the cause in the error argument.
 */
#include "TCPropertyList.h"

#include "PropertyList/TCPropertyListCodecs.h"
#include "PropertyList/TCPropertyListInternal.h"

using namespace TCPropertyListInternal;

namespace {

// Form feed, vertical tab and NUL are not blanks here, so input made only of those is refused as
// an unknown format, not as empty.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// Whether the bytes open with the old text form: a dictionary, an array, a quoted string, a
/// comment, or data written as <hex digits>.
bool looksLikeTextForm(QByteArrayView bytes)
{
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size() && isSpace(bytes[i]))
        ++i;
    if (i >= bytes.size())
        return false;
    const char c = bytes[i];
    if (c == '{' || c == '(' || c == '"')
        return true;
    if (c == '/' && i + 1 < bytes.size() && (bytes[i + 1] == '/' || bytes[i + 1] == '*'))
        return true;
    // XML and hex data both open with "<", so the run up to the first other character decides.
    // "<0fbd 77>" reaches ">" and is text; "<dict>" stops at "i" and "<?xml" at "?", so both stay
    // XML.
    if (c == '<') {
        qsizetype j = i + 1;
        while (j < bytes.size() && (isHexDigit(bytes[j]) || isSpace(bytes[j])))
            ++j;
        return j < bytes.size() && bytes[j] == '>';
    }
    return false;
}

bool isBlank(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (!isSpace(c))
            return false;
    }
    return true;
}

TCValue refuseTextForm(TesselError *error)
{
    setError(error, TCPropertyList::TextFormatUnsupported, QStringLiteral("text property lists are not supported"));
    return {};
}

/// XML in UTF-16 (with a byte-order mark) is turned into UTF-8 first.
QByteArray utf8FromUtf16(QByteArrayView bytes)
{
    // Callers must have checked for the mark first: the first two bytes are read without a size
    // test.
    const bool bigEndian = static_cast<unsigned char>(bytes[0]) == 0xFE;
    // The mark is left out and an odd last byte is dropped: 7 bytes give (7 - 2) / 2 = 2 units.
    const qsizetype count = (bytes.size() - 2) / 2;
    QString text(count, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    // Unsigned, because a negative char would fill the high byte with ones when the two halves are
    // joined.
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data()) + 2;
    for (qsizetype i = 0; i < count; ++i)
        out[i] = bigEndian ? char16_t(in[2 * i] << 8 | in[2 * i + 1]) : char16_t(in[2 * i + 1] << 8 | in[2 * i]);
    return text.toUtf8();
}

bool hasUtf16ByteOrderMark(QByteArrayView bytes)
{
    return bytes.size() >= 2
        && ((static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
            || (static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF));
}

} // namespace

QString TCPropertyList::errorDomain()
{
    return QStringLiteral("de.dravolt.tessel.propertyList");
}

TCValue TCPropertyList::read(
    QByteArrayView bytes, TesselError *error, const ReadOptions &options, TCPropertyListFormat *format)
{
    // The prefix is tested without its version digits, so that an unsupported version gets the
    // version message from readBinary.
    if (bytes.startsWith("bplist")) {
        if (format)
            *format = TCPropertyListFormat::Binary;
        return readBinary(bytes, error, options);
    }
    // Set before the checks below, so the format says XML even when the input is then refused.
    if (format)
        *format = TCPropertyListFormat::XML;
    if (bytes.isEmpty() || isBlank(bytes)) {
        setError(error, EmptyInput, QStringLiteral("the property list is empty"));
        return {};
    }
    // Must come before the test for "<", which hex data would pass.
    if (looksLikeTextForm(bytes))
        return refuseTextForm(error);
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && isSpace(bytes[i]))
        ++i;
    // A byte order mark followed only by blanks leaves i at the end.
    if (!hasUtf16ByteOrderMark(bytes) && (i >= bytes.size() || bytes[i] != '<')) {
        setError(error, UnknownFormat, QStringLiteral("not a property list (neither XML nor binary)"));
        return {};
    }
    return readXML(bytes, error, options);
}

// Only the depth limit and the shape go on to the XML codec; the other read options concern the
// binary reader.
TCValue TCPropertyList::readXML(QByteArrayView bytes, TesselError *error, const ReadOptions &options)
{
    if (bytes.isEmpty() || isBlank(bytes)) {
        setError(error, EmptyInput, QStringLiteral("the property list is empty"));
        return {};
    }
    if (hasUtf16ByteOrderMark(bytes)) {
        const QByteArray utf8 = utf8FromUtf16(bytes);
        return readXMLPropertyList(utf8, error, options.maximumDepth, options.shape);
    }
    if (looksLikeTextForm(bytes))
        return refuseTextForm(error);
    return readXMLPropertyList(bytes, error, options.maximumDepth, options.shape);
}

TCValue TCPropertyList::readBinary(QByteArrayView bytes, TesselError *error, const ReadOptions &options)
{
    if (bytes.isEmpty()) {
        setError(error, EmptyInput, QStringLiteral("the property list is empty"));
        return {};
    }
    if (bytes.startsWith("bplist") && !bytes.startsWith("bplist00")) {
        // Quotes up to eight bytes, such as "bplist15"; the minimum keeps a bare six-byte "bplist"
        // in range.
        setError(error, MalformedBinary,
            QStringLiteral("binary property list: version \"%1\" is not supported at byte offset 0")
                .arg(QString::fromLatin1(bytes.first(std::min<qsizetype>(8, bytes.size())).toByteArray())));
        return {};
    }
    return readBinaryPropertyList(bytes, error, options);
}

QByteArray TCPropertyList::write(const TCValue &value, TCPropertyListFormat format, TesselError *error)
{
    return format == TCPropertyListFormat::XML ? writeXML(value, error) : writeBinary(value, error);
}

QByteArray TCPropertyList::writeXML(const TCValue &value, TesselError *error)
{
    return writeXML(value, WriteOptions(), error);
}

QByteArray TCPropertyList::writeXML(const TCValue &value, const WriteOptions &options, TesselError *error)
{
    QByteArray out;
    // Whatever was written before a failure is dropped, so a caller never receives part of a
    // document.
    if (!writeXMLPropertyList(value, &out, error, options.textsEndAtNUL))
        return {};
    // Growth leaves spare capacity of the order of the document; give it back before the bytes
    // are handed on and kept while the file is written.
    out.squeeze();
    return out;
}

QByteArray TCPropertyList::writeBinary(const TCValue &value, TesselError *error)
{
    return writeBinary(value, WriteOptions(), error);
}

QByteArray TCPropertyList::writeBinary(const TCValue &value, const WriteOptions &options, TesselError *error)
{
    QByteArray out;
    if (!writeBinaryPropertyList(value, &out, error, options.textsEndAtNUL))
        return {};
    out.squeeze();
    return out;
}
