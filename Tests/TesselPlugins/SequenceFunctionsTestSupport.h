/*
 * Carries a sequence function through one complete run, from registration by way of parameters and
 * inputs to its output, and returns function, context and output together for the tests to
 * inspect.
 */
#pragma once

// Running the sequence functions with contexts that offer, refuse or lack output requests, and
// pool file objects for the text imports.

#include "Support/TesselFunctionRunner.h"

#include <TesselPlugins/Registration/TesselPlugins.h>

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <functional>
#include <ostream>
#include <utility>
#include <vector>

using TesselParameterValues = std::vector<std::pair<QString, TCValue>>;
using TesselInputObjects = std::vector<std::pair<QString, TesselObjectPtr>>;

inline TesselFunctionRun TesselRunSequenceFunction(const QString &name, const TesselParameterValues &parameters,
    const TesselInputObjects &inputs, const std::function<void(TesselRecordingFunctionContext &)> &prepare = {})
{
    // This happens on every call, so registration has to bear being repeated.
    TesselPlugins::registerAll();
    TesselFunctionRun run;
    // The context is prepared before the function receives it, so the output answers are in place
    // when perform() asks for them.
    if (prepare)
        prepare(*run.context);
    run.function = TesselFunctionRegistry::makeFunctionNamed(name);
    // An unknown name returns with function and output empty.
    if (!run.function)
        return run;
    run.function->setContext(run.context);
    for (const auto &[key, value] : parameters)
        run.function->setValueForKey(value, key);
    for (const auto &[purpose, object] : inputs)
        run.function->setInputObject(object, purpose);
    run.function->perform();
    run.output = run.function->output();
    return run;
}

inline TesselObjectPtr TesselMakeDataFile(const QString &path)
{
    const auto file = TesselObject::make<DataFile>();
    // Only a null path leaves the file object without one; an empty, non-null string is still set.
    if (!path.isNull())
        file->setFilePath(path);
    return file;
}

/// Failure messages show texts as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
