/*
 * Reports one item's progress into an entry that the whole job shares. Each report turns the
 * item's fraction into a place on the job's bar by way of completedUnits, while errors and notices
 * gather in the context's own lists for the owner to read afterwards.
 */
#include "TesselApp/Functions/TesselBatchItemFunctionContext.h"

#include "TesselApp/Document/DocumentLoadProgress.h"

#include <cmath>

TesselBatchItemFunctionContext::TesselBatchItemFunctionContext(
    const QUuid &progressID, qint64 itemIndex, qint64 itemCount, const QString &itemLabel)
    : m_progressID(progressID)
    , m_itemIndex(itemIndex)
    , m_itemCount(itemCount)
    , m_itemLabel(itemLabel)
{ }

TesselBatchItemFunctionContext::~TesselBatchItemFunctionContext() = default;

TesselObjectPtr TesselBatchItemFunctionContext::makeObjectOfType(const QString &type)
{
    TCDictionary form;
    form.insert(TCKey(u"type"), TCValue(type.isNull() ? QStringLiteral("TesselObject") : type));
    return TesselObject::objectFromXMLDictionary(form);
}

qint64 TesselBatchItemFunctionContext::completedUnits(qint64 itemIndex, double fraction)
{
    // NaN counts as no progress, so a confused analysis cannot push the bar anywhere.
    const double limited = fraction > 0 ? std::min(fraction, 1.0) : 0.0;
    // Item 2 at 0.5 gives 2000 + 450 = 2450 and at 1.0 gives 2900; the last 100 units of its slot
    // are out of reach for the item itself.
    return itemIndex * 1000 + static_cast<qint64>(std::round(limited * 0.9 * 1000));
}

void TesselBatchItemFunctionContext::reportProgress(double fraction, const QString &task)
{
    std::optional<QString> message;
    if (!task.isNull())
        message = m_itemLabel + QStringLiteral(": ") + task;
    DocumentLoadProgress::shared().update(
        m_progressID, message, completedUnits(m_itemIndex, fraction), m_itemCount * 1000);
}

void TesselBatchItemFunctionContext::reportIndeterminateTask(const QString &task)
{
    // Fraction 0 puts the bar at the start of the item's slot, even if it had got further.
    reportProgress(0, task);
}

void TesselBatchItemFunctionContext::endProgress() { }

void TesselBatchItemFunctionContext::reportError(const QString &message)
{
    if (!message.isNull())
        m_reportedErrors.append(message);
}

void TesselBatchItemFunctionContext::reportNotice(const QString &message)
{
    if (!message.isNull())
        m_reportedNotices.append(message);
}
