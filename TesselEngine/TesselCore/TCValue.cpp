/*
 * Implements a tagged value that holds a scalar, text, bytes, an array or a dictionary, together
 * with its conversions, comparison, hashing and printing. Text and bytes are kept as the bare
 * reference-counted storage of a QString or QByteArray, with the length packed into the value
 * itself, so building one takes over a storage and reading one wraps it again without copying
 * characters. Containers are live members of a union, which the type tag tells how to copy and
 * destroy. When the last reference to a container goes, a per-thread graveyard turns the recursive
 * release into a loop. Equality and hash keep types apart, while equivalence compares numbers
 * across types.
 */
#include "TCValue.h"

#include "TCValueStorage.h"

#include <QtCore/QDebug>
#include <QtCore/QTimeZone>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

using TCDetail::ArrayStorage;
using TCDetail::DictionaryStorage;

// Evaluated once during static initialisation; code that runs earlier in that phase sees the
// zero-initialised false, which only means no write prefetching yet.
const bool TCDetail::prefetchesForWriting = [] {
#if defined(__x86_64__) && defined(__GNUC__)
    // PRFCHW in the extended features (3DNow!'s prefetch on AMD's processors).
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid() returns 0 when the processor lacks this extended leaf, so the && keeps ecx
    // from being judged when it was not filled in.
    return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 8)) != 0;
#else
    return false;
#endif
}();

// ---- releasing containers -------------------------------------------------------------------
//
// The last release of a container releases its elements, which may be containers in turn. Done
// recursively, a deeply nested value would exhaust the stack, so nested storages met while one is
// being destroyed are parked and destroyed in a loop instead.

namespace {

// Trivially destructible on purpose: values released by static destructors at exit run after the
// main thread's thread-local objects are gone, so the graveyard must need no destruction. Parked
// storages go into an inline part first; only very wide nesting spills into a heap list, which is
// freed as soon as the graveyard drains.
struct Graveyard
{
    // The storage pointer is untyped, so isArray must match what was parked: destroy() picks the
    // cast and the free function from it alone.
    struct Entry
    {
        void *storage;
        bool isArray;
    };
    static constexpr std::size_t inlineCapacity = 64;

    // True while an outer bury() on this thread is draining; releases that arrive meanwhile only
    // park their storage.
    bool active;
    /// Containers destroyed since the allocator last sorted its freed small blocks.
    std::size_t destroyedSinceSorted;
    std::size_t inlineCount;
    Entry inlineEntries[inlineCapacity];
    // Owned by the graveyard but kept as a raw pointer, since an owning member would give the
    // struct a destructor. It holds entries only while the inline part is full, and bury() deletes
    // it after draining.
    std::vector<Entry> *overflow;

    void park(Entry entry)
    {
        if (inlineCount < inlineCapacity) {
            inlineEntries[inlineCount++] = entry;
            return;
        }
        if (!overflow)
            overflow = new std::vector<Entry>;
        overflow->push_back(entry);
    }

    // Takes the newest entry first, so the overflow must be emptied before the inline part.
    // Working depth first keeps few storages parked for deep but narrow nesting. Returns false,
    // leaving the entry untouched, when nothing is parked.
    bool take(Entry &entry)
    {
        if (overflow && !overflow->empty()) {
            entry = overflow->back();
            overflow->pop_back();
            return true;
        }
        if (inlineCount == 0)
            return false;
        entry = inlineEntries[--inlineCount];
        return true;
    }
};
static_assert(std::is_trivially_destructible_v<Graveyard>);

// Constant initialisation means no constructor runs on a thread's first access: the zeroed state
// is already an empty, inactive graveyard.
constinit thread_local Graveyard graveyard{};

// Freeing a storage releases its elements, and a nested container whose last reference goes comes
// back through bury(), which parks it because active is set. Call this only from bury() for that
// reason.
void destroy(const Graveyard::Entry &entry)
{
    ++graveyard.destroyedSinceSorted;
    if (entry.isArray)
        ArrayStorage::free(static_cast<ArrayStorage *>(entry.storage));
    else
        DictionaryStorage::free(static_cast<DictionaryStorage *>(entry.storage));
}

/// glibc keeps freed small blocks apart, unsorted, until a large request sorts them all back into
/// its free lists. After a document is freed that is tens of thousands of blocks, and whichever
/// large allocation comes first pays for them: the reading of the next document, or not, depending
/// on the order in which the blocks came back, so the same read cost up to a third more from one
/// run to the next. They are sorted here, in steps, where they are freed.
constexpr std::size_t containersPerSorting = 1024;

void sortFreedBlocks()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // The volatile pointer keeps the compiler from dropping the unused malloc and free pair. A
    // failed allocation does no harm, since free() accepts null. AddressSanitizer brings its own
    // allocator, so the step is left out there.
    void *volatile block = std::malloc(64 * 1024); // above the sizes kept apart: the sorting runs
    std::free(block);
#endif
}

