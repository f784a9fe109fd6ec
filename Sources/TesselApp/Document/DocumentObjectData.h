#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QStringList>

/// Bookkeeping of the object data cached beside the document file.
class DocumentObjectData : public QObject
{
    Q_OBJECT

public:
    struct WrittenData
    {
        QString folder;
        QByteArray data;
    };

    using QObject::QObject;

    /// Writes the cached data of every object that needs it into `folder`. The writing itself is
    /// not here yet: the folders asked for are recorded.
    void writeCachedDataForAllObjects(const QString &folder) { writtenFolders.append(folder); }

    bool hasLoadedObjectData = false;
    QHash<QString, WrittenData> writtenCacheData;
    QHash<QString, WrittenData> writtenPitchCurves;
    QStringList writtenFolders;
};
