/*
 * Makes the text boxes that keys point at, and keeps the process-wide table of interned ones. A
 * constructor hashes its text, probes the table and allocates a counted box of its own only on a
 * miss; empty text needs no box and becomes a null pointer. Interning adds a permanent box under
 * the registry's lock, moving to a larger table first when the current one is half full. Lookups
 * depend on equal text hashing equally in every encoding, so all hashing goes through the same two
 * steps, a loop over UTF-16 code units and a final mix.
 */
#include "TCKey.h"

#include "TCValueStorage.h"

#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

using TCDetail::KeyBox;

namespace {

// Keys of the object model that nearly every document dictionary carries.
const char16_t *const builtInKeys[] = {
    u"id",
    u"type",
    u"name",
    u"date",
    u"start",
    u"duration",
    u"volume",
    u"compatible",
    u"subObjects",
    u"offsetKeys",
    u"frequency",
    u"pitch",
    u"pitchF",
    u"cent",
    u"frequencyB",
    u"glissDir",
    u"pitchRange",
    u"pitchSlope",
    u"opacity",
    u"autoExp",
    u"panExp",
    u"locked",
    u"lockedKeys",
    u"resizingX",
    u"dictionary",
    u"object",
    u"isFolded",
    u"superObject",
    u"key",
    u"sourceID",
    u"sourceKey",
    u"_sourceID",
    u"pan",
    u"velocity",
    u"channel",
    u"csoundInstrument",
    u"value",
    u"values",
    u"points",
    u"times",
    u"offsets",
    u"version",
    u"objects",
    u"color",
    u"text",
    u"path",
    u"url",
    u"fileName",
    u"bookmark",
    u"enabled",
    u"muted",
    u"solo",
    u"height",
    u"width",
    u"index",
    u"kind",
    u"identifier",
    u"parameters",
    u"parameter",
    u"function",
    u"recipe",
    u"strip",
    u"strips",
    u"layers",
    u"sampleRate",
    u"channels",
    u"frames",
    u"title",
    u"comment",
    u"tempo",
    u"end",
    u"length",
};

/// Readers probe without a lock. Writers (under the registry's lock) fill empty slots with a release
/// store, which disturbs no probe sequence; a table past half full is replaced by a larger copy,
/// and the old one stays alive (retired) since readers may still be probing it.
struct InternTable
{
    // One less than the slot count, which is a power of two, so that masking a hash gives a slot.
    std::uint32_t mask = 0;
    std::uint32_t count = 0;
    std::unique_ptr<std::atomic<KeyBox *>[]> table;

    KeyBox *find(QAnyStringView text, size_t hash) const noexcept
    {
        // The loop has no bound of its own: it ends because at least half the slots stay empty.
        for (std::uint32_t i = std::uint32_t(hash) & mask;; i = (i + 1) & mask) {
            // Pairs with the release store in `insert`, so a box seen here has its hash and text
            // filled in.
            KeyBox *box = table[i].load(std::memory_order_acquire);
            if (!box)
                return nullptr;
            if (box->hash == hash && QAnyStringView::equal(QStringView(box->text), text))
                return box;
        }
    }

    // Keeps the table at most half full: with 16 slots an eighth key fits (8 * 2 <= 16), a ninth
    // does not.
    bool hasRoomForOneMore() const noexcept { return (count + 1) * 2 <= mask + 1; }

    // The caller has made sure that the text is absent and that there is room, and either holds
    // the write lock or has not published the table yet.
    void insert(KeyBox *box) noexcept
    {
        std::uint32_t i = std::uint32_t(box->hash) & mask;
        while (table[i].load(std::memory_order_relaxed))
            i = (i + 1) & mask;
        table[i].store(box, std::memory_order_release);
        ++count;
    }

    // Room for `entries` keys at half load: 72 built-in keys, passed doubled as 144, need 288
    // slots and get 512, which take 256 keys before the table grows.
    static std::unique_ptr<InternTable> withCapacity(std::uint32_t entries)
    {
        auto table = std::make_unique<InternTable>();
        std::uint32_t size = 16;
        while (size < entries * 2)
            size *= 2;
        table->mask = size - 1;
        table->table = std::make_unique<std::atomic<KeyBox *>[]>(size);
        for (std::uint32_t i = 0; i < size; ++i)
            table->table[i].store(nullptr, std::memory_order_relaxed);
        return table;
    }
};

// The box must be complete before it is inserted, since readers may find it at once.
KeyBox *makeImmortalBox(QString text)
{
    auto *box = new KeyBox;
    box->immortal = true;
    box->text = std::move(text);
    box->hash = TCKey::hashOf(box->text);
    return box;
}

struct InternRegistry
{
    std::atomic<InternTable *> current{nullptr};
    std::mutex writeLock;
    std::vector<std::unique_ptr<InternTable>> tables; // the current one last

