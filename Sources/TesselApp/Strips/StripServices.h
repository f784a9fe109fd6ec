/*
 * Declares small value types that describe an offer, a planned drop or a change of links, without
 * carrying anything out. The two variants let a caller tell the outcomes apart by type, and all
 * the structs compare by value.
 */
#pragma once

#include "TesselApp/Links/ParameterRepertoire.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <utility>
#include <variant>

/// The pending offer to convert a sequence into automation.
struct Seq2AutoOffer
{
    QString id;
    // Strip, layer and object are named by id, so they must be looked up again when the offer is
    // acted on.
    QString objectID;
    QString objectName;
    QString stripID;
    QString layerID;
    friend bool operator==(const Seq2AutoOffer &, const Seq2AutoOffer &) = default;
};
Q_DECLARE_METATYPE(Seq2AutoOffer)

namespace PoolDrop {
// First in the variant, so a default-constructed PoolDropPlan holds this with both ids empty.
struct Layer
{
    QString stripID;
    QString layerID;
    friend bool operator==(const Layer &, const Layer &) = default;
};
struct NewLayer
{
    QString stripID;
    QString containerType;
    friend bool operator==(const NewLayer &, const NewLayer &) = default;
};
struct Refused
{
    QString stripID;
    // Without a value when the refusal concerns the strip and no particular layer.
    std::optional<QString> layerID;
    friend bool operator==(const Refused &, const Refused &) = default;
};
} // namespace PoolDrop
using PoolDropPlan = std::variant<PoolDrop::Layer, PoolDrop::NewLayer, PoolDrop::Refused>;

namespace FileLinkSelfLink {
struct StampLinks
{
    QSet<QString> ids;
    friend bool operator==(const StampLinks &, const StampLinks &) = default;
};
struct RemoveLinks
{
    QSet<QString> ids;
    friend bool operator==(const RemoveLinks &, const RemoveLinks &) = default;
};
// Without members, any two of these are equal; the type alone is the message.
struct NoLinkChange
{
    friend bool operator==(const NoLinkChange &, const NoLinkChange &) = default;
};
struct StampDefaultLinks
{
    friend bool operator==(const StampDefaultLinks &, const StampDefaultLinks &) = default;
};
} // namespace FileLinkSelfLink
using FileLinkSelfLinkAction = std::variant<FileLinkSelfLink::StampLinks, FileLinkSelfLink::RemoveLinks,
    FileLinkSelfLink::NoLinkChange, FileLinkSelfLink::StampDefaultLinks>;
