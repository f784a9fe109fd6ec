/*
 * Makes one function of each registered name to read its traits, and files the names into lists
 * kept for the life of the process. The menus are a separate step: groupedMenus() takes whatever
 * names the caller gives, matches them against a fixed table of groups and gathers the leftovers
 * in a last group. Table and registry know nothing of each other, so a name may stand in one and
 * not in the other.
 */
#include "TesselApp/Functions/FunctionCatalog.h"

#include "TesselApp/Preferences/ShortcutFunctions.h"

#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <algorithm>

const FunctionCatalog &FunctionCatalog::shared()
{
    // The first call, whoever makes it, fixes the lists. Code that runs before the plug-ins have
    // registered must not call this, or their functions stay out of the shared catalog.
    static const FunctionCatalog catalog = computed();
    return catalog;
}

FunctionCatalog FunctionCatalog::computed()
{
    FunctionCatalog catalog;
    for (const QString &name : TesselFunctionRegistry::registeredFunctionNames()) {
        const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(name);
        // A name that yields no function is skipped before the first append, so it gets into none
        // of the lists.
        if (!function)
            continue;
        catalog.allFunctions.append(name);
        const std::vector<TesselInputDescriptor> inputs = function->inputDescriptors();
        // The size is tested before front(), which must not be called on an empty vector. Whatever
        // passes here also passes the test for inputFunctions below, so the selection functions
        // are a subset of those.
        if (function->needsInput() && function->worksOnSelection() && inputs.size() == 1
            && inputs.front().type() == u"TesselObject")
            catalog.selectionFunctions.append(name);
        if (function->hasParameters())
            catalog.functionsWithParameters.insert(name);
        if (function->needsInput() && !inputs.empty())
            catalog.inputFunctions.append(name);
    }
    // The registry's order is not relied on. The names with parameters are missing here because a
    // QSet has no order to sort.
    for (QStringList *list : {&catalog.allFunctions, &catalog.selectionFunctions, &catalog.inputFunctions})
        std::sort(list->begin(), list->end());
    return catalog;
}

// Handing over a lambda, not the list itself, puts off the call to shared(). Passing the list
// would compute the catalog at the moment of installing.
void FunctionCatalog::installShortcutFunctions()
{
    // Asked only when the pane is built, after the plug-ins have registered theirs.
    ShortcutFunctions::install([] { return shared().selectionFunctions; });
}

