/*
 * Turns file paths into pool records holding just a file name and path; no contents are read here.
 * A text file goes alone through `addFileRecord`, while data files go through `addGeneratedResult`
 * as a list inside one undo group. The data import then selects the new records and posts a
 * notice.
 */
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QFileInfo>

namespace {

template <class Record> std::shared_ptr<Record> makeRecord(const QString &path)
{
    const std::shared_ptr<Record> record = TesselObject::make<Record>();
    record->setValueForKey(TCValue(QFileInfo(path).fileName()), TCKey("name"));
    record->setFilePath(path);
    return record;
}

} // namespace

QString DocumentPool::importTextFile(const QString &path)
{
    return addFileRecord(makeRecord<TextFile>(path));
}

QStringList DocumentPool::importDataFiles(const QStringList &paths)
{
    // Returning before the group opens keeps an empty list from touching undo, selection or
    // notice.
    if (paths.isEmpty())
        return {};
    const QString actionName = QStringLiteral("Add Data File");
    // The group is opened here, before anything registers, so the whole list is one step even
    // when the undo manager would otherwise group by event.
    TCUndoManager *undo = m_document.undoManager;
    if (undo)
        undo->beginUndoGrouping();
    QStringList ids;
    // A path listed twice makes two records; the ids follow the order of `paths`.
    for (const QString &path : paths) {
        const std::shared_ptr<DataFile> record = makeRecord<DataFile>(path);
        addGeneratedResult(record, actionName, false);
        ids.append(record->uuid());
    }
    if (undo) {
        undo->setActionName(actionName);
        undo->endUndoGrouping();
    }
    setSelectedTreeNodeIDs(QSet<QString>(ids.begin(), ids.end()));
    m_document.notices().setFunctionNotice(paths.size() == 1
            ? QStringLiteral("Added \"") + QFileInfo(paths.first()).fileName() + QStringLiteral("\".")
            : QStringLiteral("Added ") + QString::number(paths.size()) + QStringLiteral(" data files."));
    return ids;
}
