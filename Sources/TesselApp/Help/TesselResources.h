#pragma once

#include <QtCore/QString>

#include <optional>

/// Where the help's resources live: "FunctionReference/", "chapters/", "Manual/" and the manual PDF.
/// Resolved once: $TESSEL_RESOURCES_DIR, else share/tessel beside the executable's folder, else the
/// source tree's copy. A folder that is found nowhere reads as empty and is logged once.
namespace TesselResources {
/// The resources folder, or empty when there is none.
QString directory();
/// The path of `relative` inside the folder when that file or folder exists, else empty.
QString locate(const QString &relative);
/// The bundled user manual "tessel-manual.pdf", or empty when this installation has none.
QString manualPDFPath();
/// The file's text; none when it is missing, unreadable or not valid UTF-8.
std::optional<QString> readUtf8(const QString &path);
} // namespace TesselResources
