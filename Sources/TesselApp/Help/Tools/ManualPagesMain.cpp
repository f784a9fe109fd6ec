// Writes the HTML manual from the LaTeX chapters: tessel-manual-pages <chapters folder> <manual folder>.
#include "TesselApp/Help/ManualPages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTextStream>

// Exits with 2 for a wrong number of arguments, 1 when the chapters cannot be read or a page
// cannot be opened or written, and 0 otherwise.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (arguments.size() != 3) {
        err << "usage: tessel-manual-pages <chapters folder> <manual folder>\n";
        return 2;
    }
    // The parent of this folder becomes the resources folder: for "out/chapters" that is "out". It
    // is set before the chapters are read because `TesselResources` resolves its folder only once.
    const QDir chapters(arguments[1]);
    // Cross-references read their titles from the chapters being converted.
    qputenv("TESSEL_RESOURCES_DIR", QDir::cleanPath(chapters.absoluteFilePath(QStringLiteral(".."))).toUtf8());
    QString error;
    const std::optional<QList<ManualPages::Source>> read = ManualPages::readChapters(chapters.path(), &error);
    // An empty list is no error here: the introduction is still written and the chapter loop does
    // nothing.
    if (!read) {
        err << error << "\n";
        return 1;
    }
    const QList<ManualPages::Source> &sources = *read;
    const QDir manual(arguments[2]);
    // Creates missing parents as well, since opening a file creates no folder.
    manual.mkpath(QStringLiteral("."));
    auto write = [&](const QString &name, const QString &html) {
        QFile out(manual.filePath(name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(html.toUtf8()) < 0) {
            err << "cannot write " << out.fileName() << "\n";
            return false;
        }
        return true;
    };
    if (!write(QStringLiteral("introduction.html"), ManualPages::introduction(sources)))
        return 1;
    // The first page that fails ends the run; pages written before it stay in the folder.
    for (qsizetype i = 0; i < sources.size(); ++i)
        if (!write(sources[i].name + QStringLiteral(".html"), ManualPages::chapterPage(sources, i)))
            return 1;
    return 0;
}
