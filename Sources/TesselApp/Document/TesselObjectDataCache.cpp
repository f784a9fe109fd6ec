#include "TesselApp/Document/TesselObjectDataCache.h"

#include <QtCore/QFileInfo>

std::optional<QString> TesselObjectDataCache::directoryURL(const std::optional<QString> &documentPath)
{
    if (!documentPath || documentPath->isEmpty())
        return std::nullopt;
    const QFileInfo info(*documentPath);
    QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    return info.path() + u'/' + name + QStringLiteral(".tesselcache/");
}