    InternRegistry()
    {
        tables.push_back(InternTable::withCapacity(std::uint32_t(std::size(builtInKeys)) * 2));
        for (const char16_t *key : builtInKeys)
            tables.back()->insert(makeImmortalBox(QString::fromUtf16(key)));
        current.store(tables.back().get(), std::memory_order_release);
    }
};

InternRegistry &registry()
{
    static InternRegistry *instance = new InternRegistry; // never destroyed: keys outlive statics
    return *instance;
}

KeyBox *findInternedBox(QAnyStringView text, size_t hash) noexcept
{
    return registry().current.load(std::memory_order_acquire)->find(text, hash);
}

// Answers a box whose single reference the new key takes over, or an immortal one that needs no
// counting. Uninterned keys of equal text made separately get separate boxes and compare by hash
// and text.
KeyBox *boxFor(QString &&text)
{
    if (text.isEmpty())
        return nullptr;
    const size_t hash = TCKey::hashOf(text);
    if (KeyBox *box = findInternedBox(text, hash))
        return box;
    auto *box = new KeyBox;
    box->hash = hash;
    box->text = std::move(text);
    return box;
}

// A hit converts and allocates nothing; only a miss makes a QString.
KeyBox *boxFor(QAnyStringView text)
{
    if (text.isEmpty())
        return nullptr;
    const size_t hash = TCKey::hashOf(text);
    if (KeyBox *box = findInternedBox(text, hash))
        return box;
    auto *box = new KeyBox;
    box->hash = hash;
    box->text = text.toString();
    return box;
}

constexpr std::uint64_t fnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnvPrime = 0x100000001b3ull;

// Folds the high bits into the low ones, which alone choose the slot. `emptyKeyHash` in the header
// repeats these steps on the offset, so both must change together.
inline size_t finish(std::uint64_t h) noexcept
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return size_t(h);
}

} // namespace

size_t TCDetail::hashUtf16(QStringView text) noexcept
{
    std::uint64_t h = fnvOffset;
    const char16_t *units = text.utf16();
    for (qsizetype i = 0, size = text.size(); i < size; ++i)
        h = (h ^ units[i]) * fnvPrime;
    return finish(h);
}

size_t TCKey::hashOf(QAnyStringView text) noexcept
{
    return text.visit([](auto view) -> size_t {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QStringView>) {
            return TCDetail::hashUtf16(view);
        } else {
            // Latin-1 bytes are code units; UTF-8 hashes the same while it is ASCII and is decoded
            // otherwise.
            const auto *bytes = reinterpret_cast<const unsigned char *>(view.data());
            std::uint64_t h = fnvOffset;
            for (qsizetype i = 0; i < view.size(); ++i) {
                if constexpr (!std::is_same_v<View, QLatin1StringView>) {
                    // "é" is the unit E9 in UTF-16 and Latin-1 but the bytes C3 A9 in UTF-8, so
                    // the partial hash is dropped and the whole text is hashed again decoded.
                    if (bytes[i] >= 0x80) {
                        const QString decoded = view.toString();
                        return TCDetail::hashUtf16(decoded);
                    }
                }
                h = (h ^ bytes[i]) * fnvPrime;
            }
            return finish(h);
        }
    });
}

TCKey::TCKey(const QString &text)
    : m_box(boxFor(QAnyStringView(text)))
{ }

TCKey::TCKey(QString &&text)
    : m_box(boxFor(std::move(text)))
{ }

TCKey::TCKey(QStringView text)
    : m_box(boxFor(QAnyStringView(text)))
{ }

TCKey::TCKey(QLatin1StringView text)
    : m_box(boxFor(QAnyStringView(text)))
{ }

TCKey::TCKey(const char *text)
    : m_box(boxFor(QAnyStringView(text)))
{ }

TCKey::TCKey(const char16_t *text)
    : m_box(boxFor(QAnyStringView(QStringView(text))))
{ }

void TCDetail::destroyKeyBox(KeyBox *box) noexcept
{
    delete box;
}

const QString &TCDetail::emptyKeyText() noexcept
{
    static const QString empty;
    return empty;
}

TCKey TCKey::intern(QAnyStringView text)
{
    if (text.isEmpty())
        return TCKey();
    const size_t hash = hashOf(text);
    InternRegistry &reg = registry();
    if (KeyBox *box = findInternedBox(text, hash))
        return TCKey(box);
    std::lock_guard lock(reg.writeLock);
    InternTable *table = reg.current.load(std::memory_order_acquire);
    // Another thread may have added the text, or replaced the table, between the probe without the
    // lock and taking it.
    if (KeyBox *box = table->find(text, hash))
        return TCKey(box);
    if (!table->hasRoomForOneMore()) {
        // The copy is filled before it is published, and both tables point at the same boxes. A
        // reader still probing the old one can at worst miss a newer key and make an ordinary box,
        // which still compares equal.
        std::unique_ptr<InternTable> grown = InternTable::withCapacity(table->count * 2);
        for (std::uint32_t i = 0; i <= table->mask; ++i) {
            if (KeyBox *box = table->table[i].load(std::memory_order_relaxed))
                grown->insert(box);
        }
        table = grown.get();
        reg.tables.push_back(std::move(grown));
        reg.current.store(table, std::memory_order_release);
    }
    KeyBox *box = makeImmortalBox(text.toString());
    table->insert(box);
    return TCKey(box);
}

// Adds nothing to the table. Empty text answers the empty key, which counts as interned, so
// `nullopt` means only that the text is not in the table.
std::optional<TCKey> TCKey::findInterned(QAnyStringView text)
{
    if (text.isEmpty())
        return TCKey();
    if (KeyBox *box = findInternedBox(text, hashOf(text)))
        return TCKey(box);
    return std::nullopt;
}