// Destroys a storage and everything that dies with it at constant stack depth. For A holding B
// holding C, destroying A parks B, the loop takes B and parks C, then takes C and finds nothing
// more. The nested calls return at once from the first branch.
void bury(Graveyard::Entry entry)
{
    if (graveyard.active) {
        graveyard.park(entry);
        return;
    }
    graveyard.active = true;
    destroy(entry);
    Graveyard::Entry next;
    while (graveyard.take(next))
        destroy(next);
    // The list is empty here, because take() has just returned false. Resetting the pointer
    // matters, as the next park() that spills would otherwise push into freed memory.
    delete graveyard.overflow;
    graveyard.overflow = nullptr;
    graveyard.active = false;
    // The count carries over between calls, so 1024 containers released one by one cause one
    // sorting. It is tested only after a drain, so a single tree of 5000 containers also causes
    // one.
    if (graveyard.destroyedSinceSorted >= containersPerSorting) {
        graveyard.destroyedSinceSorted = 0;
        sortFreedBlocks();
    }
}

} // namespace

// Accepts null. Only the call for which dropReference() answers true hands the storage on, so it
// is buried once even when several values shared it.
void TCDetail::releaseArrayStorage(ArrayStorage *storage) noexcept
{
    if (storage && dropReference(storage))
        bury({storage, true});
}

void TCDetail::releaseDictionaryStorage(DictionaryStorage *storage) noexcept
{
    if (storage && dropReference(storage))
        bury({storage, false});
}

// ---- TCDate ---------------------------------------------------------------------------------

TCDate TCDate::now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(sinceEpoch).count();
    // The system clock counts from 1970, whereas a TCDate counts from its own reference date;
    // unixEpochOffset is the distance between them in seconds.
    return {seconds - unixEpochOffset};
}

TCDate TCDate::fromDateTime(const QDateTime &dateTime)
{
    // An invalid QDateTime becomes a default TCDate. Valid ones keep millisecond precision.
    if (!dateTime.isValid())
        return {};
    return {double(dateTime.toMSecsSinceEpoch()) / 1000.0 - unixEpochOffset};
}

QDateTime TCDate::toDateTime() const
{
    // Rounds rather than truncates, because a time such as 0.123 s may come out of the
    // floating-point sum as 122.9999 ms and would lose a millisecond.
    const double milliseconds = std::round((secondsSinceReferenceDate + unixEpochOffset) * 1000.0);
    // QDateTime's range is far wider than any date worth showing; clamp instead of overflowing.
    constexpr double limit = 4.0e17;
    // NaN is tested first because std::clamp would pass it through, and casting NaN or an
    // out-of-range double to qint64 is undefined. NaN therefore shows as 1970-01-01 UTC, and
    // infinities end at the limits.
    const double clamped = std::isnan(milliseconds) ? 0.0 : std::clamp(milliseconds, -limit, limit);
    return QDateTime::fromMSecsSinceEpoch(qint64(clamped), QTimeZone::utc());
}

// ---- construction and lifetime --------------------------------------------------------------

