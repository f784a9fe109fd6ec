#pragma once

#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Playback/PlaybackPreparation.h"

#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include <memory>
#include <optional>
#include <vector>

class TesselDocument;

/// The event prepared for one leaf with what it was built from, so that a later gathering can
/// reuse it while none of that changed.
class PreparedLeaf
{
public:
    /// An object the leaf's values were drawn from (a media file, an automation source).
    struct Dependency
    {
        std::weak_ptr<TesselObject> object;
        /// The id the object was looked up by; empty for a media file.
        QString id;
        quint64 revision = 0;
        double absoluteStart = 0;
    };

    std::weak_ptr<TesselObject> leaf;
    std::vector<ValueChainEntry> chain;
    std::vector<Dependency> dependencies;
    /// None for a muted leaf.
    std::optional<PlayableEvent> event;

    /// Whether the leaf, its ancestors' own values and every dependency are as they were.
    bool isCurrent(const TesselObject &object, TesselDocument &document) const;
};

/// A whole strip whose every leaf could be kept, with what its events were built from: the objects
/// its layers show (their subtrees and the values above them) and every leaf's dependencies. While
/// all of that holds, the strip's events are taken over as they are, without a walk over its leaves.
class PreparedStrip
{
public:
    /// An object a playback layer shows: its subtree revision covers every value and child below it,
    /// the chain the values of the objects above it.
    struct Shown
    {
        std::weak_ptr<TesselObject> object;
        quint64 subtreeRevision = 0;
        std::vector<ValueChainEntry> above;
    };

    /// What the strip's layers show now.
    static std::vector<Shown> shownObjects(const TesselObjectList &objects);

    std::vector<Shown> shown;
    std::vector<PreparedLeaf::Dependency> dependencies;
    /// Where the strip's events lie in the dispatchable list and, for an audible strip, in the
    /// playable one of the gathering that made or last took this record.
    std::size_t firstEvent = 0;
    std::size_t firstPlayable = 0;
    std::size_t eventCount = 0;

    /// Whether the layers show the same unchanged objects and every dependency is as it was.
    bool isCurrent(const TesselObjectList &objects, TesselDocument &document) const;
};

/// The preparation of a running gathering: the context's media table and what the leaf being
/// prepared depends on.
class LeafPreparation : public PlaybackPreparation
{
public:
    explicit LeafPreparation(MediaTable media)
        : m_media(std::move(media))
    { }

    const MediaTable &mediaTable() const override { return m_media; }
    void noteMedia(const TesselObjectPtr &media) override;
    void noteLookup(const QString &id, const TesselObjectPtr &found) override;

    /// Starts the record of the next leaf, keeping the storage.
    void beginLeaf()
    {
        dependencies.clear();
        reusable = true;
    }

    std::vector<PreparedLeaf::Dependency> dependencies;
    /// False once the leaf's values relied on an id that named nothing.
    bool reusable = true;

private:
    MediaTable m_media;
};
