#pragma once

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <compare>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>

struct TesselNode;

/// The children of a pool node, in runs of `chunkSize` held in implicitly shared chunks: a copy
/// shares every chunk, and changing one child copies its chunk alone (with the list of chunks), so
/// the edit of one child of a large sequence costs one chunk to make and, later, to free. Two lists
/// of a size have their chunks in the same places: a chunk both still share holds the same nodes.
class TesselNodeList
{
public:
    static constexpr qsizetype chunkSize = 64;
    using Chunk = QList<TesselNode>;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TesselNode;
        using difference_type = qsizetype;
        using pointer = const TesselNode *;
        using reference = const TesselNode &;

        const_iterator() = default;
        const_iterator(const TesselNodeList *list, qsizetype at)
            : m_list(list)
            , m_at(at)
        { }
        reference operator*() const;
        pointer operator->() const;
        reference operator[](difference_type offset) const { return *(*this + offset); }
        const_iterator &operator++() { return ++m_at, *this; }
        const_iterator operator++(int) { return {m_list, m_at++}; }
        const_iterator &operator--() { return --m_at, *this; }
        const_iterator operator--(int) { return {m_list, m_at--}; }
        const_iterator &operator+=(difference_type offset) { return m_at += offset, *this; }
        const_iterator &operator-=(difference_type offset) { return m_at -= offset, *this; }
        friend const_iterator operator+(const_iterator it, difference_type offset) { return it += offset; }
        friend const_iterator operator+(difference_type offset, const_iterator it) { return it += offset; }
        friend const_iterator operator-(const_iterator it, difference_type offset) { return it -= offset; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.m_at - b.m_at; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_at == b.m_at; }
        friend std::strong_ordering operator<=>(const const_iterator &a, const const_iterator &b)
        {
            return a.m_at <=> b.m_at;
        }

    private:
        const TesselNodeList *m_list = nullptr;
        qsizetype m_at = 0;
    };
    using iterator = const_iterator;

    TesselNodeList() = default;
    TesselNodeList(std::initializer_list<TesselNode> nodes);
    /// A list built as a QList is split into chunks (implicit, as the builders hand one on).
    TesselNodeList(const QList<TesselNode> &nodes);

    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const TesselNode &at(qsizetype i) const;
    const TesselNode &operator[](qsizetype i) const { return at(i); }
    /// The child to change in place: its chunk is copied first while another list shares it.
    TesselNode &operator[](qsizetype i);
    const TesselNode &constFirst() const { return at(0); }
    const TesselNode &constLast() const { return at(m_size - 1); }
    void append(TesselNode node);
    void reserve(qsizetype size) { m_chunks.reserve((size + chunkSize - 1) / chunkSize); }
    void swapItemsAt(qsizetype a, qsizetype b);

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    /// Whether both hold the very same chunks (two empty lists do).
    bool isSharedWith(const TesselNodeList &other) const
    {
        return m_size == other.m_size && m_chunks.isSharedWith(other.m_chunks);
    }
    qsizetype chunkCount() const { return m_chunks.size(); }
    const Chunk &chunk(qsizetype c) const { return m_chunks.at(c); }
    /// Whether chunk `c` is shared with the other list's chunk `c`: then it holds the same nodes.
    bool sharesChunkWith(const TesselNodeList &other, qsizetype c) const
    {
        return m_chunks.at(c).isSharedWith(other.m_chunks.at(c));
    }
    QList<TesselNode> toList() const;

private:
    QList<Chunk> m_chunks;
    qsizetype m_size = 0;
};

/// The value snapshot of one pool row. Immutable once made; children are an implicitly shared list,
/// so a reused node is handed on without copying what lies below it. The application builds them
/// from its objects (`TesselNodeBuilder`); the views only read them.
struct TesselNode
{
    QString id;
    QString name;
    QString type; ///< the object kind's class name
    double start = 0;
    double duration = 0;
    TesselNodeList children;
    std::optional<QString> audioFile;
    std::optional<QString> videoFile;
    std::optional<QString> filePath;
    bool isLocked = false;
    bool isEffectivelyLocked = false;
    QStringList lockedParameters;
    bool isMuted = false;
    bool isMissingLinkedFile = false;

    TesselNode() = default;
    /// `isMissingLinkedFile` follows from `filePath`.
    TesselNode(QString id, QString name, QString type, double start, double duration, TesselNodeList children,
        std::optional<QString> audioFile, std::optional<QString> videoFile, std::optional<QString> filePath,
        bool isLocked, bool isEffectivelyLocked, QStringList lockedParameters, bool isMuted)
        : id(std::move(id))
        , name(std::move(name))
        , type(std::move(type))
        , start(start)
        , duration(duration)
        , children(std::move(children))
        , audioFile(std::move(audioFile))
        , videoFile(std::move(videoFile))
        , filePath(std::move(filePath))
        , isLocked(isLocked)
        , isEffectivelyLocked(isEffectivelyLocked)
        , lockedParameters(std::move(lockedParameters))
        , isMuted(isMuted)
        , isMissingLinkedFile(linkedFileIsMissing(this->filePath))
    { }

    /// Whether a linked file is missing at `path` (an absent or empty path never is).
    static bool linkedFileIsMissing(const std::optional<QString> &path)
    {
        if (!path || path->isEmpty())
            return false;
        return !QFileInfo::exists(*path);
    }

