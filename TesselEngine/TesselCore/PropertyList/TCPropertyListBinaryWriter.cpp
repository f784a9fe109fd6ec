#include "TCPropertyListCodecs.h"
#include "TCPropertyListInternal.h"

#include "TesselCore/TCStackRoom.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// "bplist00" in one walk over the value: objects are numbered depth first (the root is object 0)
// and scalars are written as they are met, while the value is in cache; keys, short texts,
// integers and booleans are stored once (reals, dates and long texts are mostly unique in
// documents: a table of them would cost more than it saves). Containers are written last, once
// the object count fixes the size of a reference.

namespace TCPropertyListInternal {

namespace {

enum class Kind : std::uint8_t { Boolean, Integer, Real, Date, Text, KeyText, Data, Array, Dictionary };

constexpr size_t sharedTextCapacity = 8192;

struct Container
{
    std::uint32_t object;
    std::uint32_t firstChild; // into the reference list, which holds the count first
    bool isDictionary;
};

std::uint64_t mixBits(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

/// Doubles an open-addressing table, placing each used slot again from `hashOf(slot)`.
template <typename Slot, typename Hash> void growTable(std::vector<Slot> &table, Hash hashOf)
{
    std::vector<Slot> old = std::move(table);
    table = std::vector<Slot>(old.size() * 2);
    const size_t mask = table.size() - 1;
    for (const Slot &slot : old) {
        if (!slot.used)
            continue;
        size_t i = hashOf(slot) & mask;
        while (table[i].used)
            i = (i + 1) & mask;
        table[i] = slot;
    }
}

/// Open addressing from a 64-bit key and its kind to an object number, for scalars whose identity
/// is their bits. Nearly every real of a document is distinct, so the table grows to a few times
/// the count of reals and each look-up misses the cache: slots are kept to 16 bytes.
class BitsTable
{
public:
    static constexpr std::uint32_t unassigned = std::numeric_limits<std::uint32_t>::max();

    BitsTable()
        : m_slots(1024)
    { }

    size_t size() const noexcept { return m_count; }

    /// Starts loading the slot a look-up would begin at, so that the misses of several look-ups overlap.
    void prefetch(std::uint64_t bits, std::uint8_t kind) const
    {
        __builtin_prefetch(&m_slots[hashOf(bits, kind) & (m_slots.size() - 1)]);
    }

    /// The object number slot: existing, or a fresh one holding `unassigned` for the caller to fill.
    std::uint32_t *find(std::uint64_t bits, std::uint8_t kind)
    {
        size_t mask = m_slots.size() - 1;
        size_t i = hashOf(bits, kind) & mask;
        for (; m_slots[i].used; i = (i + 1) & mask) {
            if (m_slots[i].bits == bits && m_slots[i].kind == kind)
                return &m_slots[i].object;
        }
        if ((m_count + 1) * 2 > m_slots.size()) {
            grow();
            mask = m_slots.size() - 1;
            i = hashOf(bits, kind) & mask;
            while (m_slots[i].used)
                i = (i + 1) & mask;
        }
        m_slots[i] = {bits, unassigned, kind, true};
        ++m_count;
        return &m_slots[i].object;
    }

private:
    struct Slot
    {
        std::uint64_t bits = 0;
        std::uint32_t object = 0;
        std::uint8_t kind = 0;
        bool used = false;
    };
    static_assert(sizeof(Slot) == 16);

    static std::uint64_t hashOf(std::uint64_t bits, std::uint8_t kind) { return mixBits(bits * 31 + kind); }

    void grow()
    {
        growTable(m_slots, [](const Slot &slot) { return hashOf(slot.bits, slot.kind); });
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

/// Open addressing from a text to an object number.
class DedupTable
{
public:
    DedupTable()
        : m_slots(1024)
    { }

    size_t size() const noexcept { return m_count; }

    /// nullptr when the text is missing and `mayInsert` is false.
    std::uint64_t *findText(QStringView text, bool mayInsert)
    {
        const std::uint64_t hash = mixBits(TCDetail::hashUtf16(text));
        if (!mayInsert && !contains(hash, [&](const Slot &slot) { return slot.text && slot.textView() == text; }))
            return nullptr;
        return find(
            hash, [&](const Slot &slot) { return slot.text && slot.textView() == text; },
            [&](Slot &slot) {
                slot.text = text.utf16();
                slot.textSize = text.size();
            });
    }

private:
    struct Slot
    {
        std::uint64_t hash = 0;
        const char16_t *text = nullptr;
        std::uint32_t textSize = 0;
        bool used = false;
        std::uint64_t object = 0;
        QStringView textView() const { return QStringView(text, textSize); }
    };

    template <typename Matches> bool contains(std::uint64_t hash, Matches matches) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask; m_slots[i].used; i = (i + 1) & mask) {
            if (m_slots[i].hash == hash && matches(m_slots[i]))
                return true;
        }
        return false;
    }

    /// The object number slot: existing, or a fresh one holding UINT64_MAX for the caller to fill.
    template <typename Matches, typename Fill> std::uint64_t *find(std::uint64_t hash, Matches matches, Fill fill)
    {
        size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        for (; m_slots[i].used; i = (i + 1) & mask) {
            if (m_slots[i].hash == hash && matches(m_slots[i]))
                return &m_slots[i].object;
        }
        if ((m_count + 1) * 2 > m_slots.size()) {
            grow();
            mask = m_slots.size() - 1;
            i = hash & mask;
            while (m_slots[i].used)
                i = (i + 1) & mask;
        }
        Slot &slot = m_slots[i];
        slot.used = true;
        slot.hash = hash;
        slot.object = std::numeric_limits<std::uint64_t>::max();
        fill(slot);
        ++m_count;
        return &slot.object;
    }

    void grow()
    {
        growTable(m_slots, [](const Slot &slot) { return slot.hash; });
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

std::uint64_t realKey(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}

class Writer
{
public:
    bool write(const TCValue &value, QByteArray *out, TesselError *error, bool textsEndAtNUL)
    {
        m_textsEndAtNUL = textsEndAtNUL;
        m_out = out;
        m_capacity = 1 << 16;
        m_out->resize(qsizetype(m_capacity));
        m_data = m_out->data();
        std::memcpy(m_data, "bplist00", 8);
        m_size = 8;
        std::uint64_t root = 0;
        if (!add(value, 0, &root)) {
            m_prefaulter.stop();
            m_out->clear();
            QStringList path(m_path.rbegin(), m_path.rend());
            const QString where = path.isEmpty() ? QStringLiteral("the root") : path.join(QLatin1Char('/'));
            setError(error, TCPropertyList::NotWritable,
                QStringLiteral("binary property list: %1 (at %2)").arg(m_errorText, where));
            return false;
        }
        writeContainers();
        return true;
    }

private:
    bool fail(const QString &text)
    {
        m_errorText = text;
        return false;
    }

    /// Object numbers and reference positions are kept in 32 bits.
    bool reserveReferences(size_t more)
    {
        if (m_refs.size() + more > 0xFFFFFFF0u || m_offsets.size() + more > 0xFFFFFFF0u)
            return fail(QStringLiteral("more than four billion objects"));
        return true;
    }

    /// Numbers a scalar and writes it.
    std::uint64_t newObject(Kind kind, const void *source)
    {
        m_offsets.push_back(m_size);
        writeScalar(kind, source);
        return m_offsets.size() - 1;
    }

    /// Numbers a container, written at the end.
    std::uint64_t newContainer(bool isDictionary, size_t firstChild)
    {
        m_offsets.push_back(0);
        m_containers.push_back({std::uint32_t(m_offsets.size() - 1), std::uint32_t(firstChild), isDictionary});
        return m_offsets.size() - 1;
    }

    std::uint64_t addScalar(std::uint64_t bits, std::uint8_t identity, Kind kind, const void *source)
    {
        std::uint32_t *slot = m_bits.find(bits, identity);
        if (*slot == BitsTable::unassigned)
            *slot = std::uint32_t(newObject(kind, source));
        return *slot;
    }

    std::uint64_t newText(QStringView text, char16_t seen)
    {
        m_offsets.push_back(m_size);
        putText(text, seen);
        return m_offsets.size() - 1;
    }
    std::uint64_t newText(QStringView text) { return newText(text, scanText(text.utf16(), size_t(text.size())).seen); }

    /// A text value; with `m_textsEndAtNUL` cut at its first U+0000 before it is uniqued or written.
    /// One pass finds both the cut and whether the text is ASCII, so each long text is read from
    /// memory once (the copy after it finds it in cache).
    std::uint64_t addValueText(QStringView text)
    {
        if (!m_textsEndAtNUL)
            return addText(text, Kind::Text);
        const TextScan scan = scanText(text.utf16(), size_t(text.size()), true);
        if (scan.length == 0 && !text.isEmpty()) {
            // What a text cut to nothing becomes as a value of its own: an empty text without
            // characters, which the table never matches, so each is an object of its own.
            static const TCValue cutToNothing(QStringView(u"\0").first(0).toString());
            return addText(cutToNothing.textView(), Kind::Text);
        }
        text = text.first(qsizetype(scan.length));
        if (text.size() > qsizetype(sharedTextLimit))
            return newText(text, scan.seen);
        return addText(text, Kind::Text);
    }

    std::uint64_t addText(QStringView text, Kind kind)
    {
        if (kind == Kind::Text && text.size() > qsizetype(sharedTextLimit))
            return newText(text);
        // Past a few thousand distinct texts the table only finds what it already holds: the
        // texts that repeat in a document (type names, key lists) turn up early, and a table of
        // every unique name would cost more than it saves.
        std::uint64_t *slot = m_dedup.findText(text, m_dedup.size() + m_bits.size() < sharedTextCapacity);
        if (!slot)
            return newText(text);
        if (*slot == std::numeric_limits<std::uint64_t>::max())
            *slot = newText(text);
        return *slot;
    }

    std::uint64_t addKey(const TCKey &key)
    {
        // Keys that share storage (nearly all: interned, or read from one file) are found by
        // pointer in a small direct-mapped cache before their text is hashed.
        const void *box = TCDetail::KeyAccess::boxOf(key);
        if (!box)
            return addText(key.view(), Kind::KeyText);
        KeyCacheEntry &cached = m_keyCache[(reinterpret_cast<std::uintptr_t>(box) >> 4) % m_keyCache.size()];
        if (cached.box == box)
            return cached.object;
        std::uint32_t *slot = m_bits.find(reinterpret_cast<std::uintptr_t>(box), 0xFF);
        if (*slot == BitsTable::unassigned)
            *slot = std::uint32_t(addText(key.view(), Kind::KeyText));
        cached = {box, *slot};
        return *slot;
    }

    std::uint64_t addInteger(const TCValue &value)
    {
        // Small integers (volumes, pitches, counts) are looked up in a plain array.
        const std::int64_t v = value.integerValue();
        if (!value.isUnsignedInteger() && v >= smallIntegerMinimum
            && v < smallIntegerMinimum + std::int64_t(m_smallIntegers.size())) {
            std::uint64_t &object = m_smallIntegers[size_t(v - smallIntegerMinimum)];
            if (object == std::numeric_limits<std::uint64_t>::max())
                object = newObject(Kind::Integer, &value);
            return object;
        }
        // Unsigned values above INT64_MAX share bit patterns with negative ones: kept apart.
        return addScalar(value.unsignedIntegerValue(), value.isUnsignedInteger() ? 0xFE : std::uint8_t(Kind::Integer),
            Kind::Integer, &value);
    }

    bool add(const TCValue &value, int depth, std::uint64_t *object)
    {
        switch (value.type()) {
        case TCValueType::Null:
            return fail(QStringLiteral("a null value cannot be written"));
        case TCValueType::Boolean: {
            std::uint64_t &known = m_booleans[value.boolValue() ? 1 : 0];
            if (known == std::numeric_limits<std::uint64_t>::max())
                known = newObject(Kind::Boolean, &value);
            *object = known;
            return true;
        }
        case TCValueType::Integer:
            *object = addInteger(value);
            return true;
        case TCValueType::Real:
            *object = addScalar(realKey(value.realValue()), std::uint8_t(Kind::Real), Kind::Real, &value);
            return true;
        case TCValueType::Date:
            *object = addScalar(
                realKey(value.date().secondsSinceReferenceDate), std::uint8_t(Kind::Date), Kind::Date, &value);
            return true;
        case TCValueType::Text:
            *object = addValueText(value.textView());
            return true;
        case TCValueType::Data:
            *object = newObject(Kind::Data, &value);
            return true;
        case TCValueType::Array: {
            if (depth >= maximumWriteDepth)
                return fail(QStringLiteral("nesting deeper than %1 levels").arg(maximumWriteDepth));
            const TCArray &array = value.array();
            const size_t count = size_t(array.size());
            if (!reserveReferences(count + 1))
                return false;
            const size_t first = m_refs.size();
            *object = newContainer(false, first);
            m_refs.resize(first + 1 + count);
            m_refs[first] = std::uint32_t(count);
            const TCValue *item = array.begin();
            for (size_t i = 0; i < count; ++i, ++item) {
                m_progress.at(depth, i, count);
                std::uint64_t child = 0;
                if (!TCStackRoom::withRoom([&] { return add(*item, depth + 1, &child); })) {
                    m_path.append(QString::number(i));
                    return false;
                }
                m_refs[first + 1 + i] = std::uint32_t(child);
            }
            m_progress.at(depth, 0, 0);
            return true;
        }
        case TCValueType::Dictionary: {
            if (depth >= maximumWriteDepth)
                return fail(QStringLiteral("nesting deeper than %1 levels").arg(maximumWriteDepth));
            const TCDictionary &dictionary = value.dictionary();
            const size_t count = size_t(dictionary.size());
            if (!reserveReferences(2 * count + 1))
                return false;
            const size_t first = m_refs.size();
            *object = newContainer(true, first);
            m_refs.resize(first + 1 + 2 * count);
            m_refs[first] = std::uint32_t(count);
            const TCDictionaryEntry *entries = dictionary.begin();
            for (size_t i = 0; i < count; ++i) {
                const TCValue &entryValue = entries[i].value;
                if (entryValue.isReal())
                    m_bits.prefetch(realKey(entryValue.realValue()), std::uint8_t(Kind::Real));
                else if (entryValue.isDate())
                    m_bits.prefetch(realKey(entryValue.date().secondsSinceReferenceDate), std::uint8_t(Kind::Date));
            }
            for (size_t i = 0; i < count; ++i)
                m_refs[first + 1 + i] = std::uint32_t(addKey(entries[i].key));
            for (size_t i = 0; i < count; ++i) {
                std::uint64_t child = 0;
                if (!TCStackRoom::withRoom([&] { return add(entries[i].value, depth + 1, &child); })) {
                    m_path.append(entries[i].key.string());
                    return false;
                }
                m_refs[first + 1 + count + i] = std::uint32_t(child);
            }
            return true;
        }
        }
        return fail(QStringLiteral("unknown value"));
    }

    static unsigned widthFor(std::uint64_t value)
    {
        if (value <= 0xFF)
            return 1;
        if (value <= 0xFFFF)
            return 2;
        if (value <= 0xFFFFFFFFull)
            return 4;
        return 8;
    }

    // Output goes straight into the result; `reserve` makes room for one object, the writes after
    // it do not check.
    void reserve(size_t bytes)
    {
        m_prefaulter.progress(m_size);
        if (m_size + bytes <= m_capacity)
            return;
        while (m_size + bytes > m_capacity)
            m_capacity *= 2;
        // A large output goes at once to the size the document will likely take, at least one that
        // the allocator maps on its own (so that a later growth may remap its pages instead of
        // copying them); pages never written cost nothing. The containers and the offset table
        // follow the scalars in proportion to the references and objects so far.
        const size_t needed = m_capacity;
        if (m_capacity >= OutputPrefaulter::worthwhileCapacity)
            m_capacity = std::max(m_progress.capacityFor(m_size, 4 * m_refs.size() + 8 * m_offsets.size(), m_capacity),
                mappedCapacity);
        m_prefaulter.stop();
        m_capacity = WriteProgress::resize(m_out, m_capacity, needed);
        m_data = m_out->data();
        // Large outputs only: a thread costs more than the faults of a few megabytes.
        if (m_capacity >= OutputPrefaulter::worthwhileCapacity)
            m_prefaulter.start(m_data, m_size + bytes, m_capacity);
    }
    /// Above the allocator's largest threshold for mapping a block by itself.
    static constexpr size_t mappedCapacity = size_t(64) << 20;
    void put(unsigned char byte) { m_data[m_size++] = char(byte); }
    void putBigEndian(std::uint64_t value, unsigned width)
    {
        for (unsigned i = width; i-- > 0;)
            m_data[m_size++] = char((value >> (8 * i)) & 0xFF);
    }
    void putMarker(unsigned high, std::uint64_t count)
    {
        if (count < 15) {
            put(std::uint8_t(high << 4 | count));
            return;
        }
        put(std::uint8_t(high << 4 | 0x0F));
        const unsigned width = widthFor(count);
        put(std::uint8_t(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)));
        putBigEndian(count, width);
    }

    struct TextScan
    {
        size_t length; // up to the first U+0000 where asked for, else the whole text
        char16_t seen; // every code unit of that length or'ed together
    };

    /// In blocks whose loops the compiler vectorises; a block with a U+0000 is looked at unit by unit.
    static TextScan scanText(const char16_t *units, size_t count, bool endAtNUL = false)
    {
        constexpr size_t block = 32;
        char16_t seen = 0;
        size_t start = 0;
        for (; start + block <= count; start += block) {
            char16_t blockSeen = 0;
            char16_t lowest = 0xFFFF;
            for (size_t i = 0; i < block; ++i) {
                blockSeen |= units[start + i];
                lowest = std::min(lowest, units[start + i]);
            }
            if (endAtNUL && lowest == 0)
                break;
            seen |= blockSeen;
        }
        for (size_t i = start; i < count; ++i) {
            if (endAtNUL && units[i] == 0)
                return {i, seen};
            seen |= units[i];
        }
        return {count, seen};
    }

    void putText(QStringView text, char16_t seen)
    {
        const char16_t *units = text.utf16();
        const size_t count = size_t(text.size());
        reserve(10 + 2 * count);
        // Sixteen units at a time: the compiler leaves these loops a byte at a time (the output
        // may alias the text), and long texts are most of what some documents hold.
        if (seen < 0x80) {
            putMarker(0x5, count);
            char *out = m_data + m_size;
            size_t i = 0;
#if defined(__SSE2__)
            for (; i + 16 <= count; i += 16) {
                const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
                const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i + 8));
                // ASCII units: the saturating pack keeps each one exactly.
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(low, high));
            }
#endif
            for (; i < count; ++i)
                out[i] = char(units[i]);
            m_size += count;
        } else {
            putMarker(0x6, count);
            char *out = m_data + m_size;
            size_t i = 0;
#if defined(__SSE2__)
            for (; i + 8 <= count; i += 8) {
                const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * i),
                    _mm_or_si128(_mm_slli_epi16(text, 8), _mm_srli_epi16(text, 8)));
            }
#endif
            for (; i < count; ++i) {
                out[2 * i] = char(units[i] >> 8);
                out[2 * i + 1] = char(units[i] & 0xFF);
            }
            m_size += 2 * count;
        }
    }

    void writeScalar(Kind kind, const void *source)
    {
        reserve(32);
        switch (kind) {
        case Kind::Boolean:
            put(static_cast<const TCValue *>(source)->boolValue() ? 0x09 : 0x08);
            break;
        case Kind::Integer: {
            const TCValue &value = *static_cast<const TCValue *>(source);
            if (value.isUnsignedInteger()) {
                put(0x14);
                putBigEndian(0, 8);
                putBigEndian(value.unsignedIntegerValue(), 8);
            } else {
                const std::int64_t v = value.integerValue();
                const unsigned width = v < 0 ? 8 : widthFor(std::uint64_t(v));
                put(std::uint8_t(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)));
                putBigEndian(std::uint64_t(v), width);
            }
            break;
        }
        case Kind::Real:
            put(0x23);
            putBigEndian(realKey(static_cast<const TCValue *>(source)->realValue()), 8);
            break;
        case Kind::Date:
            put(0x33);
            putBigEndian(realKey(static_cast<const TCValue *>(source)->date().secondsSinceReferenceDate), 8);
            break;
        case Kind::Data: {
            const QByteArray data = static_cast<const TCValue *>(source)->data();
            reserve(10 + size_t(data.size()));
            putMarker(0x4, std::uint64_t(data.size()));
            std::memcpy(m_data + m_size, data.constData(), size_t(data.size()));
            m_size += size_t(data.size());
            break;
        }
        default:
            break;
        }
    }

    void writeContainers()
    {
        const std::uint64_t count = m_offsets.size();
        const unsigned refSize = widthFor(count - 1);
        for (const Container &container : m_containers) {
            m_offsets[container.object] = m_size;
            const std::uint32_t entries = m_refs[container.firstChild];
            const size_t refs = container.isDictionary ? 2 * size_t(entries) : entries;
            reserve(10 + refs * refSize);
            putMarker(container.isDictionary ? 0xD : 0xA, entries);
            const std::uint32_t *ref = m_refs.data() + container.firstChild + 1;
            switch (refSize) {
            case 1:
                for (size_t i = 0; i < refs; ++i)
                    m_data[m_size++] = char(ref[i]);
                break;
            case 2:
                for (size_t i = 0; i < refs; ++i)
                    putBigEndian(ref[i], 2);
                break;
            default:
                for (size_t i = 0; i < refs; ++i)
                    putBigEndian(ref[i], 4);
                break;
            }
        }
        const std::uint64_t tableOffset = m_size;
        const unsigned offsetSize = widthFor(tableOffset);
        reserve(size_t(count) * offsetSize + 32);
        for (const std::uint64_t offset : m_offsets)
            putBigEndian(offset, offsetSize);
        for (int i = 0; i < 6; ++i)
            put(0);
        put(std::uint8_t(offsetSize));
        put(std::uint8_t(refSize));
        putBigEndian(count, 8);
        putBigEndian(0, 8); // the root is object 0
        putBigEndian(tableOffset, 8);
        m_prefaulter.stop();
        m_out->resize(qsizetype(m_size));
    }

    struct KeyCacheEntry
    {
        const void *box = nullptr;
        std::uint64_t object = 0;
    };
    static constexpr std::int64_t smallIntegerMinimum = -256;
    std::array<KeyCacheEntry, 256> m_keyCache{};
    std::vector<std::uint64_t> m_smallIntegers
        = std::vector<std::uint64_t>(1280, std::numeric_limits<std::uint64_t>::max());
    std::uint64_t m_booleans[2]
        = {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()};
    std::vector<std::uint64_t> m_offsets;
    std::vector<Container> m_containers;
    std::vector<std::uint32_t> m_refs;
    BitsTable m_bits;
    DedupTable m_dedup;
    QByteArray *m_out = nullptr;
    char *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    QStringList m_path;
    QString m_errorText;
    bool m_textsEndAtNUL = false;
    WriteProgress m_progress;
    OutputPrefaulter m_prefaulter; // last: stopped before the buffer's owner goes
};

} // namespace

bool writeBinaryPropertyList(const TCValue &value, QByteArray *out, TesselError *error, bool textsEndAtNUL)
{
    Writer writer;
    return writer.write(value, out, error, textsEndAtNUL);
}

} // namespace TCPropertyListInternal
