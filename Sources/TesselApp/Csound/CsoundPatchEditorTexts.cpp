/*
 * Composes the patch editor's sentences from the patch and its missing-file records without
 * changing either. The two missing-file texts take their wording for the file's kind from one
 * helper.
 */
#include "TesselApp/Csound/CsoundPatchEditorTexts.h"

#include <QtCore/QFileInfo>

namespace CsoundPatchEditorTexts {

namespace {

QString kindName(CsoundDocumentPatch::MissingFile::Kind kind)
{
    return kind == CsoundDocumentPatch::MissingFile::Kind::patch ? QStringLiteral("patch file")
                                                                 : QStringLiteral("p-field matrix file");
}

} // namespace

QString instrumentCount(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("No instruments yet.");
    // A count of 1 gives "1 instrument.", 3 gives "3 instruments.".
    return QString::number(count) + QStringLiteral(" instrument") + (count == 1 ? QString() : QStringLiteral("s"))
        + u'.';
}

QString missingFile(const CsoundDocumentPatch::MissingFile &file)
{
    return QStringLiteral("The ") + kindName(file.kind) + QStringLiteral(" can't be found: ") + file.path;
}

QString locateMessage(const CsoundDocumentPatch::MissingFile &file)
{
    return QStringLiteral("Locate the ") + kindName(file.kind) + QStringLiteral(" \"") + QFileInfo(file.path).fileName()
        + u'"';
}

QString includeNote(const CsoundDocumentPatch &patch)
{
    // A patch file takes precedence: its folder note is shown even when include folders are set,
    // and the "None" note needs both no file and no folders.
    if (const std::optional<QString> file = patch.patchFileURL())
        return QStringLiteral("The patch file's own folder is searched first: ") + QFileInfo(*file).absolutePath();
    if (patch.settings().includeDirs.isEmpty())
        return QStringLiteral("None \u2014 only needed if the patch #includes other files.");
    return {};
}

QString preview(const QString &text, int lines)
{
    // A final line break counts as an empty last line: "a\nb\n" splits into three parts.
    const QStringList all = text.split(u'\n');
    return all.size() <= lines ? text : all.mid(0, lines).join(u'\n');
}

} // namespace CsoundPatchEditorTexts
