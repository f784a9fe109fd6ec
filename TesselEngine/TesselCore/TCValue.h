#pragma once

#include "TCArray.h"
#include "TCDictionary.h"
#include "TCKey.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>

class QDebug;

/// The kinds of property-list values.
enum class TCValueType : std::uint8_t { Null, Boolean, Integer, Real, Text, Date, Data, Array, Dictionary };

/// A moment as seconds since 2001-01-01 00:00:00 UTC (the property lists' reference date), kept as a
/// double so that sub-second parts survive binary property lists.
struct TCDate
{
    double secondsSinceReferenceDate = 0;

    static TCDate now();
    /// An invalid QDateTime gives the reference date.
    static TCDate fromDateTime(const QDateTime &dateTime);
    /// UTC, to the millisecond (QDateTime's resolution).
    QDateTime toDateTime() const;
    static constexpr double unixEpochOffset = 978307200.0; ///< seconds from 1970 to 2001

    friend bool operator==(TCDate a, TCDate b) noexcept
    {
        return a.secondsSinceReferenceDate == b.secondsSinceReferenceDate;
    }
};

/// One property-list value of the object model: null, boolean, integer (64 bits, plus the unsigned
/// 64-bit values above INT64_MAX that property lists can hold), real, text, date, data, array or
/// dictionary. Integer, real and boolean are kept apart: integer 1, real 1.0 and true are three
/// different values for `==`; `isEquivalent` is the comparison where numbers compare by value.
/// A TCValue is 16 bytes; scalars live inline, every other kind is one pointer to shared storage.
///
/// Sharing rules:
/// - Copies are cheap and share storage (text, data, arrays, dictionaries). Shared storage is
///   immutable: the first write through a copy detaches that copy (copy-on-write, one level: the
///   copied container's elements stay shared until they are written in turn). So a copy is a
///   snapshot: later edits of the original never show in it, and it costs O(1) to take.
/// - `mutableArray()` / `mutableDictionary()` answer a reference to the container stored in this
///   value, and an edit through that reference edits the stored container in place: a caller that
///   asks a dictionary for `findMutable(key)->mutableArray()` changes the array in that dictionary.
///   This is how the Foundation idiom "edit the answered mutable container" is written here: ask
///   for the stored value by reference, never for a copy.
/// - A reference obtained from a mutable accessor is valid until the value that holds it is next
///   copied, assigned or changed through another path; re-ask for it after taking a snapshot.
/// - `deepCopy()` copies every nested container, so the result shares no container storage (text
///   and data stay shared: they are immutable).
/// - Reference counts are atomic: snapshots may be read on other threads while the original is
///   edited on its own thread. A single value is not to be written from two threads at once.
/// - Destruction is iterative, so any nesting is freed safely; comparison, hashing, deep copies and
///   descriptions recurse (the property-list writers refuse nesting beyond 10,000 levels).
class TCValue
{
public:
    TCValue() noexcept
        : m_int(0)
        , m_type(TCValueType::Null)
        , m_unsigned(false)
    { }
    TCValue(std::nullptr_t) noexcept
        : TCValue()
    { }
    TCValue(bool value) noexcept
        : m_bool(value)
        , m_type(TCValueType::Boolean)
        , m_unsigned(false)
    { }
    TCValue(int value) noexcept
        : TCValue(static_cast<long long>(value))
    { }
    TCValue(unsigned value) noexcept
        : TCValue(static_cast<long long>(value))
    { }
    TCValue(long value) noexcept
        : TCValue(static_cast<long long>(value))
    { }
    TCValue(long long value) noexcept
        : m_int(value)
        , m_type(TCValueType::Integer)
        , m_unsigned(false)
    { }
    /// Values above INT64_MAX are kept as unsigned integers.
    TCValue(unsigned long value) noexcept
        : TCValue(static_cast<unsigned long long>(value))
    { }
    TCValue(unsigned long long value) noexcept
        : m_int(static_cast<std::int64_t>(value))
        , m_type(TCValueType::Integer)
        , m_unsigned(value > static_cast<unsigned long long>(INT64_MAX))
    { }
    TCValue(double value) noexcept
        : m_real(value)
        , m_type(TCValueType::Real)
        , m_unsigned(false)
    { }
    TCValue(float value) noexcept
        : TCValue(static_cast<double>(value))
    { }
    TCValue(TCDate date) noexcept
        : m_real(date.secondsSinceReferenceDate)
        , m_type(TCValueType::Date)
        , m_unsigned(false)
    { }
    TCValue(const QDateTime &dateTime)
        : TCValue(TCDate::fromDateTime(dateTime))
    { }
    TCValue(const QString &text);
    TCValue(QString &&text);
    TCValue(QStringView text);
    TCValue(QLatin1StringView text);
    /// UTF-8 text (never data: data is made from a QByteArray).
    TCValue(const char *text);
    TCValue(const QByteArray &data);
    TCValue(QByteArray &&data);
    /// Other pointers would silently become booleans.
    TCValue(const void *) = delete;
    TCValue(TCArray array) noexcept;
    TCValue(TCDictionary dictionary) noexcept;

