#pragma once

#include "TesselApp/Inspector/ParameterLink.h"

#include <optional>

namespace ParameterLinkWriting {

/// Stores `link` on `object` under `key` + "Link", or removes that record when there is no link.
/// The link graph's checks are not applied here.
void setParameterLink(TesselObject &object, const QString &key, const std::optional<ParameterLink> &link);
/// Whether `object` carries a parameter link record for `key`.
bool hasParameterLink(const TesselObject &object, const QString &key);

} // namespace ParameterLinkWriting
