#pragma once

#include "TesselApp/Functions/TesselErrorReportingFunctionContext.h"

#include <QtCore/QUuid>

/// The context of one item of a background job that owns one progress entry for all its items:
/// the item's own 0…1 progress fills at most 900 of its 1000-unit slot of the job's bar, and the
/// context never opens or closes the entry. The lists are touched by the performing thread while
/// it performs and by the owner before and after, so they have no lock.
class TesselBatchItemFunctionContext : public TesselErrorReportingFunctionContext
{
public:
    TesselBatchItemFunctionContext(
        const QUuid &progressID, qint64 itemIndex, qint64 itemCount, const QString &itemLabel);
    ~TesselBatchItemFunctionContext() override;

    TesselObjectPtr makeObjectOfType(const QString &type) override;
    /// completed = itemIndex × 1000 + the fraction (limited to 0…1) × 900, rounded; total =
    /// itemCount × 1000; a task text makes the message "label: task".
    void reportProgress(double fraction, const QString &task) override;
    void reportIndeterminateTask(const QString &task) override;
    /// The job ends its own entry.
    void endProgress() override;
    /// A null message is ignored.
    void reportError(const QString &message) override;
    /// A null message is ignored.
    void reportNotice(const QString &message) override;

    QStringList reportedErrors() const override { return m_reportedErrors; }
    QStringList reportedNotices() const { return m_reportedNotices; }

    const QUuid &progressID() const { return m_progressID; }
    qint64 itemIndex() const { return m_itemIndex; }
    qint64 itemCount() const { return m_itemCount; }
    const QString &itemLabel() const { return m_itemLabel; }

    /// The completed count a fraction gives: the arithmetic of reportProgress, for any caller.
    static qint64 completedUnits(qint64 itemIndex, double fraction);

private:
    QUuid m_progressID;
    qint64 m_itemIndex;
    qint64 m_itemCount;
    QString m_itemLabel;
    QStringList m_reportedErrors;
    QStringList m_reportedNotices;
};
