#pragma once

#include "TesselApp/Inspector/ParameterLink.h"

#include <optional>

class TesselDocument;

namespace ParameterLinkWriting {

/// Stores `link` on `object` under `key` + "Link", or removes that record when there is no link,
/// and keeps the document's link index in step. An effectively locked object is refused with the
/// locked notice: the answer is false and nothing changes. A link that reads "absolute:" + K
/// writes its source's absolute value of K (through the transfer) under `key` at once. The link
/// graph's other checks are not applied here.
bool setParameterLink(
    TesselDocument &document, TesselObject &object, const QString &key, const std::optional<ParameterLink> &link);
/// Whether `object` carries a parameter link record for `key`.
bool hasParameterLink(const TesselObject &object, const QString &key);

} // namespace ParameterLinkWriting
