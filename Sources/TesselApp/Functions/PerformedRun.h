#pragma once

#include "TesselApp/Functions/TesselAppFunctionContext.h"
#include "TesselApp/Pool/FunctionResultIdentity.h"

#include <TesselPluginAPI/Functions/Function.h>

#include <QtCore/QStringList>

#include <cstdint>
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
        /// Gathered with the targets: the ids of their subtrees, whether one of them locks a key,
        /// and the host's subtree revision when the gathering began. While that revision stands,
        /// they hold at the take-in.
        QSet<QString> adoptable;
        bool locksAnyKey = false;
        std::uint64_t hostRevision = 0;
        /// The ids the results took over on the thread that performed the run, when it could.
        std::shared_ptr<FunctionResultIdentity::Adoption> adoption;
        /// The selection the targets were gathered from, kept shared: an unchanged one compares
        /// equal without a look-up per id.
        QSet<QString> selection;
        /// Whether a target held children when gathered; while the host's revision stands, it holds
        /// at the take-in, which then reads no target again.
        bool targetsHoldChildren = true;
        /// The results' latest end, read on the thread that performed the run while they were its
        /// alone: the host's duration when they are all its children and none changed since.
        std::shared_ptr<std::optional<double>> resultsLatestEnd = std::make_shared<std::optional<double>>();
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
