#include "TesselApp/Functions/Views/FunctionSheetTargets.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/Views/FunctionSheetWindowController.h"

#include <QtCore/QPointer>

FunctionSheetTargets::FunctionSheetTargets(TesselDocument &document, QObject *owner)
    : QObject(owner)
{
    DocumentNotices &notices = document.notices();
    const QPointer<TesselDocument> held(&document);
    using Read = const QVariant &(DocumentNotices::*)() const;
    using Write = void (DocumentNotices::*)(const QVariant &);
    const auto follow = [this, held, &notices](void (DocumentNotices::*signal)(), Read read, Write write,
                            std::function<void(TesselDocument &, const QVariant &)> open) {
        connect(&notices, signal, this, [held, read, write, open] {
            if (!held)
                return;
            const QVariant target = (held->notices().*read)();
            if (!target.isValid() || target.isNull())
                return;
            open(*held, target);
            (held->notices().*write)(QVariant());
        });
    };
    follow(&DocumentNotices::functionSheetTargetChanged, &DocumentNotices::functionSheetTarget,
        &DocumentNotices::setFunctionSheetTarget, [](TesselDocument &doc, const QVariant &name) {
            FunctionSheetWindowController::show(name.toString(), doc, false);
        });
    follow(&DocumentNotices::selectionParameterSheetTargetChanged, &DocumentNotices::selectionParameterSheetTarget,
        &DocumentNotices::setSelectionParameterSheetTarget, [](TesselDocument &doc, const QVariant &name) {
            FunctionSheetWindowController::show(name.toString(), doc, true);
        });
    follow(&DocumentNotices::functionGraphSheetTargetChanged, &DocumentNotices::functionGraphSheetTarget,
        &DocumentNotices::setFunctionGraphSheetTarget,
        [](TesselDocument &doc, const QVariant &id) { FunctionSheetWindowController::showGraph(id.toString(), doc); });
    follow(&DocumentNotices::batchSheetTargetChanged, &DocumentNotices::batchSheetTarget,
        &DocumentNotices::setBatchSheetTarget, [](TesselDocument &doc, const QVariant &batch) {
            if (batch.canConvert<BatchFunction>())
                FunctionSheetWindowController::showBatch(batch.value<BatchFunction>(), doc);
        });
    // The two custom-script targets.
    follow(&DocumentNotices::customScriptSheetTargetChanged, &DocumentNotices::customScriptSheetTarget,
        &DocumentNotices::setCustomScriptSheetTarget, [](TesselDocument &doc, const QVariant &id) {
            FunctionSheetWindowController::showCustomScript(id.toString(), false, doc);
        });
    follow(&DocumentNotices::customFunctionSheetTargetChanged, &DocumentNotices::customFunctionSheetTarget,
        &DocumentNotices::setCustomFunctionSheetTarget, [](TesselDocument &doc, const QVariant &id) {
            FunctionSheetWindowController::showCustomScript(id.toString(), true, doc);
        });
}
