#pragma once

#include <QtCore/QString>

#include <optional>

/// What a click on a link in the engraved score opens: only lilypond's point-and-click links
/// ("textedit://<file>:<line>:<column>:<column>") that name a ".ly" file of the engine's own work
/// folder. Every other link (the tagline's web address, links a document's markup adds) is ignored.
namespace PDFLinkOpener {

/// The source path a point-and-click link names: the text after "://", percent-decoded, with its
/// trailing numeric ":"-parts dropped; none without "://" or when nothing is left.
std::optional<QString> filePath(const QString &link);
/// The file to open for a link, when it passes every check.
std::optional<QString> openablePath(const QString &link, const QString &workFolder);
/// Opens the file in the user's default application for it; false when the link is ignored.
bool open(const QString &link, const QString &workFolder);

} // namespace PDFLinkOpener
