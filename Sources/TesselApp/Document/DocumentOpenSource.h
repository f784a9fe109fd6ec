#pragma once

#include <TesselCore/TesselError.h>

#include <QtCore/QByteArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include <optional>

/// The logging category of document opening: "de.dravolt.tessel.documentOpen".
Q_DECLARE_LOGGING_CATEGORY(DocumentOpenLog)

/// The file that the application itself is about to open, so the document reader can read it
/// when it is handed no contents. Any thread may use it.
namespace DocumentOpenSource {

/// Makes `path` the one pending file; none clears it.
void note(const std::optional<QString> &path);
/// The pending file when `fileName` is given and equals its last path component exactly.
std::optional<QString> url(const std::optional<QString> &fileName);
/// The whole file. Writes are atomic renames, so a plain bounded read of a regular file suffices.
std::optional<QByteArray> coordinatedRead(const QString &path, TesselError *error = nullptr);

} // namespace DocumentOpenSource
