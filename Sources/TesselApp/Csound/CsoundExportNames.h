#pragma once

#include "TesselPlayback/CsoundExport.h"

#include <QtCore/QList>
#include <QtCore/QString>

/// The Csound export panel's rules: its two formats, the name field after a format switch and the
/// answer's include flag.
namespace CsoundExportNames {

struct Item
{
    QString title;
    CsoundExport::Format format;
    QString extension;
};

/// "Score only (.sco)", then "Complete Csound file (.csd)".
const QList<Item> &items();
/// Item 1 is the .csd; any other index is the score.
CsoundExport::Format format(int index);
/// `name` without its last extension ("score" when that leaves nothing), a full stop and `extension`.
QString renamed(const QString &name, const QString &extension);
/// The include lines stay only in a .csd whose box is on.
inline bool keepIncludes(CsoundExport::Format format, bool checked)
{
    return format == CsoundExport::Format::csd && checked;
}
inline QString checkBoxTitle()
{
    return QStringLiteral("Keep #include lines");
}
inline QString checkBoxToolTip()
{
    return QStringLiteral("Leave the patch's #include lines in instead of writing the included files into the .csd");
}

} // namespace CsoundExportNames
