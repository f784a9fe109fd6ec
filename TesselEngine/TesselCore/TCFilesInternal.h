#pragma once

// Building blocks shared by the file readers of this library; not for use outside it.

#include "TesselError.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <sys/stat.h>

namespace TCFilesInternal {

/// The text of an errno value (thread-safe).
QString errnoText(int code);

/// Stores a file error naming `path`: "<action> “<path>”: <reason>."
void setFileError(TesselError *error, int code, const QString &action, const QString &path, const QString &reason);

/// Opens `path` for reading and checks that it is a regular file of at most `maxBytes` bytes.
/// Answers the descriptor (the caller closes it) and its status, or -1 with the error set.
int openRegularFile(const QString &path, qint64 maxBytes, struct stat *status, TesselError *error);

/// Reads `fd` to its end, refusing more than `maxBytes` bytes; `sizeHint` sizes the first buffer.
bool readBounded(int fd, const QString &path, qint64 maxBytes, qint64 sizeHint, QByteArray *out, TesselError *error);

} // namespace TCFilesInternal
