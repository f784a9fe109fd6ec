#pragma once

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <utility>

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
    QList<TesselNode> children;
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
    TesselNode(QString id, QString name, QString type, double start, double duration, QList<TesselNode> children,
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
    std::optional<QList<TesselNode>> childrenOrNil() const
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
        if (a.id != b.id || a.name != b.name || a.type != b.type || a.start != b.start || a.duration != b.duration
            || a.audioFile != b.audioFile || a.videoFile != b.videoFile || a.filePath != b.filePath
            || a.isLocked != b.isLocked || a.isEffectivelyLocked != b.isEffectivelyLocked
            || a.lockedParameters != b.lockedParameters || a.isMissingLinkedFile != b.isMissingLinkedFile
            || a.children.size() != b.children.size())
            return false;
        for (qsizetype i = 0; i < a.children.size(); ++i)
            if (a.children.at(i).id != b.children.at(i).id)
                return false;
        return true;
    }
};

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
