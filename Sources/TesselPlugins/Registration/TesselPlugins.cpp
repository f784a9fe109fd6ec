/*
 * Holds the fixed table of the built-in functions and feeds the application's registries from it.
 * Each row pairs a public name with a pointer to the factory of its class; functionClasses() calls
 * those factories, and both the name list and registerAll() go through it, so they agree in
 * content and order. Recipes follow the same pattern with a short list in place of a table. The
 * inspector's choice lists are partly read back from the parameters of functions in the table,
 * which ties what a user can pick there to what the function offers. Apart from the constant table
 * no state is kept here.
 */
#include "TesselPlugins/Registration/TesselPlugins.h"

#include "TesselPlugins/Conventions/Transpose.h"
#include "TesselPlugins/Distributions/AlignOnFreq.h"
#include "TesselPlugins/Distributions/AlignOnVolume.h"
#include "TesselPlugins/Distributions/Cresc.h"
#include "TesselPlugins/Distributions/Decresc.h"
#include "TesselPlugins/Distributions/EqlDstrbtn_Freq.h"
#include "TesselPlugins/Distributions/EqlDstrbtn_Pitch.h"
#include "TesselPlugins/Distributions/EqlDstrbtn_Start.h"
#include "TesselPlugins/Distributions/EqlDstrbtn_Volume.h"
#include "TesselPlugins/Distributions/Normalise.h"
#include "TesselPlugins/Formula/ApplyFormula.h"
#include "TesselPlugins/Glissando/FilterGlissandi.h"
#include "TesselPlugins/Glissando/FixGlissandoEndPoints.h"
#include "TesselPlugins/Glissando/FixGlissandoStartPoints.h"
#include "TesselPlugins/Grids/CreatePitchGrid.h"
#include "TesselPlugins/Grids/CreateTimeGrid.h"
#include "TesselPlugins/Grids/PitchQuantisation.h"
#include "TesselPlugins/Grids/SplitWithSeq.h"
#include "TesselPlugins/Grids/TimeQuantisation.h"
#include "TesselPlugins/Grids/WarpToGrid.h"
#include "TesselPlugins/Interchange/ExportLilyPond.h"
#include "TesselPlugins/Interchange/ExportMIDIFile.h"
#include "TesselPlugins/Interchange/ExportMusicXML.h"
#include "TesselPlugins/Interchange/FilterMidi.h"
#include "TesselPlugins/Interchange/Midi2Seq.h"
#include "TesselPlugins/Interchange/MusicXML2Seq.h"
#include "TesselPlugins/ParameterEdits/ColourByKey.h"
#include "TesselPlugins/ParameterEdits/CopyValues.h"
#include "TesselPlugins/ParameterEdits/MapDynamicExpr.h"
#include "TesselPlugins/ParameterEdits/MapValues.h"
#include "TesselPlugins/ParameterEdits/RemoveParameter.h"
#include "TesselPlugins/ParameterEdits/SetCSInstr.h"
#include "TesselPlugins/ParameterEdits/SetParameter.h"
#include "TesselPlugins/Recipe/TimeGridRecipe.h"
#include "TesselPlugins/TimeEdits/Legato.h"
#include "TesselPlugins/TimeEdits/ReverseLegato.h"
#include "TesselPlugins/TimeEdits/Shuffle.h"
#include "TesselPlugins/TimeEdits/Sort.h"
#include "TesselPlugins/TimeEdits/TempoChange.h"
#include "TesselPlugins/ApplyValues/ApplyPitchContour.h"
#include "TesselPlugins/ApplyValues/ApplyValueList.h"
#include "TesselPlugins/ApplyValues/ApplyValuesFromSeq.h"
#include "TesselPlugins/ApplyValues/FoldByParameter.h"
#include "TesselPlugins/Reductions/Join.h"
#include "TesselPlugins/Reductions/JoinSimilar.h"
#include "TesselPlugins/Reductions/MainVoice.h"
#include "TesselPlugins/Reductions/Sum.h"
#include "TesselPlugins/SequenceAnalysis/ExtractEnvSequence.h"
#include "TesselPlugins/SequenceAnalysis/ExtractFrequencyVertexes.h"
#include "TesselPlugins/SequenceAnalysis/Gate.h"
#include "TesselPlugins/SequenceAnalysis/Seq2PitchContour.h"
#include "TesselPlugins/SequenceFiles/ExportDescriptionListing.h"
#include "TesselPlugins/SequenceFiles/ExportParameterListing.h"
#include "TesselPlugins/SequenceFiles/ExportSequence.h"
#include "TesselPlugins/SequenceFiles/ExportSubObjects.h"
#include "TesselPlugins/Sets/Sets_Difference.h"
#include "TesselPlugins/Sets/Sets_Intersection.h"
#include "TesselPlugins/Sets/Sets_SymDiff.h"
#include "TesselPlugins/Sets/Sets_Union.h"
#include "TesselPlugins/Sets/Sets_UnionNoDoubles.h"
#include "TesselPlugins/TextImports/Coll2Seq.h"
#include "TesselPlugins/TextImports/Freq2Seq.h"
#include "TesselPlugins/Automation/Auto2Env.h"
#include "TesselPlugins/Automation/Auto2Seq.h"
#include "TesselPlugins/Automation/Env2Auto.h"
#include "TesselPlugins/Automation/PiCo2Auto.h"
#include "TesselPlugins/Automation/Seq2Auto.h"
#include "TesselPlugins/Envelopes/ApplyEnvelope.h"
#include "TesselPlugins/Envelopes/Audio2Envelope.h"
#include "TesselPlugins/Envelopes/Env2Seq.h"
#include "TesselPlugins/Envelopes/EnvPow.h"
#include "TesselPlugins/Envelopes/EnvelopeGate.h"
#include "TesselPlugins/Envelopes/NormaliseEnvelope.h"
#include "TesselPlugins/Envelopes/ResampleEnvelope.h"
#include "TesselPlugins/NoteTracking/ApplyFFT.h"
#include "TesselPlugins/NoteTracking/FFT2Seq.h"
#include "TesselPlugins/Pitch/FFT2PitchContour.h"
#include "TesselPlugins/Spectra/Audio2FFT.h"
#include "TesselPlugins/Spectra/ExportFFTFile.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselPluginAPI/Registries/RecipeRegistry.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPluginAPI/Registries/TesselInspectorChoiceRegistry.h>

