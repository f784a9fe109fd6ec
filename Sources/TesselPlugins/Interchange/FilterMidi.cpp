/*
 * Sorts the direct children of the source by their MIDI message kind and adds copies of the wanted
 * ones to a new output object. The four switches declared in the schema are read back in perform
 * under the same keys. Deeper levels are not examined: a child is copied or left out as a whole.
 */
#include "TesselPlugins/Interchange/FilterMidi.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

std::vector<TesselParameter> FilterMidi::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("keepNotes"), QStringLiteral("Keep Notes"), TesselParameterKind::Bool, true),
        TesselParameter::parameterWithKey(
            QStringLiteral("keepCC"), QStringLiteral("Keep CC"), TesselParameterKind::Bool, true),
        TesselParameter::parameterWithKey(
            QStringLiteral("keepPB"), QStringLiteral("Keep Pitch Bend"), TesselParameterKind::Bool, true),
        TesselParameter::parameterWithKey(
            QStringLiteral("keepPC"), QStringLiteral("Keep Program Change"), TesselParameterKind::Bool, true),
    };
}

void FilterMidi::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source) {
        TesselReportError(*this, QStringLiteral("needs a source"));
        return;
    }
    // The fallback for each switch equals its default in parameterSchema, so an unset parameter
    // keeps its kind.
    const bool keepNotes = TesselParamBool(*this, QStringLiteral("keepNotes"), true);
    const bool keepCC = TesselParamBool(*this, QStringLiteral("keepCC"), true);
    const bool keepPB = TesselParamBool(*this, QStringLiteral("keepPB"), true);
    const bool keepPC = TesselParamBool(*this, QStringLiteral("keepPC"), true);
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    for (const TesselObjectPtr &child : TesselObjectList(source->subObjects())) {
        // A child without a message value counts as a note, so keepNotes decides over plain
        // pitched children too.
        const TCValue message = child->nearestValueForKey("midiMessage");
        const QString kind = message.isNull() ? QStringLiteral("noteOn") : TesselValueText(message);
        // A kind that matches none of the four names stays wanted, even with all switches off.
        bool wanted = true;
        if (kind == u"noteOn")
            wanted = keepNotes;
        else if (kind == u"cc")
            wanted = keepCC;
        else if (kind == u"pb")
            wanted = keepPB;
        else if (kind == u"pc")
            wanted = keepPC;
        // A copy is added, so the source keeps its own children.
        if (wanted)
            result->addSubObject(child->copy(), false);
    }
    result->update();
    result->setValueForKey(TesselNameOf(*source) + QStringLiteral("_FltrMidi"), "name");
}
