/*
 * Registers two document targets with FunctionSheetTargets::follow, each with its change notice,
 * getter, setter and an action that passes the target's id as a string to showCustomScript. The
 * actions differ only in the flag: false for customScriptSheetTarget, true for
 * customFunctionSheetTarget.
 */
#include "TesselApp/Functions/Views/CustomFunctionSheets.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/Views/FunctionSheetTargets.h"
#include "TesselApp/Functions/Views/FunctionSheetWindowController.h"

CustomFunctionSheets::CustomFunctionSheets(TesselDocument &document, QObject *owner)
    : QObject(owner)
{
    // The actions capture nothing; the document reaches them as an argument.
    FunctionSheetTargets::follow(*this, document, &DocumentNotices::customScriptSheetTargetChanged,
        &DocumentNotices::customScriptSheetTarget, &DocumentNotices::setCustomScriptSheetTarget,
        [](TesselDocument &doc, const QVariant &id) {
            FunctionSheetWindowController::showCustomScript(id.toString(), false, doc);
        });
    FunctionSheetTargets::follow(*this, document, &DocumentNotices::customFunctionSheetTargetChanged,
        &DocumentNotices::customFunctionSheetTarget, &DocumentNotices::setCustomFunctionSheetTarget,
        [](TesselDocument &doc, const QVariant &id) {
            FunctionSheetWindowController::showCustomScript(id.toString(), true, doc);
        });
}
