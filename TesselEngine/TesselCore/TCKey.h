#pragma once

#include <QtCore/QAnyStringView>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace TCDetail {
/// The shared text of a key. Interned boxes are immortal and never reference-counted.
struct KeyBox
{
    std::atomic<int> ref{1};
    bool immortal = false;
    size_t hash = 0;
    QString text;
};
struct KeyAccess;
void destroyKeyBox(KeyBox *box) noexcept;
const QString &emptyKeyText() noexcept;
/// The hash of the empty text (TCKey::hashOf of "").
inline constexpr size_t emptyKeyHash = [] {
    std::uint64_t h = 0xcbf29ce484222325ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return size_t(h);
}();
} // namespace TCDetail

/// A dictionary key: one pointer to a shared, immutable text with its hash computed once.
///
/// Keys are implicitly shared: copies share one text. The common keys of the object model ("id",
/// "type", "name", "start", "duration", "volume", "subObjects", ...) are interned: every TCKey made
/// from such a text points at one process-wide text that is never freed, so these keys cost no
/// allocation and no reference counting. The intern table is built once and then only read, and
/// `intern` adds to it under a lock, so keys can be made on any thread.
class TCKey
{
public:
    /// The empty key.
    TCKey() noexcept
        : m_box(nullptr)
    { }
    TCKey(const QString &text);
    TCKey(QString &&text);
    TCKey(QStringView text);
    TCKey(QLatin1StringView text);
    /// UTF-8 text.
    TCKey(const char *text);
    TCKey(const char16_t *text);
    TCKey(const TCKey &other) noexcept
        : m_box(other.m_box)
    {
        retain(m_box);
    }
    TCKey(TCKey &&other) noexcept
        : m_box(other.m_box)
    {
        other.m_box = nullptr;
    }
    TCKey &operator=(const TCKey &other) noexcept
    {
        if (m_box != other.m_box) {
            retain(other.m_box);
            release(m_box);
            m_box = other.m_box;
        }
        return *this;
    }
    TCKey &operator=(TCKey &&other) noexcept
    {
        if (this != &other) {
            release(m_box);
            m_box = other.m_box;
            other.m_box = nullptr;
        }
        return *this;
    }
    ~TCKey() { release(m_box); }

    /// Makes `text` a permanent interned key and answers it. Meant for a bounded set of key names
    /// (keys the code spells out), never for keys read from outside data.
    static TCKey intern(QAnyStringView text);
    /// The interned key for `text`, if there is one.
    static std::optional<TCKey> findInterned(QAnyStringView text);

    const QString &string() const noexcept { return m_box ? m_box->text : TCDetail::emptyKeyText(); }
    QStringView view() const noexcept { return QStringView(string()); }
    qsizetype size() const noexcept { return string().size(); }
    bool isEmpty() const noexcept { return string().isEmpty(); }
    bool isInterned() const noexcept { return !m_box || m_box->immortal; }
    /// The key's hash; equal to TCKey::hashOf(view()).
    size_t hash() const noexcept { return m_box ? m_box->hash : TCDetail::emptyKeyHash; }
    /// The hash that keys of the same text carry, whatever the encoding of the view.
    static size_t hashOf(QAnyStringView text) noexcept;

    /// Same text. Fast when both keys share their text (interned, or read from one file).
    friend bool operator==(const TCKey &a, const TCKey &b) noexcept
    {
        if (a.m_box == b.m_box)
            return true;
        return a.hash() == b.hash() && a.string() == b.string();
    }
    /// Whether the key's text equals `text`, whatever the encoding of the view.
    bool matches(QAnyStringView text) const noexcept { return QAnyStringView::equal(view(), text); }

    /// Whether both keys share one text (pointer equality).
    bool sharesTextWith(const TCKey &other) const noexcept { return m_box == other.m_box; }

private:
    explicit TCKey(TCDetail::KeyBox *box) noexcept
        : m_box(box)
    { }
    static void retain(TCDetail::KeyBox *box) noexcept
    {
        if (box && !box->immortal)
            box->ref.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(TCDetail::KeyBox *box) noexcept
    {
        if (box && !box->immortal && box->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
            TCDetail::destroyKeyBox(box);
    }
    friend struct TCDetail::KeyAccess;
    TCDetail::KeyBox *m_box;
};

inline size_t qHash(const TCKey &key, size_t seed = 0) noexcept
{
    return key.hash() ^ seed;
}

template <> struct std::hash<TCKey>
{
    size_t operator()(const TCKey &key) const noexcept { return key.hash(); }
};