namespace {

using TextData = QTypedArrayData<char16_t>;

// Only the header pointer is stored in a value, so the characters must begin at this computed
// offset; takeStorage() makes sure of that before it gives a storage away.
char16_t *textStart(TextData *data) noexcept
{
    return TextData::dataStart(data, alignof(TextData::AlignmentDummy));
}

using BytesData = QTypedArrayData<char>;

char *bytesStart(BytesData *data) noexcept
{
    return BytesData::dataStart(data, alignof(BytesData::AlignmentDummy));
}

/// The shared storage of a string or byte array, which is left null; the contents move to a storage
/// of their own first where they do not start theirs (literal, raw or offset contents). Null for
/// empty contents.
template <typename Array> auto *takeStorage(Array &array)
{
    auto &stored = array.data_ptr();
    using Element = std::remove_pointer_t<decltype(stored.ptr)>;
    using Data = QTypedArrayData<Element>;
    // The array is left as it is here. Whether it was null or merely empty is lost in the result,
    // so the callers record that beforehand.
    if (stored.size == 0)
        return static_cast<Data *>(nullptr);
    // A literal has no header, and a string trimmed at its front may point past the start of its
    // storage. Both are copied into a fresh array, whose contents do start its storage, so the
    // recursion goes one level deep.
    if (!stored.d || stored.ptr != Data::dataStart(stored.d, alignof(typename Data::AlignmentDummy))) {
        Array own(reinterpret_cast<std::conditional_t<std::is_same_v<Element, char16_t>, const QChar *, const char *>>(
                      stored.ptr),
            stored.size);
        return takeStorage(own);
    }
    // The reference held by the array passes to the caller without touching the count, so other
    // strings may still share the storage. Clearing the array keeps its destructor from dropping
    // that same reference.
    Data *const taken = stored.d;
    stored.d = nullptr;
    stored.ptr = nullptr;
    stored.size = 0;
    return taken;
}

} // namespace

// Splits the length into 16 high and 32 low bits, so 0x100000005 is stored as high 1 and low 5;
// lengths must stay below 2^48. For text and data, m_unsigned is reused to mean "not null", which
// tells an empty string from a null one when both have no storage.
void TCValue::setStoredSize(TCValueType type, qsizetype size, bool isNull) noexcept
{
    m_type = type;
    m_unsigned = !isNull;
    m_textSizeHigh = std::uint16_t(std::uint64_t(size) >> 32);
    m_textSizeLow = std::uint32_t(size);
}

void TCValue::adoptText(QString &&text) noexcept
{
    // Size and nullness must be read before takeStorage(), which empties the string.
    setStoredSize(TCValueType::Text, text.size(), text.isNull());
    m_text = takeStorage(text);
}

TCValue::TCValue(const QString &text)
{
    // The temporary shares the caller's storage and brings a reference of its own, which
    // adoptText() takes over; the caller's string is unchanged.
    adoptText(QString(text));
}

TCValue::TCValue(QString &&text)
{
    adoptText(std::move(text));
}

TCValue::TCValue(QStringView text)
    : TCValue(text.toString())
{ }

TCValue::TCValue(QLatin1StringView text)
    : TCValue(QString(text))
{ }

// Plain char text is read as UTF-8, unlike the Latin-1 overload: the single byte 0xE9 is a letter
// there but an incomplete sequence here.
TCValue::TCValue(const char *text)
    : TCValue(QString::fromUtf8(text))
{ }

void TCValue::adoptData(QByteArray &&data) noexcept
{
    // As texts are kept: the storage itself, with no box of its own around it.
    setStoredSize(TCValueType::Data, data.size(), data.isNull());
    m_bytes = takeStorage(data);
}

TCValue::TCValue(const QByteArray &data)
{
    adoptData(QByteArray(data));
}

TCValue::TCValue(QByteArray &&data)
{
    adoptData(std::move(data));
}

// Constructs the union member in place. The tag must agree with it, because releaseStorage() and
// copyFrom() choose the member to destroy or copy by the tag alone.
TCValue::TCValue(TCArray array) noexcept
    : m_array(std::move(array))
    , m_type(TCValueType::Array)
    , m_unsigned(false)
{ }

TCValue::TCValue(TCDictionary dictionary) noexcept
    : m_dictionary(std::move(dictionary))
    , m_type(TCValueType::Dictionary)
    , m_unsigned(false)
{ }

