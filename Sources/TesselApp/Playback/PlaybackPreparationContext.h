#pragma once

#include "TesselApp/Playback/PlaybackPreparation.h"
#include "TesselApp/Strips/Strip.h"
#include "TesselPlayback/OutputSetup.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

/// One audio or video file object of the tree, as the preparation compares them.
struct MediaEntry
{
    const TesselObject *object = nullptr;
    QString type;
    QString name;
    friend bool operator==(const MediaEntry &, const MediaEntry &) = default;
};

/// The media files found under one root, kept while the root's subtree revision holds.
struct MediaScan
{
    std::weak_ptr<TesselObject> root;
    quint64 revision = 0;
    std::vector<std::pair<MediaEntry, TesselObjectPtr>> found;
};

/// The document-wide inputs of a preparation; any change of them discards every prepared leaf.
struct PlaybackPreparationContext
{
    QList<Strip> strips;
    QStringList settings;
    OutputSetup outputSetup;
    std::vector<MediaEntry> media;
    std::optional<QString> cacheDirectory;
    /// The Csound patch's instruments decide the Csound values of the leaves.
    qint64 csoundPatchRevision = 0;
    /// Follows from `media`, so it is not compared.
    PlaybackPreparation::MediaTable mediaTable;

    bool sameInputs(const PlaybackPreparationContext &other) const
    {
        return sameInputsBesideCacheDirectory(other) && cacheDirectory == other.cacheDirectory;
    }
    /// Only the video strips' values name the cache folder (their preview cache): when nothing
    /// else differs, the leaves of the other strips still hold.
    bool sameInputsBesideCacheDirectory(const PlaybackPreparationContext &other) const
    {
        return strips == other.strips && settings == other.settings && outputSetup == other.outputSetup
            && media == other.media && csoundPatchRevision == other.csoundPatchRevision;
    }
};

/// The document's structure and edit revisions together.
struct TreeRevision
{
    qint64 structure = 0;
    qint64 edit = 0;
    friend bool operator==(const TreeRevision &, const TreeRevision &) = default;
};

/// What the gathered lists were built under.
struct PlayableEventsCacheKey
{
    TreeRevision revision;
    QList<Strip> strips;
    QStringList settings;
    qint64 csoundPatchRevision = 0;
    /// The video events name their preview cache in it: a Save As elsewhere changes what they name.
    std::optional<QString> cacheDirectory;
    friend bool operator==(const PlayableEventsCacheKey &, const PlayableEventsCacheKey &) = default;
};
