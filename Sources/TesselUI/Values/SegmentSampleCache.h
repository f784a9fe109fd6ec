#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

/// The sampled segments of an automation curve, keyed by everything that shapes a segment and its
/// sample count. Bounded: a long point drag makes new keys at every step, so the least recently
/// used entries go once the capacity is reached.
///
/// A warm-up fills thousands of entries at once, so each is one allocation: the recency links,
/// the index's chain link, the key and the samples after them. The index is a power-of-two array
/// of chains, reserved up front by a warm-up and otherwise doubled as entries come.
class SegmentSampleCache
{
public:
    struct Key
    {
        QString valueKey;
        double aStart = 0;
        double aValue = 0;
        std::optional<QString> aShape;
        std::optional<double> aExp;
        double bStart = 0;
        double bValue = 0;
        std::optional<qint64> aTurns;
        int sampleCount = 0;

        friend bool operator==(const Key &, const Key &) = default;
    };
    using Sample = std::pair<double, double>;
    /// Valid until the next lookup of another key.
    using Samples = std::span<const Sample>;

    SegmentSampleCache() { rehashFor(0); }
    SegmentSampleCache(const SegmentSampleCache &) = delete;
    SegmentSampleCache &operator=(const SegmentSampleCache &) = delete;
    ~SegmentSampleCache() { clear(); }

    /// The entries kept: four per segment of the current curve plus some slack for scrolling.
    static std::size_t capacityFor(std::size_t segments) { return 4 * segments + 64; }
    /// A key's samples: one more than its sample count (the intervals' ends).
    static std::size_t samplesFor(const Key &key) { return std::size_t(std::max(key.sampleCount, 0)) + 1; }

    void setCapacity(std::size_t capacity)
    {
        m_capacity = capacity;
        trim();
    }
    /// Sizes the index for `entries` (no more than the capacity) at once, as a warm-up knows how many
    /// it adds; otherwise the index doubles as entries come.
    void reserve(std::size_t entries) { rehashFor(std::min(entries, std::max<std::size_t>(m_capacity, 1))); }
    std::size_t capacity() const { return m_capacity; }
    std::size_t size() const { return m_size; }
    bool contains(const Key &key) const { return find(key, hashOf(key)) != nullptr; }

    /// The cached samples, or those `fill(Sample *)` writes (`samplesFor(key)` of them), stored as
    /// the newest entry.
    template <typename Fill> Samples samples(Key key, Fill &&fill)
    {
        const std::size_t hash = hashOf(key);
        if (Entry *found = find(key, hash)) {
            makeNewest(found);
            return {found->samples(), found->count};
        }
        const std::size_t count = samplesFor(key);
        void *memory = ::operator new(sizeof(Entry) + count * sizeof(Sample));
        Entry *e = new (memory) Entry{hash, std::move(key), count};
        try {
            fill(e->samples());
        } catch (...) {
            destroy(e);
            throw;
        }
        if (2 * (m_size + 1) > m_buckets.size())
            rehashFor(m_size + 1);
        link(e);
        pushNewest(e);
        ++m_size;
        trim();
        return {e->samples(), e->count};
    }

private:
    struct Entry
    {
        std::size_t hash = 0;
        Key key;
        std::size_t count = 0;
        Entry *newer = nullptr;
        Entry *older = nullptr;
        Entry *nextInBucket = nullptr;

        // The samples follow the entry in the same allocation (Sample's alignment is the entry's).
        Sample *samples() { return reinterpret_cast<Sample *>(this + 1); }
    };
    static_assert(sizeof(Entry) % alignof(Sample) == 0 && alignof(Entry) >= alignof(Sample));

    static std::size_t hashOf(const Key &k)
    {
        std::size_t h = qHash(k.valueKey);
        const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(qHash(k.aStart));
        mix(qHash(k.aValue));
        mix(k.aShape ? qHash(*k.aShape) + 1 : 0);
        mix(k.aExp ? qHash(*k.aExp) + 1 : 0);
        mix(qHash(k.bStart));
        mix(qHash(k.bValue));
        mix(k.aTurns ? qHash(*k.aTurns) + 1 : 0);
        mix(std::size_t(k.sampleCount));
        return h;
    }
    /// At most one entry per two chains on average: a new key's lookup then seldom reads another
    /// entry (most of a warm-up's lookups miss).
    void rehashFor(std::size_t entries)
    {
        std::size_t buckets = 16;
        while (buckets < 2 * entries)
            buckets *= 2;
        if (buckets <= m_buckets.size())
            return;
        m_buckets.assign(buckets, nullptr);
        for (Entry *e = m_newest; e; e = e->older)
            link(e);
    }
    Entry *&bucket(std::size_t hash) { return m_buckets[hash & (m_buckets.size() - 1)]; }
    Entry *find(const Key &key, std::size_t hash) const
    {
        for (Entry *e = m_buckets[hash & (m_buckets.size() - 1)]; e; e = e->nextInBucket)
            if (e->hash == hash && e->key == key)
                return e;
        return nullptr;
    }
    void link(Entry *e)
    {
        Entry *&head = bucket(e->hash);
        e->nextInBucket = head;
        head = e;
    }
    void unlink(Entry *e)
    {
        for (Entry **at = &bucket(e->hash); *at; at = &(*at)->nextInBucket)
            if (*at == e) {
                *at = e->nextInBucket;
                return;
            }
    }
    void pushNewest(Entry *e)
    {
        e->newer = nullptr;
        e->older = m_newest;
        if (m_newest)
            m_newest->newer = e;
        m_newest = e;
        if (!m_oldest)
            m_oldest = e;
    }
    void detach(Entry *e)
    {
        (e->newer ? e->newer->older : m_newest) = e->older;
        (e->older ? e->older->newer : m_oldest) = e->newer;
    }
    void makeNewest(Entry *e)
    {
        if (e == m_newest)
            return;
        detach(e);
        pushNewest(e);
    }
    static void destroy(Entry *e)
    {
        e->~Entry();
        ::operator delete(static_cast<void *>(e));
    }
    void trim()
    {
        // The newest entry always stays, so samples just handed out remain valid.
        while (m_size > std::max<std::size_t>(m_capacity, 1)) {
            Entry *e = m_oldest;
            detach(e);
            unlink(e);
            destroy(e);
            --m_size;
        }
    }
    void clear()
    {
        for (Entry *e = m_newest; e;) {
            Entry *older = e->older;
            destroy(e);
            e = older;
        }
        m_newest = m_oldest = nullptr;
        m_size = 0;
    }

    std::vector<Entry *> m_buckets;
    Entry *m_newest = nullptr;
    Entry *m_oldest = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 64;
};
