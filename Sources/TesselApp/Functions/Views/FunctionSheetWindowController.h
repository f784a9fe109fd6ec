#pragma once

#include "TesselApp/Functions/BatchTarget.h"
#include "TesselApp/Functions/FunctionSheetModel.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

class FunctionSheetWindow;
class TesselDocument;

/// Opens function sheets, each in a window of its own (a new one per request), sized to its rows
/// on the primary screen, centred and in front; keeps the open ones until they close, and closes
/// them with their document.
class FunctionSheetWindowController
{
public:
    FunctionSheetWindowController() = delete;

    static FunctionSheetWindow *show(const QString &functionName, TesselDocument &document, bool selectionOnly);
    static FunctionSheetWindow *showGraph(const QString &id, TesselDocument &document);
    /// None (and the alert "Could not load that Function.") when the target cannot be resolved.
    static FunctionSheetWindow *showBatch(const BatchFunction &batch, TesselDocument &document);
    static FunctionSheetWindow *showCustomScript(const QString &id, bool inPool, TesselDocument &document);

    /// The sheet windows now open, oldest first.
    static QList<FunctionSheetWindow *> openControllers();

private:
    static FunctionSheetWindow *open(TesselDocument &document, FunctionSheetModel::Setup setup);
};
