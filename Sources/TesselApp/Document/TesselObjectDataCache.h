#pragma once

#include <QtCore/QString>

#include <optional>

/// The cache folder beside a document file.
namespace TesselObjectDataCache {

/// The document's file name without its extension, then ".tesselcache", in the document's
/// folder; none without a document path. Path arithmetic only.
std::optional<QString> directoryURL(const std::optional<QString> &documentPath);

} // namespace TesselObjectDataCache
