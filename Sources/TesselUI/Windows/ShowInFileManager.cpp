/*
 * Asks the desktop's file manager over the session bus to show files, unless a replacement handler
 * is set, which then takes the whole call, an empty list included. Where the bus call fails, the
 * first file's folder is opened and the answer is false, even if that folder did open.
 */
#include "Windows/ShowInFileManager.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusReply>
#include <QtGui/QDesktopServices>

namespace {
std::function<bool(const QStringList &)> &handler()
{
    static std::function<bool(const QStringList &)> installed;
    return installed;
}
} // namespace

void setShowInFileManagerHandler(std::function<bool(const QStringList &paths)> replacement)
{
    handler() = std::move(replacement);
}

bool showInFileManager(const QStringList &paths)
{
    if (handler())
        return handler()(paths);
    if (paths.isEmpty())
        return false;
    QStringList urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString());
    QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QDBusConnection::sessionBus());
    if (manager.isValid()) {
        const QDBusMessage reply = manager.call(QStringLiteral("ShowItems"), urls, QString());
        // The call blocks until the reply; a timeout also arrives as an error message and leads to
        // the folder below.
        if (reply.type() != QDBusMessage::ErrorMessage)
            return true;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()));
    return false;
}
