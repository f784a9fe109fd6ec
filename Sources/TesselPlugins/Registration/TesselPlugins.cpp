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

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselPluginAPI/Registries/RecipeRegistry.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPluginAPI/Registries/TesselInspectorChoiceRegistry.h>

namespace {

template <class T> constexpr TesselFunctionClass (*built)() = &TesselFunctionClass::of<T>;
constexpr TesselFunctionClass (*pending)() = nullptr;

const std::array<TesselPlugins::Row, TesselPlugins::rowCount> kTable{{
    {"AlignOnFreq", built<AlignOnFreq>},
    {"AlignOnVolume", built<AlignOnVolume>},
    {"ApplyPitchContour", pending},
    {"ApplyValuesFromSeq", pending},
    {"FoldByParameter", pending},
    {"Seq2Auto", pending},
    {"Auto2Seq", pending},
    {"Auto2Env", pending},
    {"Env2Auto", pending},
    {"PiCo2Auto", pending},
    {"Cresc", built<Cresc>},
    {"Decresc", built<Decresc>},
    {"Audio2Envelope", pending},
    {"ApplyEnvelope", pending},
    {"EnvelopeGate", pending},
    {"ResampleEnvelope", pending},
    {"Env2Seq", pending},
    {"NormaliseEnvelope", pending},
    {"EnvPow", pending},
    {"Audio2FFT", pending},
    {"FFT2PitchContour", pending},
    {"FFT2Seq", pending},
    {"ApplyFFT", pending},
    {"EqlDstrbtn_Start", built<EqlDstrbtn_Start>},
    {"EqlDstrbtn_Volume", built<EqlDstrbtn_Volume>},
    {"EqlDstrbtn_Freq", built<EqlDstrbtn_Freq>},
    {"EqlDstrbtn_Pitch", built<EqlDstrbtn_Pitch>},
    {"Freq2Seq", pending},
    {"Coll2Seq", pending},
    {"FilterGlissandi", built<FilterGlissandi>},
    {"FixGlissandoStartPoints", built<FixGlissandoStartPoints>},
    {"FixGlissandoEndPoints", built<FixGlissandoEndPoints>},
    {"WarpToGrid", built<WarpToGrid>},
    {"TimeQuantisation", built<TimeQuantisation>},
    {"SplitWithSeq", built<SplitWithSeq>},
    {"CreateTimeGrid", built<CreateTimeGrid>},
    {"CreatePitchGrid", built<CreatePitchGrid>},
    {"ExportSequence", pending},
    {"ExportSubObjects", pending},
    {"ExportParameterListing", pending},
    {"ExportDescriptionListing", pending},
    {"ApplyValueList", pending},
    {"ExportLilyPond", built<ExportLilyPond>},
    {"ExportMusicXML", built<ExportMusicXML>},
    {"ExportMIDIFile", built<ExportMIDIFile>},
    {"ExportFFTFile", pending},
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
    {"MainVoice", pending},
    {"JoinSimilar", pending},
    {"Join", pending},
    {"RemoveParameter", built<RemoveParameter>},
    {"Legato", built<Legato>},
    {"ReverseLegato", built<ReverseLegato>},
    {"Shuffle", built<Shuffle>},
    {"Gate", pending},
    {"ExtractEnvSequence", pending},
    {"ExtractFrequencyVertexes", pending},
    {"Seq2PitchContour", pending},
    {"Sets_Union", pending},
    {"Sets_UnionNoDoubles", pending},
    {"Sets_Intersection", pending},
    {"Sets_Difference", pending},
    {"Sets_SymDiff", pending},
    {"Sort", built<Sort>},
    {"Sum", pending},
    {"TempoChange", built<TempoChange>},
    {"Transpose", built<Transpose>},
}};

void registerChoicesFrom(
    const char *functionName, const QString &parameterKey, const QString &valueKey, const QString &objectType)
{
    for (const TesselPlugins::Row &row : kTable) {
        if (qstrcmp(row.name, functionName) != 0 || !row.functionClass)
            continue;
        const FunctionPtr function = row.functionClass().make();
        if (!function)
            return;
        for (const TesselParameter &parameter : function->parameterSchema())
            if (parameter.key() == parameterKey && parameter.choices())
                TesselInspectorChoiceRegistry::registerChoices(*parameter.choices(), valueKey, objectType);
        return;
    }
}

} // namespace

const std::array<TesselPlugins::Row, TesselPlugins::rowCount> &TesselPlugins::classTable()
{
    return kTable;
}

std::vector<TesselFunctionClass> TesselPlugins::functionClasses()
{
    std::vector<TesselFunctionClass> classes;
    classes.reserve(rowCount);
    for (const Row &row : kTable)
        if (row.functionClass)
            classes.push_back(row.functionClass());
    return classes;
}

QStringList TesselPlugins::functionClassNames()
{
    QStringList names;
    for (const TesselFunctionClass &functionClass : functionClasses())
        names.append(functionClass.name());
    return names;
}

void TesselPlugins::registerAll()
{
    for (const TesselFunctionClass &functionClass : functionClasses())
        TesselFunctionRegistry::registerFunctionClass(functionClass);
}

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

void TesselPlugins::registerAllRecipes()
{
    for (const TesselRecipeClass &recipeClass : recipeClasses())
        RecipeRegistry::registerRecipeClass(recipeClass);
}

void TesselPlugins::registerInspectorChoices()
{
    registerChoicesFrom("Audio2FFT", QStringLiteral("window"), QStringLiteral("windowType"), QStringLiteral("FFT"));
    registerChoicesFrom(
        "Audio2Envelope", QStringLiteral("aggregation"), QStringLiteral("envelopeMeasure"), QStringLiteral("Envelope"));
    for (const QString &key : {QStringLiteral("autoShape"), QStringLiteral("panShape")})
        TesselInspectorChoiceRegistry::registerChoices(Automation::shapeNames(), key, QString());
}