// Overwrites the union without releasing anything, so this value must hold no storage when called.
// That is also why the containers are created with placement new instead of being assigned.
void TCValue::copyFrom(const TCValue &other) noexcept
{
    m_type = other.m_type;
    m_unsigned = other.m_unsigned;
    switch (other.m_type) {
    case TCValueType::Text:
        m_text = other.m_text;
        m_textSizeHigh = other.m_textSizeHigh;
        m_textSizeLow = other.m_textSizeLow;
        // Empty text has no storage, so a null pointer is normal here. The length is copied
        // alongside because the header does not supply it to this class.
        if (m_text)
            m_text->ref();
        break;
    case TCValueType::Data:
        m_bytes = other.m_bytes;
        m_textSizeHigh = other.m_textSizeHigh;
        m_textSizeLow = other.m_textSizeLow;
        if (m_bytes)
            m_bytes->ref();
        break;
    case TCValueType::Array:
        new (&m_array) TCArray(other.m_array);
        break;
    case TCValueType::Dictionary:
        new (&m_dictionary) TCDictionary(other.m_dictionary);
        break;
    default:
        // The scalar kinds are all copied through the 64-bit integer member, whichever member was
        // last written.
        m_int = other.m_int;
        break;
    }
}

// Drops this value's hold on its storage but leaves tag and pointer as they were. The caller must
// overwrite them next, since a second call would drop the reference twice.
void TCValue::releaseStorage() noexcept
{
    switch (m_type) {
    case TCValueType::Text:
        // deref() returns false when the count has reached zero, so only the last holder
        // deallocates.
        if (m_text && !m_text->deref())
            TextData::deallocate(m_text);
        break;
    case TCValueType::Data:
        if (m_bytes && !m_bytes->deref())
            BytesData::deallocate(m_bytes);
        break;
    case TCValueType::Array:
        m_array.~TCArray();
        break;
    case TCValueType::Dictionary:
        m_dictionary.~TCDictionary();
        break;
    default:
        break;
    }
}

// ---- reading --------------------------------------------------------------------------------

namespace {

std::int64_t saturatedInteger(double value) noexcept
{
    if (std::isnan(value))
        return 0;
    // This literal rounds to 2^63 as a double, so the test catches the first value that would
    // overflow the cast. In range, the cast drops the fraction: -2.7 gives -2.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(value);
}

} // namespace

// Only numbers and booleans convert. NaN counts as true because it differs from 0.0, and a text is
// false whatever it says.
bool TCValue::boolValue() const noexcept
{
    switch (m_type) {
    case TCValueType::Boolean:
        return m_bool;
    case TCValueType::Integer:
        return m_int != 0;
    case TCValueType::Real:
        return m_real != 0.0;
    default:
        return false;
    }
}

std::int64_t TCValue::integerValue() const noexcept
{
    switch (m_type) {
    case TCValueType::Boolean:
        return m_bool ? 1 : 0;
    case TCValueType::Integer:
        // An integer with m_unsigned set is taken to lie above the signed range and so saturates.
        // The comparisons below rely on the same rule.
        return m_unsigned ? std::numeric_limits<std::int64_t>::max() : m_int;
    case TCValueType::Real:
        return saturatedInteger(m_real);
    default:
        return 0;
    }
}

std::uint64_t TCValue::unsignedIntegerValue() const noexcept
{
    switch (m_type) {
    case TCValueType::Boolean:
        return m_bool ? 1 : 0;
    case TCValueType::Integer:
        // Negative integers wrap here, while negative reals become 0: Integer -1 gives
        // 18446744073709551615, but Real -1.0 gives 0.
        return std::uint64_t(m_int);
    case TCValueType::Real:
        if (std::isnan(m_real) || m_real <= 0)
            return 0;
        // The literal rounds to 2^64, the first value that no longer fits.
        if (m_real >= 18446744073709551615.0)
            return std::numeric_limits<std::uint64_t>::max();
        return std::uint64_t(m_real);
    default:
        return 0;
    }
}

double TCValue::realValue() const noexcept
{
    switch (m_type) {
    case TCValueType::Boolean:
        return m_bool ? 1.0 : 0.0;
    case TCValueType::Integer:
        return m_unsigned ? double(std::uint64_t(m_int)) : double(m_int);
    case TCValueType::Real:
        return m_real;
    default:
        return 0.0;
    }
}

QString TCValue::text() const
{
    if (m_type != TCValueType::Text)
        return QString();
    // Without storage the text is empty, and m_unsigned decides between an empty string and a null
    // one.
    if (!m_text)
        return m_unsigned ? QString(QLatin1StringView("")) : QString();
    // The QString built next adopts the storage without counting itself, so its reference is added
    // first. Without it, the string's destructor would release the reference this value holds.
    m_text->ref();
    return QString(QStringPrivate(m_text, textStart(m_text), textSize()));
}

