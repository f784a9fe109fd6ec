#pragma once

#include "TesselRecordingContexts.h"

#include <TesselPluginAPI/Functions/Function.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

/// A small sequence: events given as (start, duration) plus optional extra values.
struct TesselEventSpec
{
    TesselEventSpec(double start, double duration, TCDictionary values = {})
        : start(start)
        , duration(duration)
        , values(std::move(values))
    { }
    double start;
    double duration;
    TCDictionary values;
};
TesselObjectPtr TesselMakeSequence(const std::vector<TesselEventSpec> &events, const QString &name = "seq");
TesselObjectPtr TesselMakeEvent(const TesselEventSpec &wanted);

/// Runs one function by name from the registry (registering the built-ins first).
struct TesselFunctionRun
{
    std::shared_ptr<TesselRecordingFunctionContext> context = std::make_shared<TesselRecordingFunctionContext>();
    FunctionPtr function;
    TesselObjectPtr output;
};
TesselFunctionRun TesselRunFunction(const QString &name, std::initializer_list<std::pair<QString, TCValue>> parameters,
    std::initializer_list<std::pair<QString, TesselObjectPtr>> inputs, std::optional<double> timelineOffset = {});

/// The children's values for a key, as reals.
std::vector<double> TesselChildReals(const TesselObjectPtr &sequence, const char *key);
