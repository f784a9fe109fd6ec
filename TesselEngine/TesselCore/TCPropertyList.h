#pragma once

#include "TCValue.h"
#include "TesselError.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

enum class TCPropertyListFormat { XML, Binary };

/// What a reading saw of the input's shape, for callers that bound what they build from it.
struct TCPropertyListShape
{
    /// One array or dictionary is referenced from more than one place (only the binary form can).
    bool sharesContainers = false;
    /// The deepest nesting of arrays and dictionaries, empty ones included (the root is 1). A list
    /// read in parts may count deeper than one reader alone: a container a part meets again made
    /// by another part is made again where it is met (and counted as deep as it is there).
    int deepestNesting = 0;
    /// A long list was read on several threads.
    bool readInParts = false;
};

struct TCPropertyListReadOptions
{
    /// Arrays and dictionaries nested deeper than this are refused (the root is depth 1).
    int maximumDepth = 512;
    /// Where given, filled in by a successful reading.
    TCPropertyListShape *shape = nullptr;
    /// Where given, the binary reader makes each dictionary with room for this many entries (its
    /// count where that is more), asked once for each run of dictionaries that name the same keys:
    /// a caller that goes on to add entries to the dictionaries it read adds them where they are.
    qsizetype (*dictionaryCapacity)(const TCKey *keys, qsizetype count) = nullptr;
    /// The binary reader reads the long lists of a large input on one thread, as it does a small
    /// one's (the same value, the same refusals).
    bool onOneThread = false;
};

struct TCPropertyListWriteOptions
{
    /// Each text value (not a key) is written up to its first U+0000, as if the value had been
    /// passed through `TCSanitizedPropertyListValue` first, without a separate pass over every text.
    bool textsEndAtNUL = false;
};

/// The property-list codec: XML (the platform's DOCTYPE form) and binary ("bplist00").
///
/// Readers refuse damaged input with a TesselError in `TCPropertyList::errorDomain()` whose message
/// names the fault and its position (line and column for XML, byte offset for binary); the caller
/// adds the file name. They never crash, hang or allocate beyond a small multiple of the input size.
/// Whatever the writers write, the readers read back as an equal value (XML keeps dates to the
/// whole second and has no form for a lone UTF-16 surrogate, which it writes as U+FFFD). Null
/// values cannot be written (property lists have no null): the writers refuse them.
class TCPropertyList
{
public:
    enum ErrorCode {
        EmptyInput = 1,
        UnknownFormat = 2,
        TextFormatUnsupported = 3, ///< the old OpenStep text form
        MalformedXML = 10,
        WrongRootElement = 11,
        UnknownTag = 12,
        BadInteger = 13,
        BadReal = 14,
        BadDate = 15,
        BadBase64 = 16,
        BadDictionary = 17, ///< a key without a value, a value without a key
        MalformedBinary = 20, ///< header, trailer or offset table out of range
        BadObjectReference = 21,
        ReferenceCycle = 22,
        BadBinaryObject = 23,
        TooDeep = 30,
        NotWritable = 40, ///< a null value, or a value the format cannot hold
    };

    /// "de.dravolt.tessel.propertyList"
    static QString errorDomain();

    using ReadOptions = TCPropertyListReadOptions;
    using WriteOptions = TCPropertyListWriteOptions;

    /// Reads either form, telling them apart by their first bytes. Answers null on failure.
    static TCValue read(QByteArrayView bytes, TesselError *error = nullptr, const ReadOptions &options = {},
        TCPropertyListFormat *format = nullptr);
    static TCValue readXML(QByteArrayView bytes, TesselError *error = nullptr, const ReadOptions &options = {});
    static TCValue readBinary(QByteArrayView bytes, TesselError *error = nullptr, const ReadOptions &options = {});

    /// Answers an empty array on failure.
    static QByteArray write(const TCValue &value, TCPropertyListFormat format, TesselError *error = nullptr);
    /// Byte for byte the platform's XML writer: header and DOCTYPE, tab indentation, keys sorted by
    /// UTF-16 code units, `<real>` with the fewest digits that read back exactly (in the layout of
    /// "%.17g"; "0.0", "nan", "+infinity", "-infinity"), `<date>` in ISO 8601 UTC to the whole second,
    /// `<data>` in base64 lines of 76 characters less 8 per tab of indentation (at most 8 tabs
    /// counted), `<true/>`, `<false/>`, `<array/>`, `<dict/>`; &, < and > escaped; other control
    /// characters are written raw, as the platform does. Dates beyond about three million years from
    /// 2001 are refused.
    static QByteArray writeXML(const TCValue &value, TesselError *error = nullptr);
    static QByteArray writeXML(const TCValue &value, const WriteOptions &options, TesselError *error = nullptr);
    /// "bplist00"; keys, short texts, integers and booleans are stored once.
    static QByteArray writeBinary(const TCValue &value, TesselError *error = nullptr);
    static QByteArray writeBinary(const TCValue &value, const WriteOptions &options, TesselError *error = nullptr);
};
