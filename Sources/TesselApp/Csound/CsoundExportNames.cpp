#include "TesselApp/Csound/CsoundExportNames.h"

namespace CsoundExportNames {

const QList<Item> &items()
{
    static const QList<Item> table{
        {QStringLiteral("Score only (.sco)"), CsoundExport::Format::score, QStringLiteral("sco")},
        {QStringLiteral("Complete Csound file (.csd)"), CsoundExport::Format::csd, QStringLiteral("csd")},
    };
    return table;
}

CsoundExport::Format format(int index)
{
    return index == 1 ? CsoundExport::Format::csd : CsoundExport::Format::score;
}

QString renamed(const QString &name, const QString &extension)
{
    // The last extension only: "my.piece.sco" keeps "my.piece". A leading dot is a name, not an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    QString stem = dot > 0 ? name.left(dot) : (dot == 0 ? QString() : name);
    if (stem.isEmpty())
        stem = QStringLiteral("score");
    return stem + u'.' + extension;
}

} // namespace CsoundExportNames
