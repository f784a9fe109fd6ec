#pragma once

// File-system errors of the frame cache writers, in the foundation's file error domain; not for
// use outside this library.

#include <TesselCore/TesselError.h>

#include <QtCore/QString>

namespace VideoFrameCacheFileError {

/// The text of an errno value.
QString errnoText(int code);

/// "<action> “<path>”: <errno text>." in TCFileErrorDomain() with `code` as the error code.
void set(TesselError *error, int code, const QString &action, const QString &path);

} // namespace VideoFrameCacheFileError