TCDate TCValue::date() const noexcept
{
    // Dates share m_real with reals, but a Real is not read as a date.
    return m_type == TCValueType::Date ? TCDate{m_real} : TCDate{};
}

QByteArray TCValue::data() const
{
    if (m_type != TCValueType::Data)
        return QByteArray();
    if (!m_bytes)
        return m_unsigned ? QByteArray("", 0) : QByteArray();
    // As in text(), the reference is for the QByteArray that adopts the storage.
    m_bytes->ref();
    return QByteArray(QByteArray::DataPointer(m_bytes, bytesStart(m_bytes), textSize()));
}

const TCArray &TCValue::emptyArray() noexcept
{
    static const TCArray empty;
    return empty;
}

// Turns the value into an empty array when it holds anything else, discarding the old contents:
// asking a text for its array loses the text. The old storage must be released before the new
// member is built over it.
TCArray &TCValue::mutableArray()
{
    if (m_type != TCValueType::Array) {
        release();
        new (&m_array) TCArray();
        m_type = TCValueType::Array;
    }
    return m_array;
}

const TCDictionary &TCValue::emptyDictionary() noexcept
{
    static const TCDictionary empty;
    return empty;
}

TCDictionary &TCValue::mutableDictionary()
{
    if (m_type != TCValueType::Dictionary) {
        release();
        new (&m_dictionary) TCDictionary();
        m_type = TCValueType::Dictionary;
    }
    return m_dictionary;
}

TCValue TCValue::value(QAnyStringView key) const
{
    return m_type == TCValueType::Dictionary ? m_dictionary.value(key) : TCValue();
}

TCValue TCValue::value(qsizetype index) const
{
    return m_type == TCValueType::Array ? m_array.value(index) : TCValue();
}

TCValue TCValue::deepCopy() const
{
    switch (m_type) {
    case TCValueType::Array:
        return TCValue(m_array.deepCopy());
    case TCValueType::Dictionary:
        return TCValue(m_dictionary.deepCopy());
    default:
        return *this;
    }
}

// ---- comparing and hashing ------------------------------------------------------------------

namespace {

// Treating NaN as equal to NaN lets a value equal its own copy, which plain floating-point
// comparison would deny.
inline bool sameReal(double a, double b) noexcept
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Spreads differences in a few input bits over the whole result, so neighbouring integers land far
// apart. The shifts by 33 need a 64-bit size_t.
inline size_t mix(size_t h) noexcept
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// Has to agree with sameReal(): both zeros map to 0 and every NaN to one pattern, because values
// that compare equal must hash alike.
inline size_t realBits(double value) noexcept
{
    if (value == 0.0)
        return 0; // 0.0 and -0.0 are equal
    if (std::isnan(value))
        return 0x7ff8000000000000ull;
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return size_t(bits);
}

// isInteger says which of the two numbers counts; the other is a filler zero.
struct NumberView
{
    bool isInteger;
    bool isUnsigned;
    std::int64_t integer;
    double real;
};

/// Whether an integer equals a real exactly (no rounding of either side).
bool integerEqualsReal(std::int64_t integer, bool isUnsigned, double real) noexcept
{
    // Rejects fractions, infinities and NaN first, so the casts below are exact and defined.
    if (!std::isfinite(real) || std::trunc(real) != real)
        return false;
    if (real >= 9223372036854775808.0) {
        if (!isUnsigned || real >= 18446744073709551616.0)
            return false;
        // The real is converted to an integer, not the reverse, since a double cannot hold every
        // 64-bit integer. 9007199254740993 would round to 9007199254740992.0 and wrongly equal it;
        // compared as integers they differ.
        return std::uint64_t(real) == std::uint64_t(integer);
    }
    // An unsigned integer lies above the signed range by the m_unsigned rule, so it cannot equal a
    // real below 2^63.
    if (real < -9223372036854775808.0 || isUnsigned)
        return false;
    return std::int64_t(real) == integer;
}

} // namespace

