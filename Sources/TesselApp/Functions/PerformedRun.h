#pragma once

#include "TesselApp/Functions/TesselAppFunctionContext.h"

#include <TesselPluginAPI/Functions/Function.h>

#include <QtCore/QStringList>

#include <memory>
#include <optional>

/// One performed run, handed from performing to taking the result in. It owns the function and
/// its context (the function holds the context only weakly).
struct PerformedRun
{
    struct Splice
    {
        /// The edited sequence that held the selected events when the inputs were bound.
        TesselObjectPtr host;
        /// Those events (the document's objects), in the host's child order.
        TesselObjectList targets;
    };

    FunctionPtr fn;
    std::shared_ptr<TesselAppFunctionContext> ctx;
    QString name;
    std::optional<Splice> splice;
    /// The text names of the objects given for object inputs, in input order.
    QStringList copiedInputNames;
    /// Every document object an input was copied from, in input order.
    TesselObjectList copiedOriginals;
    /// The first source-file object among the object inputs.
    TesselObjectPtr sourceFile;
};