const QList<FunctionCatalog::Group> &FunctionCatalog::categories()
{
    // A member that is not registered does no harm, as groupedMenus() shows just the names it was
    // given. A name listed under two titles would appear in both menus.
    static const QList<Group> table{
        {QStringLiteral("Conversion"),
            {QStringLiteral("Auto2Env"), QStringLiteral("Auto2Seq"), QStringLiteral("Coll2Seq"),
                QStringLiteral("Env2Auto"), QStringLiteral("Freq2Seq"), QStringLiteral("Midi2Seq"),
                QStringLiteral("MusicXML2Seq"), QStringLiteral("PiCo2Auto"), QStringLiteral("Seq2Auto"),
                QStringLiteral("Seq2PitchContour")}},
        {QStringLiteral("Dynamics"),
            {QStringLiteral("AlignOnVolume"), QStringLiteral("ApplyEnvelope"), QStringLiteral("Cresc"),
                QStringLiteral("Decresc"), QStringLiteral("EnvelopeGate"), QStringLiteral("EnvPow"),
                QStringLiteral("EqlDstrbtn_Volume"), QStringLiteral("ExtractEnvSequence"), QStringLiteral("Gate"),
                QStringLiteral("Normalise"), QStringLiteral("NormaliseEnvelope"), QStringLiteral("Sum")}},
        {QStringLiteral("Pitch & Frequency"),
            {QStringLiteral("AlignOnFreq"), QStringLiteral("ApplyPitchContour"), QStringLiteral("CreatePitchGrid"),
                QStringLiteral("EqlDstrbtn_Freq"), QStringLiteral("EqlDstrbtn_Pitch"),
                QStringLiteral("ExtractFrequencyVertexes"), QStringLiteral("FilterGlissandi"),
                QStringLiteral("FixGlissandoEndPoints"), QStringLiteral("FixGlissandoStartPoints"),
                QStringLiteral("PitchQuantisation"), QStringLiteral("Transpose")}},
        {QStringLiteral("Time & Rhythm"),
            {QStringLiteral("CreateTimeGrid"), QStringLiteral("EqlDstrbtn_Start"), QStringLiteral("Legato"),
                QStringLiteral("ReverseLegato"), QStringLiteral("Shuffle"), QStringLiteral("SplitWithSeq"),
                QStringLiteral("TempoChange"), QStringLiteral("TimeQuantisation"), QStringLiteral("WarpToGrid")}},
        {QStringLiteral("Set Operations"),
            {QStringLiteral("Sets_Difference"), QStringLiteral("Sets_Intersection"), QStringLiteral("Sets_SymDiff"),
                QStringLiteral("Sets_Union"), QStringLiteral("Sets_UnionNoDoubles")}},
        {QStringLiteral("Analysis"),
            {QStringLiteral("ApplyFFT"), QStringLiteral("Audio2Envelope"), QStringLiteral("Audio2FFT"),
                QStringLiteral("Env2Seq"), QStringLiteral("FFT2PitchContour"), QStringLiteral("FFT2Seq"),
                QStringLiteral("ResampleEnvelope")}},
        {QStringLiteral("Mapping & Parameters"),
            {QStringLiteral("ApplyFormula"), QStringLiteral("ApplyValueList"), QStringLiteral("ApplyValuesFromSeq"),
                QStringLiteral("ColourByKey"), QStringLiteral("CopyValues"), QStringLiteral("FilterMidi"),
                QStringLiteral("FoldByParameter"), QStringLiteral("MapDynamicExpr"), QStringLiteral("MapValues"),
                QStringLiteral("RemoveParameter"), QStringLiteral("SetCSInstr"), QStringLiteral("SetParameter")}},
        {QStringLiteral("Structure & Order"),
            {QStringLiteral("Join"), QStringLiteral("JoinSimilar"), QStringLiteral("MainVoice"),
                QStringLiteral("Sort")}},
        {QStringLiteral("Export"),
            {QStringLiteral("ExportDescriptionListing"), QStringLiteral("ExportFFTFile"),
                QStringLiteral("ExportLilyPond"), QStringLiteral("ExportMIDIFile"), QStringLiteral("ExportMusicXML"),
                QStringLiteral("ExportParameterListing"), QStringLiteral("ExportSequence"),
                QStringLiteral("ExportSubObjects")}},
    };
    return table;
}

const QSet<QString> &FunctionCatalog::categorized()
{
    static const QSet<QString> members = [] {
        QSet<QString> all;
        for (const Group &group : categories())
            for (const QString &name : group.second)
                all.insert(name);
        return all;
    }();
    return members;
}

QList<FunctionCatalog::Group> FunctionCatalog::groupedMenus(const QStringList &names)
{
    const QSet<QString> given(names.begin(), names.end());
    QList<Group> groups;
    for (const auto &[title, members] : categories()) {
        QStringList present;
        for (const QString &name : members)
            if (given.contains(name))
                present.append(name);
        // QString's < compares code units, so capitals come before small letters: "EnvPow" sorts
        // ahead of "EnvelopeGate", although the table stores them the other way round.
        std::sort(present.begin(), present.end());
        groups.append({title, present});
    }
    // "Other" is appended after this sort so that it stays last. Given Transpose, Gate and an
    // unlisted Foo, the result is Dynamics with Gate, Pitch & Frequency with Transpose, then Other
    // with Foo; sorted along with the rest, Other would come before Pitch & Frequency.
    std::sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) { return a.first < b.first; });
    QStringList other;
    for (const QString &name : given)
        if (!categorized().contains(name))
            other.append(name);
    // The names were read from a QSet, whose order can differ from run to run.
    std::sort(other.begin(), other.end());
    groups.append({QStringLiteral("Other"), other});
    groups.removeIf([](const Group &group) { return group.second.isEmpty(); });
    return groups;
}
