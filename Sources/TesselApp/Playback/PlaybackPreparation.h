#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QHash>
#include <QtCore/QString>

/// The playback preparation while it is being built, as the pool's file lookups see it: the media
/// objects it has gathered, and the record of which of them the prepared result depends on.
class PlaybackPreparation
{
public:
    /// Media type name ("AudioFile", "VideoFile") -> object name -> object.
    using MediaTable = QHash<QString, QHash<QString, TesselObjectPtr>>;

    virtual ~PlaybackPreparation() = default;
    virtual const MediaTable &mediaTable() const = 0;
    /// Records a media object the prepared result depends on.
    virtual void noteMedia(const TesselObjectPtr &media) = 0;
    /// Records a lookup of an object by id made while building (`found` is none when the id named
    /// nothing), so that the preparation can tell later whether its result still holds.
    virtual void noteLookup(const QString &id, const TesselObjectPtr &found)
    {
        Q_UNUSED(id);
        Q_UNUSED(found);
    }
};