// Strict equality: the types must match, so Integer 1 and Real 1.0 differ here although
// isEquivalent() accepts them. A null text equals an empty one, since only contents are compared.
bool operator==(const TCValue &a, const TCValue &b) noexcept
{
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case TCValueType::Null:
        return true;
    case TCValueType::Boolean:
        return a.m_bool == b.m_bool;
    case TCValueType::Integer:
        return a.m_int == b.m_int && a.m_unsigned == b.m_unsigned;
    case TCValueType::Real:
    case TCValueType::Date:
        return sameReal(a.m_real, b.m_real);
    case TCValueType::Text:
        return (a.m_text == b.m_text && a.textSize() == b.textSize()) || a.textView() == b.textView();
    case TCValueType::Data:
        // Shared storage with equal length settles it without reading bytes. The zero-length test
        // must come before memcmp, because empty data has no storage to take a start from.
        return (a.m_bytes == b.m_bytes && a.textSize() == b.textSize())
            || (a.textSize() == b.textSize()
                && (a.textSize() == 0
                    || std::memcmp(bytesStart(a.m_bytes), bytesStart(b.m_bytes), size_t(a.textSize())) == 0));
    case TCValueType::Array:
        return a.m_array == b.m_array;
    case TCValueType::Dictionary:
        return a.m_dictionary == b.m_dictionary;
    }
    return false;
}

// Compares numbers by value across Boolean, Integer and Real, so true, 1 and 1.0 are equivalent,
// and applies this to nested elements too. hash() separates those types, so it must not be paired
// with this relation in a hash table.
bool TCValue::isEquivalent(const TCValue &other) const noexcept
{
    const auto numeric = [](const TCValue &v) {
        return v.m_type == TCValueType::Boolean || v.m_type == TCValueType::Integer || v.m_type == TCValueType::Real;
    };
    if (numeric(*this) && numeric(other)) {
        const auto view = [](const TCValue &v) -> NumberView {
            if (v.m_type == TCValueType::Boolean)
                return {true, false, v.m_bool ? 1 : 0, 0.0};
            if (v.m_type == TCValueType::Integer)
                return {true, v.m_unsigned, v.m_int, 0.0};
            return {false, false, 0, v.m_real};
        };
        const NumberView a = view(*this);
        const NumberView b = view(other);
        if (a.isInteger && b.isInteger)
            return a.integer == b.integer && a.isUnsigned == b.isUnsigned;
        if (!a.isInteger && !b.isInteger)
            return sameReal(a.real, b.real);
        return a.isInteger ? integerEqualsReal(a.integer, a.isUnsigned, b.real)
                           : integerEqualsReal(b.integer, b.isUnsigned, a.real);
    }
    if (m_type != other.m_type)
        return false;
    if (m_type == TCValueType::Array) {
        const qsizetype count = m_array.size();
        if (count != other.m_array.size())
            return false;
        for (qsizetype i = 0; i < count; ++i) {
            if (!m_array.at(i).isEquivalent(other.m_array.at(i)))
                return false;
        }
        return true;
    }
    if (m_type == TCValueType::Dictionary) {
        // With equal sizes and no key held twice, finding every key of one side in the other is
        // enough, and the order of entries plays no part.
        if (m_dictionary.size() != other.m_dictionary.size())
            return false;
        for (const TCDictionaryEntry &entry : m_dictionary) {
            const TCValue *found = other.m_dictionary.find(entry.key.view());
            if (!found || !entry.value.isEquivalent(*found))
                return false;
        }
        return true;
    }
    return *this == other;
}

// Follows operator==: a per-type constant separates kinds that share a representation, such as
// Real 5.0 and Date 5.0, and the signedness of an integer enters as it does in the comparison.
size_t TCValue::hash() const noexcept
{
    switch (m_type) {
    case TCValueType::Null:
        return 0x6e756c6cull;
    case TCValueType::Boolean:
        return mix(0x100 + (m_bool ? 1 : 0));
    case TCValueType::Integer:
        return mix(size_t(m_int) ^ (m_unsigned ? 0x5555000000000000ull : 0x200));
    case TCValueType::Real:
        return mix(realBits(m_real) ^ 0x300);
    case TCValueType::Date:
        return mix(realBits(m_real) ^ 0x400);
    case TCValueType::Text:
        return mix(qHash(textView()) ^ 0x500);
    case TCValueType::Data:
        return mix(qHash(QByteArrayView(m_bytes ? bytesStart(m_bytes) : nullptr, textSize())) ^ 0x600);
    case TCValueType::Array:
        return mix(m_array.hash() ^ 0x700);
    case TCValueType::Dictionary:
        return mix(m_dictionary.hash() ^ 0x800);
    }
    return 0;
}