    TCValue(const TCValue &other) noexcept
    {
        if (other.holdsStorage())
            copyFrom(other);
        else
            std::memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(TCValue));
    }
    TCValue(TCValue &&other) noexcept
    {
        // Every kind is either a scalar or one owning pointer in the first word, so moving is a
        // copy of the two words.
        std::memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(TCValue));
        other.m_type = TCValueType::Null;
        other.m_int = 0;
    }
    TCValue &operator=(const TCValue &other) noexcept
    {
        if (this != &other) {
            TCValue copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    TCValue &operator=(TCValue &&other) noexcept
    {
        if (this != &other) {
            // Take `other` first: it may live inside the container this value is about to release.
            alignas(TCValue) unsigned char taken[sizeof(TCValue)];
            std::memcpy(taken, static_cast<const void *>(&other), sizeof(TCValue));
            other.m_type = TCValueType::Null;
            other.m_int = 0;
            if (holdsStorage())
                releaseStorage();
            std::memcpy(static_cast<void *>(this), taken, sizeof(TCValue));
        }
        return *this;
    }
    ~TCValue()
    {
        if (holdsStorage())
            releaseStorage();
    }

    TCValueType type() const noexcept { return m_type; }
    bool isNull() const noexcept { return m_type == TCValueType::Null; }
    bool isBoolean() const noexcept { return m_type == TCValueType::Boolean; }
    bool isInteger() const noexcept { return m_type == TCValueType::Integer; }
    /// An integer above INT64_MAX (only `unsignedIntegerValue` gives it exactly).
    bool isUnsignedInteger() const noexcept { return m_type == TCValueType::Integer && m_unsigned; }
    bool isReal() const noexcept { return m_type == TCValueType::Real; }
    /// Integer or real (not boolean).
    bool isNumber() const noexcept { return isInteger() || isReal(); }
    bool isText() const noexcept { return m_type == TCValueType::Text; }
    bool isDate() const noexcept { return m_type == TCValueType::Date; }
    bool isData() const noexcept { return m_type == TCValueType::Data; }
    bool isArray() const noexcept { return m_type == TCValueType::Array; }
    bool isDictionary() const noexcept { return m_type == TCValueType::Dictionary; }

    /// Booleans, integers and reals read as each other the way the platform's numbers do
    /// (true = 1, non-zero = true, reals truncate toward zero and saturate); every other kind gives
    /// 0 / false. Lenient reading of text is the numbers helpers' business.
    bool boolValue() const noexcept;
    std::int64_t integerValue() const noexcept;
    std::uint64_t unsignedIntegerValue() const noexcept;
    double realValue() const noexcept;

    /// The text, or an empty string for other kinds. Shares the stored text (no copy).
    QString text() const;
    QStringView textView() const noexcept;
    /// The date, or the reference date for other kinds.
    TCDate date() const noexcept;
    QDateTime dateTime() const { return date().toDateTime(); }
    /// The bytes, or empty for other kinds. Shares the stored bytes (no copy).
    QByteArray data() const;

    /// The array, or an empty array for other kinds.
    const TCArray &array() const noexcept;
    /// The stored array for editing in place; a value of another kind becomes an empty array first.
    TCArray &mutableArray();
    /// The dictionary, or an empty dictionary for other kinds.
    const TCDictionary &dictionary() const noexcept;
    /// The stored dictionary for editing in place; a value of another kind becomes an empty
    /// dictionary first.
    TCDictionary &mutableDictionary();

    /// Dictionary member or null (for other kinds too).
    TCValue value(QAnyStringView key) const;
    /// Array element or null.
    TCValue value(qsizetype index) const;

    /// A copy that shares no container storage with this one.
    TCValue deepCopy() const;

    /// Exact equality: same kind and same value. Reals and dates compare as doubles (0.0 == -0.0),
    /// except that NaN equals NaN so that equality stays reflexive; dictionaries ignore key order.
    friend bool operator==(const TCValue &a, const TCValue &b) noexcept;
    /// Equal values where numbers compare by value, as the platform's numbers do: integer 1, real
    /// 1.0 and true are equivalent; a number and a text are not. Applies inside arrays and
    /// dictionaries too. The object model's tolerant comparison is built on this.
    bool isEquivalent(const TCValue &other) const noexcept;
    /// Consistent with `==`.
    size_t hash() const noexcept;

    /// A one-line description in the platform's old text style, for logs and test failures:
    /// 1, 1.5, true, "text", <0a0b>, 2001-01-01 00:00:00 +0000, (1, 2), {key = value; }.
    QString debugDescription() const;

    /// For the user-interface and scripting boundaries only: integers as qlonglong (qulonglong above
    /// INT64_MAX), reals as double, dates as QDateTime (UTC), arrays as QVariantList, dictionaries as
    /// QVariantMap (key order is lost), null as an invalid QVariant.
    QVariant toVariant() const;
    /// The inverse of toVariant, also accepting QVariantHash, QStringList, QDate, the integer and
    /// floating types and a TCValue inside a QVariant; any other type gives null.
    static TCValue fromVariant(const QVariant &variant);

private:
    /// Text, data, array or dictionary: the first word owns a reference.
    bool holdsStorage() const noexcept { return m_type == TCValueType::Text || m_type >= TCValueType::Data; }
    void release() noexcept
    {
        if (holdsStorage())
            releaseStorage();
        m_type = TCValueType::Null;
        m_int = 0;
    }
    /// Drops the reference of a value that holds storage (leaves the value as it is).
    void releaseStorage() noexcept;
    void copyFrom(const TCValue &other) noexcept;
    void setStoredSize(TCValueType type, qsizetype size, bool isNull) noexcept;
    void adoptText(QString &&text) noexcept;
    void adoptData(QByteArray &&data) noexcept;
    qsizetype textSize() const noexcept { return qsizetype(m_textSizeHigh) << 32 | m_textSizeLow; }
    /// What `array()` and `dictionary()` answer for values of other kinds.
    static const TCArray &emptyArray() noexcept;
    static const TCDictionary &emptyDictionary() noexcept;

    union {
        bool m_bool;
        std::int64_t m_int;
        double m_real;
        /// A text's characters in Qt's own shared storage (null for an empty text); always laid out
        /// at the start of that storage, so that pointer and size are all a text needs.
        QTypedArrayData<char16_t> *m_text;
        /// The bytes in Qt's own shared storage (null for empty data), laid out as a text's are.
        QTypedArrayData<char> *m_bytes;
        TCArray m_array;
        TCDictionary m_dictionary;
    };
    TCValueType m_type;
    /// For integers: above INT64_MAX. For an empty text or data: not a null one.
    bool m_unsigned;
    // A text's or data's size, in the padding of the other kinds.
    std::uint16_t m_textSizeHigh;
    std::uint32_t m_textSizeLow;
};

static_assert(sizeof(TCValue) == 16, "TCValue is meant to stay two words");

// Inline: readers and the object build ask for these several times per value.
inline QStringView TCValue::textView() const noexcept
{
    using TextData = QTypedArrayData<char16_t>;
    if (m_type != TCValueType::Text || !m_text)
        return QStringView();
    return QStringView(TextData::dataStart(m_text, alignof(TextData::AlignmentDummy)), textSize());
}

inline const TCArray &TCValue::array() const noexcept
{
    return m_type == TCValueType::Array ? m_array : emptyArray();
}

inline const TCDictionary &TCValue::dictionary() const noexcept
{
    return m_type == TCValueType::Dictionary ? m_dictionary : emptyDictionary();
}

/// One entry of a TCDictionary.
struct TCDictionaryEntry
{
    TCKey key;
    TCValue value;
};

inline size_t qHash(const TCValue &value, size_t seed = 0) noexcept
{
    return value.hash() ^ seed;
}
inline size_t qHash(const TCArray &array, size_t seed = 0) noexcept
{
    return array.hash() ^ seed;
}
inline size_t qHash(const TCDictionary &dictionary, size_t seed = 0) noexcept
{
    return dictionary.hash() ^ seed;
}

template <> struct std::hash<TCValue>
{
    size_t operator()(const TCValue &value) const noexcept { return value.hash(); }
};

QDebug operator<<(QDebug debug, const TCValue &value);
QDebug operator<<(QDebug debug, const TCArray &array);
QDebug operator<<(QDebug debug, const TCDictionary &dictionary);
/// For test failure messages (GoogleTest finds it).
void PrintTo(const TCValue &value, std::ostream *out);
void PrintTo(const TCArray &array, std::ostream *out);
void PrintTo(const TCDictionary &dictionary, std::ostream *out);

Q_DECLARE_METATYPE(TCValue)
