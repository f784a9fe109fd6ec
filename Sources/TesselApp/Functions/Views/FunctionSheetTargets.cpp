/*
 * Turns sheet requests posted on a document's notices into sheet windows. The constructor wires
 * four targets through one shared routine, which differs per target in the signal, the reader, the
 * writer and the opening call. A request travels as a value: it is read when the signal fires,
 * handed to the opener, then cleared.
 */
#include "TesselApp/Functions/Views/FunctionSheetTargets.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/Views/FunctionSheetWindowController.h"

#include <QtCore/QPointer>

void FunctionSheetTargets::follow(QObject &context, TesselDocument &document, void (DocumentNotices::*changed)(),
    Read read, Write write, std::function<void(TesselDocument &, const QVariant &)> open)
{
    const QPointer<TesselDocument> held(&document);
    // Clearing the target may fire the same signal again; that second pass finds no value and
    // returns, which ends the loop. The connection lives as long as `context`, while `held` guards
    // against a document that has gone first.
    QObject::connect(&document.notices(), changed, &context, [held, read, write, open = std::move(open)] {
        if (!held)
            return;
        const QVariant target = (held->notices().*read)();
        if (!target.isValid() || target.isNull())
            return;
        open(*held, target);
        (held->notices().*write)(QVariant());
    });
}

FunctionSheetTargets::FunctionSheetTargets(TesselDocument &document, QObject *owner)
    : QObject(owner)
{
    follow(*this, document, &DocumentNotices::functionSheetTargetChanged, &DocumentNotices::functionSheetTarget,
        &DocumentNotices::setFunctionSheetTarget, [](TesselDocument &doc, const QVariant &name) {
            FunctionSheetWindowController::show(name.toString(), doc, false);
        });
    follow(*this, document, &DocumentNotices::selectionParameterSheetTargetChanged,
        &DocumentNotices::selectionParameterSheetTarget, &DocumentNotices::setSelectionParameterSheetTarget,
        [](TesselDocument &doc, const QVariant &name) {
            FunctionSheetWindowController::show(name.toString(), doc, true);
        });
    follow(*this, document, &DocumentNotices::functionGraphSheetTargetChanged,
        &DocumentNotices::functionGraphSheetTarget, &DocumentNotices::setFunctionGraphSheetTarget,
        [](TesselDocument &doc, const QVariant &id) { FunctionSheetWindowController::showGraph(id.toString(), doc); });
    follow(*this, document, &DocumentNotices::batchSheetTargetChanged, &DocumentNotices::batchSheetTarget,
        &DocumentNotices::setBatchSheetTarget, [](TesselDocument &doc, const QVariant &batch) {
            // A value of another type opens nothing, and the target is still cleared afterwards.
            if (batch.canConvert<BatchFunction>())
                FunctionSheetWindowController::showBatch(batch.value<BatchFunction>(), doc);
        });
}
