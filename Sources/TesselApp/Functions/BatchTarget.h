#pragma once

#include "TesselApp/Functions/BatchExports.h"

#include <TesselPluginAPI/Functions/Function.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class FunctionGraphLibrary;
struct CustomScript;

/// What the Batch menu asks to run.
struct BatchFunction
{
    enum class Kind { function, graph, customScript };
    Kind kind = Kind::function;
    /// The function name, or the graph's or script's id.
    QString value;
    friend bool operator==(const BatchFunction &, const BatchFunction &) = default;
};

/// What one input of a batch takes: one pool object for every item, or each selected object in turn.
struct BatchInputChoice
{
    enum class Kind { object, poolSelection };
    Kind kind = Kind::poolSelection;
    QString id;
    static BatchInputChoice object(const QString &id) { return {Kind::object, id}; }
    static BatchInputChoice poolSelection() { return {Kind::poolSelection, {}}; }
    friend bool operator==(const BatchInputChoice &, const BatchInputChoice &) = default;
};

/// The runnable of a batch: its display name and a maker of fresh function instances (none when
/// it cannot make one).
struct BatchTarget
{
    QString name;
    std::function<FunctionPtr()> make;

    static std::optional<BatchTarget> resolved(const BatchFunction &function);
    /// Never absent; `make` gives none for a name no function is registered under.
    static BatchTarget function(const QString &name);
    /// Absent when the graph file cannot be read; `make` reads it again every time.
    static std::optional<BatchTarget> graph(const QString &id, const std::shared_ptr<FunctionGraphLibrary> &library);
    static BatchTarget customScript(const CustomScript &script);
};

/// What a batch did.
struct BatchOutcome
{
    struct Problem
    {
        QString object;
        QString text;
        friend bool operator==(const Problem &, const Problem &) = default;
    };
    QStringList ran;
    QStringList skipped;
    QList<Problem> failed;
    QList<Problem> notes;
    bool cancelled = false;
    friend bool operator==(const BatchOutcome &, const BatchOutcome &) = default;
};
