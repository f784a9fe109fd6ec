/*
 * Builds the feedback form's address from the program version, the system name and the machine
 * model, and opens it. The model is read from firmware files below a root folder, and a file that
 * can't be opened gives an empty text rather than an error.
 */
#include "TesselApp/Tools/FeedbackLink.h"

#include "TesselApp/Shell/TesselVersion.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSysInfo>
#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>

namespace FeedbackLink {
namespace {

/// A firmware text: at most a small file, cut at the first zero byte, trimmed.
QString firmwareText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(256);
    // Device-tree texts end in a zero byte, which trimmed() would leave in place.
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace

QUrl address(const QString &version, const QString &system, const QString &model)
{
    QUrl url(QString::fromLatin1(formURL));
    QUrlQuery query;
    // QUrlQuery leaves a plus sign as it is, and form decoders commonly read that as a space.
    // Encoded first, "1.0+2" goes out as "1.0%2B2".
    query.addQueryItem(QStringLiteral("version"), QString::fromLatin1(QUrl::toPercentEncoding(version)));
    query.addQueryItem(QStringLiteral("macos"), QString::fromLatin1(QUrl::toPercentEncoding(system)));
    query.addQueryItem(QStringLiteral("mac"), QString::fromLatin1(QUrl::toPercentEncoding(model)));
    url.setQuery(query);
    return url;
}

void open()
{
    const QUrl url = address(TesselVersion::full(), systemVersion(), modelIdentifier());
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

QString systemVersion()
{
    return QSysInfo::prettyProductName();
}

QString modelIdentifier()
{
    return modelIdentifier(QStringLiteral("/"));
}

QString modelIdentifier(const QString &root)
{
    const QDir dir(root);
    const QString vendor = firmwareText(dir.filePath(QStringLiteral("sys/class/dmi/id/sys_vendor")));
    const QString product = firmwareText(dir.filePath(QStringLiteral("sys/class/dmi/id/product_name")));
    // One of the two texts is enough; trimming removes the joining space when the other is empty.
    if (!vendor.isEmpty() || !product.isEmpty())
        return (vendor + u' ' + product).trimmed();
    return firmwareText(dir.filePath(QStringLiteral("proc/device-tree/model")));
}

} // namespace FeedbackLink