// ---- description ----------------------------------------------------------------------------

namespace {

void appendReal(QString &out, double value)
{
    char buffer[32];
    // Writes the shortest text that reads back as the same double, which fits well within 32
    // characters. Whole numbers get no decimal point, so Real 1.0 prints as 1, just like Integer
    // 1.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out += QLatin1StringView(buffer, result.ptr - buffer);
}

void appendQuoted(QString &out, QStringView text)
{
    out += QLatin1Char('"');
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1StringView("\\\"");
            break;
        case '\\':
            out += QLatin1StringView("\\\\");
            break;
        case '\n':
            out += QLatin1StringView("\\n");
            break;
        case '\t':
            out += QLatin1StringView("\\t");
            break;
        case '\r':
            out += QLatin1StringView("\\r");
            break;
        default:
            // Remaining control characters become four hex digits, so 0x1b is written as \U001b.
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\U%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

void describe(QString &out, const TCValue &value)
{
    switch (value.type()) {
    case TCValueType::Null:
        out += QLatin1StringView("null");
        break;
    case TCValueType::Boolean:
        out += value.boolValue() ? QLatin1StringView("true") : QLatin1StringView("false");
        break;
    case TCValueType::Integer:
        // Reading an unsigned integer through integerValue() would print the saturated signed
        // maximum instead.
        if (value.isUnsignedInteger())
            out += QString::number(value.unsignedIntegerValue());
        else
            out += QString::number(value.integerValue());
        break;
    case TCValueType::Real:
        appendReal(out, value.realValue());
        break;
    case TCValueType::Date: {
        const double seconds = value.date().secondsSinceReferenceDate;
        out += value.dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Using floor keeps the fraction positive before the reference date: -0.25 gives 0.75,
        // matching the clock time, which counts up from the earlier second. For an infinite date
        // the difference is NaN, which the isfinite test drops.
        const double fraction = seconds - std::floor(seconds);
        if (fraction != 0.0 && std::isfinite(fraction)) {
            char buffer[32];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, fraction);
            out += QLatin1StringView(buffer + 1, result.ptr - buffer - 1); // ".5" from "0.5"
        }
        out += QLatin1StringView(" +0000");
        break;
    }
    case TCValueType::Text:
        appendQuoted(out, value.textView());
        break;
    case TCValueType::Data: {
        const QByteArray bytes = value.data();
        constexpr qsizetype shown = 64;
        out += QLatin1Char('<');
        // Shows at most 64 bytes as 128 hex digits; longer data also states its full size.
        out += QLatin1StringView(bytes.left(shown).toHex());
        if (bytes.size() > shown)
            out += QStringLiteral("... %1 bytes").arg(bytes.size());
        out += QLatin1Char('>');
        break;
    }
    case TCValueType::Array: {
        out += QLatin1Char('(');
        bool first = true;
        for (const TCValue &item : value.array()) {
            if (!first)
                out += QLatin1StringView(", ");
            first = false;
            describe(out, item);
        }
        out += QLatin1Char(')');
        break;
    }
    case TCValueType::Dictionary: {
        out += QLatin1Char('{');
        // Keys are written unquoted and each entry ends with a separator, the last one included:
        // {a = 1; b = 2; }. Arrays only separate, as in (1, 2).
        for (const TCDictionaryEntry &entry : value.dictionary()) {
            out += entry.key.string();
            out += QLatin1StringView(" = ");
            describe(out, entry.value);
            out += QLatin1StringView("; ");
        }
        out += QLatin1Char('}');
        break;
    }
    }
}

} // namespace

QString TCValue::debugDescription() const
{
    QString out;
    describe(out, *this);
    return out;
}

QDebug operator<<(QDebug debug, const TCValue &value)
{
    // Restores the caller's stream settings on return. Without noquote(), QDebug would quote and
    // escape the finished description a second time.
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << value.debugDescription();
    return debug;
}

QDebug operator<<(QDebug debug, const TCArray &array)
{
    return debug << TCValue(array);
}

QDebug operator<<(QDebug debug, const TCDictionary &dictionary)
{
    return debug << TCValue(dictionary);
}

