/*
 * Walks the children of the source, builds a numbered file name for each and writes it into the
 * requested folder. The first failure ends the run, and files written before it stay there.
 */
#include "TesselPlugins/SequenceFiles/ExportSubObjects.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/SequenceFiles/TesselSequenceFileWriting.h"

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

void ExportSubObjects::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    const auto ctx = context();
    if (!source || !ctx)
        return;
    const std::optional<QString> folder = ctx->requestOutputDirectory();
    if (!folder || folder->isEmpty())
        return;
    // Cleaned once here because the check below compares text: a trailing slash would make equal
    // folders look different.
    const QString folderPath = QDir::cleanPath(*folder);
    const TCValue sourceName = source->valueForKey(u"name");
    std::size_t written = 0;
    for (const TesselObjectPtr &child : source->subObjects()) {
        const TCValue childName = child->valueForKey(u"name");
        // A child without a name, or named "untitled", takes the name of the source: as the third
        // child of "Piece" it becomes "3_Piece.xml". The number keeps equal names apart.
        QString base = TesselValueText(childName);
        if (childName.isNull() || base == u"untitled")
            base = sourceName.isNull() ? QStringLiteral("object") : TesselValueText(sourceName);
        // Names come from other people's files: the file must land in the chosen folder.
        const QString fileName
            = QStringLiteral("%1_%2.xml").arg(QString::number(written + 1), TOSafeFileBaseName(base));
        const QString path = QDir(folderPath).filePath(fileName);
        QString reason;
        // The cleaned path must have the chosen folder as its direct parent, which also rules out
        // a subfolder.
        if (QFileInfo(QDir::cleanPath(path)).path() != folderPath) {
            TesselReportError(*this,
                QStringLiteral("could not write %1 — %2")
                    .arg(fileName, QStringLiteral("the name would leave the chosen folder")));
            return;
        }
        if (!TOWriteSequenceFile(path, *child, &reason)) {
            TesselReportError(*this,
                QStringLiteral("could not write %1 — %2")
                    .arg(fileName, reason.isEmpty() ? QStringLiteral("?") : reason));
            return;
        }
        ++written;
    }
    ctx->reportNotice(
        QStringLiteral("Exported %1 file(s) to %2").arg(QString::number(written), QFileInfo(folderPath).fileName()));
}