namespace {

// A constant function pointer for each class T: built<Sum> is the address of
// TesselFunctionClass::of<Sum>. Naming it in the table calls nothing; the class object is made
// when a caller invokes the pointer.
template <class T> constexpr TesselFunctionClass (*built)() = &TesselFunctionClass::of<T>;

// The row order is the order in which the functions are listed and registered. The array size is
// fixed by rowCount in the header, so the two must change together: a row too many does not
// compile, while a row too few leaves a last row with a null name and a null pointer. All
// initialisers are constant expressions, so the table is ready before any dynamic initialisation
// runs.
const std::array<TesselPlugins::Row, TesselPlugins::rowCount> kTable{{
    {"AlignOnFreq", built<AlignOnFreq>},
    {"AlignOnVolume", built<AlignOnVolume>},
    {"ApplyPitchContour", built<ApplyPitchContour>},
    {"ApplyValuesFromSeq", built<ApplyValuesFromSeq>},
    {"FoldByParameter", built<FoldByParameter>},
    {"Seq2Auto", built<Seq2Auto>},
    {"Auto2Seq", built<Auto2Seq>},
    {"Auto2Env", built<Auto2Env>},
    {"Env2Auto", built<Env2Auto>},
    {"PiCo2Auto", built<PiCo2Auto>},
    {"Cresc", built<Cresc>},
    {"Decresc", built<Decresc>},
    {"Audio2Envelope", built<Audio2Envelope>},
    {"ApplyEnvelope", built<ApplyEnvelope>},
    {"EnvelopeGate", built<EnvelopeGate>},
    {"ResampleEnvelope", built<ResampleEnvelope>},
    {"Env2Seq", built<Env2Seq>},
    {"NormaliseEnvelope", built<NormaliseEnvelope>},
    {"EnvPow", built<EnvPow>},
    {"Audio2FFT", built<Audio2FFT>},
    {"FFT2PitchContour", built<FFT2PitchContour>},
    {"FFT2Seq", built<FFT2Seq>},
    {"ApplyFFT", built<ApplyFFT>},
    {"EqlDstrbtn_Start", built<EqlDstrbtn_Start>},
    {"EqlDstrbtn_Volume", built<EqlDstrbtn_Volume>},
    {"EqlDstrbtn_Freq", built<EqlDstrbtn_Freq>},
    {"EqlDstrbtn_Pitch", built<EqlDstrbtn_Pitch>},
    {"Freq2Seq", built<Freq2Seq>},
    {"Coll2Seq", built<Coll2Seq>},
    {"FilterGlissandi", built<FilterGlissandi>},
    {"FixGlissandoStartPoints", built<FixGlissandoStartPoints>},
    {"FixGlissandoEndPoints", built<FixGlissandoEndPoints>},
    {"WarpToGrid", built<WarpToGrid>},
    {"TimeQuantisation", built<TimeQuantisation>},
    {"SplitWithSeq", built<SplitWithSeq>},
    {"CreateTimeGrid", built<CreateTimeGrid>},
    {"CreatePitchGrid", built<CreatePitchGrid>},
    {"ExportSequence", built<ExportSequence>},
    {"ExportSubObjects", built<ExportSubObjects>},
    {"ExportParameterListing", built<ExportParameterListing>},
    {"ExportDescriptionListing", built<ExportDescriptionListing>},
    {"ApplyValueList", built<ApplyValueList>},
    {"ExportLilyPond", built<ExportLilyPond>},
    {"ExportMusicXML", built<ExportMusicXML>},
    {"ExportMIDIFile", built<ExportMIDIFile>},
    {"ExportFFTFile", built<ExportFFTFile>},
    {"MapDynamicExpr", built<MapDynamicExpr>},
    {"ColourByKey", built<ColourByKey>},
    {"Midi2Seq", built<Midi2Seq>},
    {"FilterMidi", built<FilterMidi>},
    {"MusicXML2Seq", built<MusicXML2Seq>},
    {"Normalise", built<Normalise>},
    {"SetParameter", built<SetParameter>},
    {"SetCSInstr", built<SetCSInstr>},
    {"CopyValues", built<CopyValues>},
    {"ApplyFormula", built<ApplyFormula>},
    {"MapValues", built<MapValues>},
    {"PitchQuantisation", built<PitchQuantisation>},
    {"MainVoice", built<MainVoice>},
    {"JoinSimilar", built<JoinSimilar>},
    {"Join", built<Join>},
    {"RemoveParameter", built<RemoveParameter>},
    {"Legato", built<Legato>},
    {"ReverseLegato", built<ReverseLegato>},
    {"Shuffle", built<Shuffle>},
    {"Gate", built<Gate>},
    {"ExtractEnvSequence", built<ExtractEnvSequence>},
    {"ExtractFrequencyVertexes", built<ExtractFrequencyVertexes>},
    {"Seq2PitchContour", built<Seq2PitchContour>},
    {"Sets_Union", built<Sets_Union>},
    {"Sets_UnionNoDoubles", built<Sets_UnionNoDoubles>},
    {"Sets_Intersection", built<Sets_Intersection>},
    {"Sets_Difference", built<Sets_Difference>},
    {"Sets_SymDiff", built<Sets_SymDiff>},
    {"Sort", built<Sort>},
    {"Sum", built<Sum>},
    {"TempoChange", built<TempoChange>},
    {"Transpose", built<Transpose>},
}};

// Takes the choices of one function parameter and registers them for the object property that
// receives the chosen value. The two keys may differ, which is why both are passed. An unknown
// function name, a row without a class, or a parameter that is absent or has no choices ends
// without registering anything and without a message, so a renamed key shows up only as a missing
// list.
void registerChoicesFrom(
    const char *functionName, const QString &parameterKey, const QString &valueKey, const QString &objectType)
{
    for (const TesselPlugins::Row &row : kTable) {
        // qstrcmp compares the text; comparing the two char pointers with == would compare
        // addresses. The null test must come before the pointer is called below.
        if (qstrcmp(row.name, functionName) != 0 || !row.functionClass)
            continue;
        // The schema is a virtual member of the function, so an instance has to exist to be asked.
        // It serves for this query alone and is released on return.
        const FunctionPtr function = row.functionClass().make();
        if (!function)
            return;
        // Both the key and the presence of choices are tested before the dereference, since a
        // parameter such as a plain number need not have a list.
        for (const TesselParameter &parameter : function->parameterSchema())
            if (parameter.key() == parameterKey && parameter.choices())
                TesselInspectorChoiceRegistry::registerChoices(*parameter.choices(), valueKey, objectType);
        // Names in the table are unique, so nothing further down can match.
        return;
    }
}

} // namespace

