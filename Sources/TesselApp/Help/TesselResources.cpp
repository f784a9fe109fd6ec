/*
 * Finds the help's resources folder once per process and answers lookups inside it. `resolve`
 * picks the folder, `directory` keeps it, and `locate` and `manualPDFPath` build on that, passing
 * an empty string on when there is no folder. `readUtf8` stands apart and reads any path, so it
 * also takes the empty result of a failed lookup and returns none.
 */
#include "TesselApp/Help/TesselResources.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringDecoder>

#include <mutex>

Q_LOGGING_CATEGORY(helpResourcesLog, "de.dravolt.tessel.help")

namespace {

QString resolve()
{
    QStringList candidates;
    const QString fromEnvironment
        = QProcessEnvironment::systemEnvironment().value(QStringLiteral("TESSEL_RESOURCES_DIR"));
    // A set variable is the only candidate: when it names no folder, the other places are not
    // tried.
    if (!fromEnvironment.isEmpty())
        candidates << fromEnvironment;
    else {
        // `applicationDirPath` needs an application object; without one, only the source tree's
        // copy is left to try.
        if (QCoreApplication::instance() != nullptr)
            candidates << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/tessel"));
        candidates << QStringLiteral(TESSEL_HELP_SOURCE_RESOURCES);
    }
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isDir())
            return QDir(candidate).canonicalPath();
    // The help then lists nothing and shows its not-found pages instead of stopping the application.
    qCWarning(helpResourcesLog) << "No help resources at" << candidates << "- the reference and manual are empty";
    return {};
}

} // namespace

QString TesselResources::directory()
{
    static std::once_flag once;
    static QString folder;
    // The first call decides for the whole process, so the environment variable has to be set
    // before any lookup. Threads that call meanwhile wait for the result.
    std::call_once(once, [] { folder = resolve(); });
    return folder;
}

QString TesselResources::locate(const QString &relative)
{
    const QString folder = directory();
    if (folder.isEmpty())
        return {};
    const QString path = QDir(folder).filePath(relative);
    return QFileInfo::exists(path) ? path : QString();
}

QString TesselResources::manualPDFPath()
{
    const QString path = locate(QStringLiteral("tessel-manual.pdf"));
    // `locate` accepts folders too, hence the second test.
    return QFileInfo(path).isFile() ? path : QString();
}

std::optional<QString> TesselResources::readUtf8(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The assignment to `QString` is what runs the decoding, so `hasError` is meaningful only
    // after it.
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
