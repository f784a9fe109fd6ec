/*
 * Turns a key typed on a canvas into a function run on the selection. The first overload looks up
 * the key's binding and the catalog, the second chooses between refusing, opening the parameter
 * sheet and queueing the run.
 */
#include "TesselApp/Timeline/RunShortcut.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/FunctionCatalog.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Preferences/TesselPreferences.h"

#include <QtCore/QPointer>

bool runShortcut(TesselDocument &document, const TesselPreferences *prefs, QChar key)
{
    if (!prefs)
        return false;
    return runShortcut(
        document, prefs->functionForKey(QString(key)), FunctionCatalog::shared().functionsWithParameters);
}

bool runShortcut(
    TesselDocument &document, const std::optional<QString> &function, const QSet<QString> &functionsWithParameters)
{
    if (!function || !document.functions().canRunOnSelection())
        return false;
    if (functionsWithParameters.contains(*function)) {
        document.notices().setSelectionParameterSheetTarget(QVariant(*function));
        return true;
    }
    const QPointer<TesselDocument> doc(&document);
    const QString name = *function;
    // Queued on the document, so the function starts from the event loop, after the caller has its
    // true and the key event is done with.
    QMetaObject::invokeMethod(
        &document,
        [doc, name] {
            if (doc)
                doc->functions().runFunction(name, {}, {});
        },
        Qt::QueuedConnection);
    return true;
}
