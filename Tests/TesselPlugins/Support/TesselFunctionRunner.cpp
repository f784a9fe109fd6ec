/*
 * Builds small event sequences and runs a registered function by name against a recording context,
 * handing back the context, the function and its output together. Every run registers the built-in
 * functions first, so a test needs no setup of its own. Results are inspected after the run
 * through the returned struct.
 */
#include "TesselFunctionRunner.h"

#include <TesselPlugins/Registration/TesselPlugins.h>

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

TesselObjectPtr TesselMakeEvent(const TesselEventSpec &wanted)
{
    const TesselObjectPtr event = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
    event->setValueForKey(wanted.start, TCKey("start"));
    event->setValueForKey(wanted.duration, TCKey("duration"));
    // Extra values are applied last, so an entry keyed "start" or "duration" replaces the one set
    // above.
    for (const TCDictionaryEntry &entry : wanted.values)
        event->setValueForKey(entry.value, entry.key);
    return event;
}

TesselObjectPtr TesselMakeSequence(const std::vector<TesselEventSpec> &events, const QString &name)
{
    const TesselObjectPtr sequence = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
    sequence->setValueForKey(name, TCKey("name"));
    for (const TesselEventSpec &wanted : events)
        sequence->addSubObject(TesselMakeEvent(wanted), false);
    // One update after the loop covers all the children. It also runs for an empty list.
    sequence->update();
    return sequence;
}

TesselFunctionRun TesselRunFunction(const QString &name, std::initializer_list<std::pair<QString, TCValue>> parameters,
    std::initializer_list<std::pair<QString, TesselObjectPtr>> inputs, std::optional<double> timelineOffset)
{
    TesselPlugins::registerAll();
    TesselFunctionRun run;
    run.context->timelineOffset = timelineOffset;
    run.function = TesselFunctionRegistry::makeFunctionNamed(name);
    // An unknown name returns a run with a null function and output but a usable context, so
    // callers can tell this from a function that ran and failed.
    if (!run.function)
        return run;
    run.function->setContext(run.context);
    for (const auto &[key, value] : parameters)
        run.function->setValueForKey(value, key);
    // Purposes pass through currentPurpose together with the function's name, so the object is set
    // under the purpose the registry gives back.
    for (const auto &[purpose, object] : inputs)
        run.function->setInputObject(object, TesselFunctionRegistry::currentPurpose(purpose, name));
    run.function->perform();
    run.output = run.function->output();
    return run;
}

std::vector<double> TesselChildReals(const TesselObjectPtr &sequence, const char *key)
{
    std::vector<double> values;
    // The values keep the order of the children. The sequence itself must not be null.
    for (const TesselObjectPtr &child : sequence->subObjects())
        values.push_back(TOReadReal(child->valueForKey(key)));
    return values;
}