// GoogleTest finds this overload by argument type and uses it to print values in failure messages.
void PrintTo(const TCValue &value, std::ostream *out)
{
    *out << value.debugDescription().toStdString();
}

void PrintTo(const TCArray &array, std::ostream *out)
{
    PrintTo(TCValue(array), out);
}

void PrintTo(const TCDictionary &dictionary, std::ostream *out)
{
    PrintTo(TCValue(dictionary), out);
}

// ---- QVariant -------------------------------------------------------------------------------

QVariant TCValue::toVariant() const
{
    switch (m_type) {
    case TCValueType::Null:
        return {};
    case TCValueType::Boolean:
        return QVariant(m_bool);
    case TCValueType::Integer:
        // The stored bits are the same either way; the flag selects the variant type, so large
        // values do not turn negative.
        if (m_unsigned)
            return QVariant(qulonglong(m_int));
        return QVariant(qlonglong(m_int));
    case TCValueType::Real:
        return QVariant(m_real);
    case TCValueType::Text:
        return QVariant(text());
    case TCValueType::Date:
        return QVariant(dateTime());
    case TCValueType::Data:
        return QVariant(data());
    case TCValueType::Array: {
        QVariantList list;
        list.reserve(m_array.size());
        for (const TCValue &item : m_array)
            list.append(item.toVariant());
        return list;
    }
    case TCValueType::Dictionary: {
        // QVariantMap sorts by key, so the dictionary's own iteration order is not carried over.
        QVariantMap map;
        for (const TCDictionaryEntry &entry : m_dictionary)
            map.insert(entry.key.string(), entry.value.toVariant());
        return map;
    }
    }
    return {};
}

// Converts nested lists and maps recursively. A type without a case below yields a null value,
// without any report.
TCValue TCValue::fromVariant(const QVariant &variant)
{
    const int typeId = variant.metaType().id();
    switch (typeId) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    case QMetaType::Bool:
        return TCValue(variant.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // All the types listed above fit in a signed 64-bit integer, including the 32-bit unsigned
        // one; the wider unsigned types are handled separately below.
        return TCValue(static_cast<long long>(variant.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return TCValue(static_cast<unsigned long long>(variant.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return TCValue(variant.toDouble());
    case QMetaType::QString:
        return TCValue(variant.toString());
    case QMetaType::QChar:
        return TCValue(QString(variant.toChar()));
    case QMetaType::QByteArray:
        return TCValue(variant.toByteArray());
    case QMetaType::QDateTime:
        return TCValue(TCDate::fromDateTime(variant.toDateTime()));
    case QMetaType::QDate:
        // A date without a time becomes midnight UTC, so the result does not depend on the local
        // time zone.
        return TCValue(TCDate::fromDateTime(variant.toDate().startOfDay(QTimeZone::utc())));
    case QMetaType::QStringList: {
        TCArray array;
        const QStringList list = variant.toStringList();
        array.reserve(list.size());
        for (const QString &text : list)
            array.append(TCValue(text));
        return TCValue(std::move(array));
    }
    case QMetaType::QVariantList: {
        TCArray array;
        const QVariantList list = variant.toList();
        array.reserve(list.size());
        for (const QVariant &item : list)
            array.append(fromVariant(item));
        return TCValue(std::move(array));
    }
    case QMetaType::QVariantMap: {
        TCDictionary dictionary;
        const QVariantMap map = variant.toMap();
        dictionary.reserve(map.size());
        // A QVariantMap holds no key twice, so these appends cannot create duplicates.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            dictionary.appendUnchecked(TCKey(it.key()), fromVariant(it.value()));
        return TCValue(std::move(dictionary));
    }
    case QMetaType::QVariantHash: {
        TCDictionary dictionary;
        const QVariantHash hash = variant.toHash();
        dictionary.reserve(hash.size());
        // Entries arrive in the hash's unspecified order, which may differ between runs.
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            dictionary.appendUnchecked(TCKey(it.key()), fromVariant(it.value()));
        return TCValue(std::move(dictionary));
    }
    default:
        // The id of a custom type is assigned at run time and cannot be a case label, so a variant
        // that already wraps a TCValue is unwrapped here.
        if (typeId == QMetaType::fromType<TCValue>().id())
            return variant.value<TCValue>();
        return {};
    }
}
