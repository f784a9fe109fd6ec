/*
 * Builds the filter strings that Qt file dialogs take, a label followed by patterns in
 * parentheses. Open and save lists for one kind of side file share label and content type and
 * differ in one flag: opening also admits plain .json files, saving offers just the kind's own
 * pattern.
 */
#pragma once

#include "TesselApp/Document/TesselContentTypes.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

/// The name filters of the Csound windows' file panels.
namespace CsoundPanelFilters {

inline QString filter(const QString &label, const TesselContentType &type, bool withJSON)
{
    // With the label "X files" and the glob "*.abc" this gives "X files (*.abc *.json)" or,
    // without JSON, "X files (*.abc)"; the space before "*.json" separates the two patterns.
    return label + QStringLiteral(" (") + QString::fromLatin1(type.glob)
        + (withJSON ? QStringLiteral(" *.json)") : QStringLiteral(")"));
}
inline QString json()
{
    return QStringLiteral("JSON (*.json)");
}
inline QStringList pfieldsOpen()
{
    return {filter(QStringLiteral("P-field matrix files"), TesselContentTypes::tesselPFieldsFile, true)};
}
inline QStringList pfieldsSave()
{
    return {filter(QStringLiteral("P-field matrix files"), TesselContentTypes::tesselPFieldsFile, false)};
}
inline QStringList namesOpen()
{
    return {filter(QStringLiteral("Instrument names files"), TesselContentTypes::tesselKLVNamesFile, true)};
}
inline QStringList namesSave()
{
    return {filter(QStringLiteral("Instrument names files"), TesselContentTypes::tesselKLVNamesFile, false)};
}
inline QStringList lookOpen()
{
    return {filter(QStringLiteral("KLV look files"), TesselContentTypes::tesselKLVLookFile, true)};
}
inline QStringList lookSave()
{
    return {filter(QStringLiteral("KLV look files"), TesselContentTypes::tesselKLVLookFile, false)};
}
/// The patch file's open panel: orc, csd, inc, udo and txt files, then every file.
inline QStringList patchOpen()
{
    return {QStringLiteral("Csound files (*.orc *.csd *.inc *.udo *.txt)"), QStringLiteral("All files (*)")};
}
inline QStringList patchSave()
{
    return {QStringLiteral("Csound orchestra (*.orc)"), QStringLiteral("Csound document (*.csd)")};
}

} // namespace CsoundPanelFilters
