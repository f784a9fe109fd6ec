#pragma once

#include <QtCore/QString>

class TesselDocument;

/// The export of a spectrum as an FFT file through the Save panel, shared by the pool's row menu
/// and the Edit menu: the panel proposes the object's name ("spectrum" when it is not found);
/// a confirmed path is written by the document, which reports the outcome itself.
namespace FFTExportPanel {

inline const QString message = QStringLiteral("Export this spectrum as a Tessel FFT file.");
QString proposedName(TesselDocument &document, const QString &objectID);
/// Does nothing without an installed panel service.
void run(TesselDocument &document, const QString &objectID);

} // namespace FFTExportPanel
