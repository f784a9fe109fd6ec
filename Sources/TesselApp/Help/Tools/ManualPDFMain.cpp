// Typesets the user manual from the LaTeX chapters into one PDF at build time:
// tessel-manual-pdf <chapters folder> <PDF file>. Qt's text layout paginates the chapters, so the
// build needs no TeX installation.
#include "TesselApp/Help/ManualPages.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QTextStream>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QPageLayout>
#include <QtGui/QPdfWriter>
#include <QtGui/QTextDocument>

int main(int argc, char **argv)
{
    // No display is needed to lay text out.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (arguments.size() != 3) {
        err << "usage: tessel-manual-pdf <chapters folder> <PDF file>\n";
        return 2;
    }
    const QDir chapters(arguments[1]);
    // Cross-references read their titles from the chapters being typeset.
    qputenv("TESSEL_RESOURCES_DIR", QDir::cleanPath(chapters.absoluteFilePath(QStringLiteral(".."))).toUtf8());
    QString error;
    const std::optional<QList<ManualPages::Source>> sources = ManualPages::readChapters(chapters.path(), &error);
    if (!sources || sources->isEmpty()) {
        err << (sources ? QStringLiteral("no chapters in ") + chapters.path() : error) << "\n";
        return 1;
    }

    QTextDocument document;
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPointSizeF(10.5);
    document.setDefaultFont(body);
    document.setDefaultStyleSheet(QStringLiteral("h1 { font-size: 20pt; } h2 { font-size: 14pt; } "
                                                 "code { font-family: 'DejaVu Sans Mono'; }"));
    document.setHtml(ManualPages::book(*sources));

    // Written beside the target and moved over it, so a failed run leaves no half PDF behind.
    QSaveFile out(arguments[2]);
    if (!out.open(QIODevice::WriteOnly)) {
        err << "cannot write " << arguments[2] << "\n";
        return 1;
    }
    {
        QPdfWriter writer(&out);
        writer.setTitle(QStringLiteral("The Tessel Manual"));
        writer.setCreator(QStringLiteral("Tessel"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
            QPageLayout::Millimeter));
        writer.setResolution(300);
        document.print(&writer);
    }
    if (!out.commit()) {
        err << "cannot write " << arguments[2] << "\n";
        return 1;
    }
    return 0;
}
