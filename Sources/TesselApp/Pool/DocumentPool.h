#pragma once

#include "TesselApp/Pool/TesselNode.h"
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include <QtCore/QObject>

class QTimer;
class TesselDocument;

/// Pool state of the document: structure revisions, the pool selection, the cached pool nodes and the record of
/// numbered names.
class DocumentPool : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        qint64 structureRevision READ structureRevision WRITE setStructureRevision NOTIFY structureRevisionChanged)
    Q_PROPERTY(QSet<QString> selectedTreeNodeIDs READ selectedTreeNodeIDs WRITE setSelectedTreeNodeIDs NOTIFY
            selectedTreeNodeIDsChanged)

public:
    explicit DocumentPool(TesselDocument &document);
    ~DocumentPool() override;

    const qint64 &structureRevision() const { return m_structureRevision; }
    void setStructureRevision(const qint64 &value)
    {
        if (m_structureRevision == value)
            return;
        m_structureRevision = value;
        emit structureRevisionChanged();
    }
    const QSet<QString> &selectedTreeNodeIDs() const { return m_selectedTreeNodeIDs; }
    void setSelectedTreeNodeIDs(const QSet<QString> &value)
    {
        if (m_selectedTreeNodeIDs == value)
            return;
        m_selectedTreeNodeIDs = value;
        emit selectedTreeNodeIDsChanged();
    }

    /// The tessel number of a name: "tessel" then one or more ASCII digits that fit 64 bits.
    static std::optional<qint64> tesselNumber(const std::optional<QString> &name);
    /// Records every object's id and every numbered name, walking in tree order; answers how many
    /// objects repeat a number that an earlier object already carries. Changes no object.
    int establishNumberedNames();
    /// After a structural edit: drops the cached pool nodes and the object index, raises the pool
    /// tree revision and schedules the numbered-name reconcile.
    void resetAfterStructuralEdit();
    /// The reconcile itself is not here yet; calls are counted.
    void scheduleNumberedNameReconcile() { ++scheduleNumberedNameReconcileCount; }
    void scheduleCsoundAutomationPrewarm() { ++scheduleCsoundAutomationPrewarmCount; }
    /// Stops the linked-file watch.
    void stopWork();

    qint64 poolTreeRevision = 0;
    double lastEditPublish = 0;
    bool pendingRevisionPublish = false;
    bool pendingStructuralPublish = false;
    QSet<QString> pendingRevisionAffectedObjectIDs;
    std::optional<QList<TesselNode>> cachedRoots;
    QHash<QString, std::pair<quint64, TesselNode>> nodeBuildCache;
    std::optional<QHash<QString, TesselNode>> cachedNodeIndex;
    /// Object id to the numbered name it carried at the last establish or reconcile.
    QHash<QString, QString> knownNumberedNames;
    QSet<QString> knownObjectIDs;
    bool numberedNameReconcilePending = false;
    bool buildingDetachedFunctionInput = false;
    QHash<QString, std::shared_ptr<void>> childViewPluginsForTesting;
    /// The repeating linked-file watch, none until it is started.
    QTimer *missingFileWatch = nullptr;
    QSet<QString> lastMissingLinkedPaths;

    int scheduleNumberedNameReconcileCount = 0;
    int scheduleCsoundAutomationPrewarmCount = 0;

signals:
    void structureRevisionChanged();
    void selectedTreeNodeIDsChanged();

private:
    TesselDocument &m_document;
    qint64 m_structureRevision{0};
    QSet<QString> m_selectedTreeNodeIDs{};
};