    TesselNode withLockState(bool effectivelyLocked, const QStringList &lockedParameters) const
    {
        if (isEffectivelyLocked == effectivelyLocked && this->lockedParameters == lockedParameters)
            return *this;
        TesselNode node = *this;
        node.isEffectivelyLocked = effectivelyLocked;
        node.lockedParameters = lockedParameters;
        node.isMissingLinkedFile = linkedFileIsMissing(filePath);
        return node;
    }

    /// The node with its missing-file flag brought up to date; unchanged without a path.
    TesselNode withMissingFileRechecked() const
    {
        if (!filePath)
            return *this;
        const bool missing = linkedFileIsMissing(filePath);
        if (missing == isMissingLinkedFile)
            return *this;
        TesselNode node = *this;
        node.isMissingLinkedFile = missing;
        return node;
    }

    qsizetype childCount() const { return children.size(); }
    bool isLeaf() const { return children.isEmpty(); }
    double end() const { return start + duration; }
    std::optional<TesselNodeList> childrenOrNil() const
    {
        if (children.isEmpty())
            return std::nullopt;
        return children;
    }
    /// The node, then its descendants, depth first in pre-order.
    QList<TesselNode> flattened() const
    {
        QList<TesselNode> all;
        appendFlattened(all);
        return all;
    }
    void appendFlattened(QList<TesselNode> &into) const
    {
        into.append(*this);
        for (const TesselNode &child : children)
            child.appendFlattened(into);
    }

    /// Children compare by id only, and the mute state takes no part: a row is compared as itself.
    friend bool operator==(const TesselNode &a, const TesselNode &b)
    {
        // The numbers and flags first: an edited event's node most often differs in its times alone.
        if (a.start != b.start || a.duration != b.duration || a.isLocked != b.isLocked
            || a.isEffectivelyLocked != b.isEffectivelyLocked || a.isMissingLinkedFile != b.isMissingLinkedFile
            || a.children.size() != b.children.size() || a.id != b.id || a.name != b.name || a.type != b.type
            || a.audioFile != b.audioFile || a.videoFile != b.videoFile || a.filePath != b.filePath
            || a.lockedParameters != b.lockedParameters)
            return false;
        for (qsizetype c = 0; c < a.children.chunkCount(); ++c) {
            if (a.children.sharesChunkWith(b.children, c))
                continue;
            const TesselNodeList::Chunk &x = a.children.chunk(c);
            const TesselNodeList::Chunk &y = b.children.chunk(c);
            for (qsizetype i = 0; i < x.size(); ++i)
                if (x.at(i).id != y.at(i).id)
                    return false;
        }
        return true;
    }
};

inline TesselNodeList::TesselNodeList(std::initializer_list<TesselNode> nodes)
{
    reserve(qsizetype(nodes.size()));
    for (const TesselNode &node : nodes)
        append(node);
}

inline TesselNodeList::TesselNodeList(const QList<TesselNode> &nodes)
{
    reserve(nodes.size());
    for (qsizetype at = 0; at < nodes.size(); at += chunkSize)
        m_chunks.append(nodes.mid(at, chunkSize));
    m_size = nodes.size();
}

inline const TesselNode &TesselNodeList::at(qsizetype i) const
{
    return m_chunks.at(i / chunkSize).at(i % chunkSize);
}

inline TesselNode &TesselNodeList::operator[](qsizetype i)
{
    return m_chunks[i / chunkSize][i % chunkSize];
}

inline void TesselNodeList::append(TesselNode node)
{
    if (m_size % chunkSize == 0) {
        m_chunks.emplaceBack();
        m_chunks.last().reserve(chunkSize);
    }
    m_chunks.last().append(std::move(node));
    ++m_size;
}

inline void TesselNodeList::swapItemsAt(qsizetype a, qsizetype b)
{
    if (a == b)
        return;
    TesselNode &first = (*this)[a];
    TesselNode &second = (*this)[b];
    std::swap(first, second);
}

inline QList<TesselNode> TesselNodeList::toList() const
{
    QList<TesselNode> nodes;
    nodes.reserve(m_size);
    for (const Chunk &chunk : m_chunks)
        nodes.append(chunk);
    return nodes;
}

inline TesselNodeList::const_iterator::reference TesselNodeList::const_iterator::operator*() const
{
    return m_list->at(m_at);
}

inline TesselNodeList::const_iterator::pointer TesselNodeList::const_iterator::operator->() const
{
    return &m_list->at(m_at);
}

inline size_t qHash(const TesselNode &node, size_t seed = 0)
{
    QtPrivate::QHashCombine combine;
    const auto optional = [](const std::optional<QString> &text) { return text ? qHash(*text) + 1 : size_t(0); };
    seed = combine(seed, node.id);
    seed = combine(seed, node.name);
    seed = combine(seed, node.type);
    seed = combine(seed, node.start);
    seed = combine(seed, node.duration);
    seed = combine(seed, optional(node.audioFile));
    seed = combine(seed, optional(node.videoFile));
    seed = combine(seed, optional(node.filePath));
    seed = combine(seed, node.isLocked);
    seed = combine(seed, node.isEffectivelyLocked);
    seed = combine(seed, node.lockedParameters.size());
    for (const QString &key : node.lockedParameters)
        seed = combine(seed, key);
    seed = combine(seed, node.isMissingLinkedFile);
    for (const TesselNode &child : node.children)
        seed = combine(seed, child.id);
    return seed;
}
