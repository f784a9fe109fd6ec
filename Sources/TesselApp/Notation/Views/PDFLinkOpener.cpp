/*
 * Turns a clicked link into a local file path, checks it against the work folder and hands it to
 * the desktop to open. open() relies on openablePath(), which takes the raw path from filePath()
 * and returns nothing as soon as one test fails.
 */
#include "TesselApp/Notation/Views/PDFLinkOpener.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include <algorithm>

namespace PDFLinkOpener {

std::optional<QString> filePath(const QString &link)
{
    const QString &text = link;
    const qsizetype marker = text.indexOf(QLatin1String("://"));
    if (marker < 0)
        return std::nullopt;
    const QString rest = text.mid(marker + 3);
    const QByteArray decoded = QByteArray::fromPercentEncoding(rest.toUtf8());
    QStringList parts = QString::fromUtf8(decoded).split(QLatin1Char(':'));
    const auto numeric = [](const QString &part) {
        return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isNumber(); });
    };
    while (!parts.isEmpty() && numeric(parts.last()))
        parts.removeLast();
    const QString path = parts.join(QLatin1Char(':'));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> openablePath(const QString &link, const QString &workFolder)
{
    if (!link.startsWith(QLatin1String("textedit://")) || workFolder.isEmpty())
        return std::nullopt;
    const std::optional<QString> path = filePath(link);
    if (!path || !path->endsWith(QLatin1String(".ly")))
        return std::nullopt;
    const QFileInfo file(*path);
    if (!file.isAbsolute() || file.isSymLink() || !file.isFile())
        return std::nullopt;
    const QString folder = QFileInfo(workFolder).canonicalFilePath();
    const QString resolved = file.canonicalFilePath();
    // Both sides are canonical, so ".." and linked folders are resolved before the comparison. The
    // file must lie directly in the folder: for "/w", "/w/sub/a.ly" is refused.
    if (folder.isEmpty() || QFileInfo(resolved).dir().canonicalPath() != folder)
        return std::nullopt;
    return resolved;
}

bool open(const QString &link, const QString &workFolder)
{
    const std::optional<QString> path = openablePath(link, workFolder);
    if (!path)
        return false;
    QDesktopServices::openUrl(QUrl::fromLocalFile(*path));
    return true;
}

} // namespace PDFLinkOpener
