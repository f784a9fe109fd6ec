#pragma once

#include "TesselApp/Links/ParameterLink.h"

#include <optional>

class TesselDocument;

namespace ParameterLinkWriting {

/// Stores `link` on `object` under `key` + "Link", or removes that record when there is no link,
/// keeps the document's link index in step, refreshes, and evaluates a new link at once. Refused,
/// with a notice and false, for a locked object or key and for a link that is not a self link of
/// another key, would make a cycle or couples the frequency keys. No undo step, no selection change.
bool setParameterLink(
    TesselDocument &document, TesselObject &object, const QString &key, const std::optional<ParameterLink> &link);
/// The same without the checks of the link itself (locks still refuse): puts back a record the
/// document held, links to other objects included, as undo does.
bool restoreParameterLink(
    TesselDocument &document, TesselObject &object, const QString &key, const std::optional<ParameterLink> &link);
/// Whether `object` carries a parameter link record for `key`.
bool hasParameterLink(const TesselObject &object, const QString &key);

} // namespace ParameterLinkWriting