// Hands out the table itself, not a copy. Rows with a null pointer are included, so a caller has
// to test functionClass before calling it.
const std::array<TesselPlugins::Row, TesselPlugins::rowCount> &TesselPlugins::classTable()
{
    return kTable;
}

// Builds the class objects afresh on each call and returns them by value, so callers own the
// result. Rows without a factory are skipped; the vector can therefore be shorter than rowCount,
// and its indices need not match those of the table.
std::vector<TesselFunctionClass> TesselPlugins::functionClasses()
{
    std::vector<TesselFunctionClass> classes;
    classes.reserve(rowCount);
    for (const Row &row : kTable)
        if (row.functionClass)
            classes.push_back(row.functionClass());
    return classes;
}

// The names come from the class objects and not from the name column of the table, so a row that
// has no class yet is absent here though classTable() shows it.
QStringList TesselPlugins::functionClassNames()
{
    QStringList names;
    // The range expression is a temporary vector, which the loop keeps alive until it ends; the
    // reference to each element is valid for that long.
    for (const TesselFunctionClass &functionClass : functionClasses())
        names.append(functionClass.name());
    return names;
}

// Passes the classes on in table order. Adding a function takes its include, a row in the table
// and a higher rowCount; nothing needs to change here.
void TesselPlugins::registerAll()
{
    for (const TesselFunctionClass &functionClass : functionClasses())
        TesselFunctionRegistry::registerFunctionClass(functionClass);
}

