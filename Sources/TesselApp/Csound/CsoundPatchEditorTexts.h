#pragma once

#include "TesselApp/Csound/CsoundDocumentPatch.h"

#include <QtCore/QString>

/// The patch editor's texts that depend on the patch.
namespace CsoundPatchEditorTexts {

/// "No instruments yet." or "N instrument(s).".
QString instrumentCount(qsizetype count);
/// "The patch file can't be found: …" or "The p-field matrix file can't be found: …".
QString missingFile(const CsoundDocumentPatch::MissingFile &file);
/// The locate panel's message: "Locate the patch file \"name\"".
QString locateMessage(const CsoundDocumentPatch::MissingFile &file);
/// The note above the search paths; empty when there is none.
QString includeNote(const CsoundDocumentPatch &patch);
inline QString csdNote()
{
    return QStringLiteral("Only the file's <CsInstruments> section is the patch; its options and score are not used, "
                          "and edits here change only that section.");
}
inline QString sourcePlaceholder()
{
    return QStringLiteral("(empty \u2014 can be as little as one #include line)");
}
inline QString preamblePlaceholder()
{
    return QStringLiteral("(empty \u2014 written above the events in an exported score, e.g. f-tables)");
}
/// The first lines of a preview (at most `lines`).
QString preview(const QString &text, int lines = 4);

} // namespace CsoundPatchEditorTexts
