#pragma once

#include <QtCore/QString>

#include <optional>

/// What a document's file must be before Tessel reads or replaces it. An atomic save renames a new
/// file over the old name, so without these checks it would replace a read-only file, a named pipe
/// or a device as readily as a document.
namespace DocumentFileChecks {

/// Why `path` (its link followed) cannot hold a document, as a clause that follows the file's
/// name ("is a named pipe (FIFO), not a regular file"); none for a regular file or no file at all.
std::optional<QString> notRegularFault(const QString &path);

/// The permission bits of `path` when it is a regular file that must not be written over: no
/// write bit in its mode (also for root, whom the bits do not stop) or no permission for this
/// process to write it; none otherwise (also on a read-only disk, which the writer names).
std::optional<unsigned> readOnlyMode(const QString &path);

} // namespace DocumentFileChecks
