#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

/// The sampled segments of an automation curve, keyed by everything that shapes a segment and its
/// sample count. Bounded: a long point drag makes new keys at every step, so the least recently
/// used entries go once the capacity is reached.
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
    using Samples = std::vector<Sample>;

    /// The entries kept: four per segment of the current curve plus some slack for scrolling.
    static std::size_t capacityFor(std::size_t segments) { return 4 * segments + 64; }

    void setCapacity(std::size_t capacity)
    {
        m_capacity = capacity;
        m_index.reserve(capacity + 1);
        trim();
    }
    std::size_t capacity() const { return m_capacity; }
    std::size_t size() const { return m_index.size(); }
    bool contains(const Key &key) const { return m_index.count(key) > 0; }

    /// The cached samples, or those `compute` makes, stored as the newest entry. One lookup, and
    /// the key is stored once: the recency list points at the index's copy.
    template <typename Compute> const Samples &samples(Key key, Compute &&compute)
    {
        const auto [found, inserted] = m_index.try_emplace(std::move(key));
        if (!inserted) {
            m_order.splice(m_order.begin(), m_order, found->second);
            return found->second->samples;
        }
        try {
            m_order.push_front({&found->first, compute()});
        } catch (...) {
            m_index.erase(found);
            throw;
        }
        found->second = m_order.begin();
        trim();
        return m_order.front().samples;
    }

private:
    struct KeyHash
    {
        std::size_t operator()(const Key &k) const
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
    };
    void trim()
    {
        // The newest entry always stays, so a reference just handed out remains valid.
        while (m_index.size() > std::max<std::size_t>(m_capacity, 1)) {
            m_index.erase(m_index.find(*m_order.back().key)); // by position: the key is the node's own
            m_order.pop_back();
        }
    }

    struct Entry
    {
        const Key *key = nullptr; // the index's own, stable while the entry lives
        Samples samples;
    };
    std::list<Entry> m_order;
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> m_index;
    std::size_t m_capacity = 64;
};