// The single place where recipes are listed: an entry added here reaches both recipeClassNames()
// and registerAllRecipes().
std::vector<TesselRecipeClass> TesselPlugins::recipeClasses()
{
    return {TesselRecipeClass::of<TimeGridRecipe>()};
}

QStringList TesselPlugins::recipeClassNames()
{
    QStringList names;
    for (const TesselRecipeClass &recipeClass : recipeClasses())
        names.append(recipeClass.name());
    return names;
}

// Independent of registerAll(): neither reads anything that the other has set up in this class.
void TesselPlugins::registerAllRecipes()
{
    for (const TesselRecipeClass &recipeClass : recipeClasses())
        RecipeRegistry::registerRecipeClass(recipeClass);
}

// Works from the table and not from the function registry, so within this class it does not depend
// on registerAll() having run first.
void TesselPlugins::registerInspectorChoices()
{
    // The choices of the "window" parameter of Audio2FFT are offered for the "windowType" value of
    // an "FFT" object. The function name must match a table row exactly, and the parameter key
    // must match the schema of that function.
    registerChoicesFrom("Audio2FFT", QStringLiteral("window"), QStringLiteral("windowType"), QStringLiteral("FFT"));
    registerChoicesFrom(
        "Audio2Envelope", QStringLiteral("aggregation"), QStringLiteral("envelopeMeasure"), QStringLiteral("Envelope"));
    // These two keys share one list, which comes straight from Automation and not from a
    // function's parameter, so registerChoicesFrom() is not used.
    for (const QString &key : {QStringLiteral("autoShape"), QStringLiteral("panShape")})
        TesselInspectorChoiceRegistry::registerChoices(Automation::shapeNames(), key, QString());
}
