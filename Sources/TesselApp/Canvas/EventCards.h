#pragma once

#include "Values/ContainerEvent.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

/// The revision key of displayed content: the top of the displayed object's tree and that tree's
/// revision, plus the document's edit revision for an alias sequence, whose cards also move when
/// objects in other trees change.
struct ContentRevision
{
    /// Not owning: a replaced tree never matches again.
    std::weak_ptr<TesselObject> root;
    std::uint64_t revision = 0;
    std::optional<qint64> documentEdit;

    /// The same root only when both still lock to one living object.
    friend bool operator==(const ContentRevision &a, const ContentRevision &b)
    {
        const TesselObjectPtr left = a.root.lock();
        return left && left == b.root.lock() && a.revision == b.revision && a.documentEdit == b.documentEdit;
    }
};

/// What the active layer's cards were built from.
struct EventsCacheKey
{
    /// Absent when nothing is being edited.
    std::optional<ContentRevision> content;
    std::optional<QString> sequenceID;
    std::optional<QString> containerType;
    QString valueKey;

    friend bool operator==(const EventsCacheKey &, const EventsCacheKey &) = default;
};

/// What one layer's cards were built from.
struct InactiveEventsCacheKey
{
    ContentRevision content;
    QString objectID;
    QString containerType;
    QString valueKey;

    friend bool operator==(const InactiveEventsCacheKey &, const InactiveEventsCacheKey &) = default;
};

/// One layer's cards with their key, kept under "stripID:layerID".
struct InactiveEventsCacheEntry
{
    InactiveEventsCacheKey key;
    ContainerEvents events;
};
