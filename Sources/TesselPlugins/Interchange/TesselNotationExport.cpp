/*
 * Turns the leaf objects below a source into a flat list of events plus a block of settings, has
 * the exporter in use engrave them as LilyPond or MusicXML text, and saves that text to a file
 * named by the context. TesselPerformNotationExport works in a fixed order: collect leaves, build
 * events, check tempo and metre, fill the other settings, export, then ask for a path and write. A
 * step that fails returns at once, so the file is written only after the engraving has succeeded.
 * The schema function describes the parameters that the same run reads back by key.
 */
#include "TesselPlugins/Interchange/TesselNotationExport.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Interchange/ExportMIDIFile.h"
#include "TesselPlugins/Interchange/TesselNotationExporting.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCFiles.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QFileInfo>

#include <algorithm>

namespace {

// Used by the schema and again by textOr in the export, so the default offered to the user and the
// one applied to an unset value cannot drift apart.
const char *const kDefaultThresholds = "ffff=-5 fff=-10 ff=-15 f=-20 mf=-25 mp=-30 p=-35 pp=-40 ppp=-45 pppp=-50";
const char *const kByRange = "by range (up to 4 staves)";

// Falls back to the given default only when the stored value is null. Text that was set, even to
// nothing, goes through TesselParamString instead and does not bring the default back.
QString textOr(const Function &function, const char *key, const char *schemaDefault)
{
    const QString key16 = QString::fromLatin1(key);
    return function.valueForKey(key16).isNull() ? QString::fromUtf8(schemaDefault) : TesselParamString(function, key16);
}

} // namespace

void TOCollectLeaves(const TesselObjectPtr &object, TesselObjectList &list)
{
    TXMFCollectLeaves(object, list);
}

QString TOAnnotationStringValue(const TCValue &value)
{
    return TesselValueText(value);
}

// Builds the common parameters first and then appends those that depend on the flavour. The
// endings differ in order as well as content: LilyPond adds its two own parameters, then staves
// before annotationKey, while MusicXML puts annotationKey before staves. The keys must match the
// strings that TesselPerformNotationExport looks up.
std::vector<TesselParameter> TesselNotationExportSchema(TesselNotationFlavour flavour)
{
    using K = TesselParameterKind;
    std::vector<TesselParameter> schema{
        TesselParameter::parameterWithKey(QStringLiteral("tempo"), QStringLiteral("Tempo (BPM)"), K::Number, 120.0),
        TesselParameter::parameterWithKey(
            QStringLiteral("beatsPerMeasure"), QStringLiteral("Beats per measure"), K::Integer, 1),
        TesselParameter::parameterWithKey(
            QStringLiteral("beatUnit"), QStringLiteral("Beat unit (note value)"), K::Integer, 4),
        TesselParameter::parameterWithKey(
            QStringLiteral("maxDivider"), QStringLiteral("Max. Subdivision Per Beat"), K::Integer, 7),
        TesselParameter::choiceParameterWithKey(QStringLiteral("shortEventHandling"),
            QStringLiteral("Very short events"),
            {QStringLiteral("keep"), QStringLiteral("omit"), QStringLiteral("grace")}, "keep"),
        TesselParameter::parameterWithKey(QStringLiteral("dynamicsThresholds"),
            QStringLiteral("Dynamics thresholds (marking=dB …)"), K::String, kDefaultThresholds),
        TesselParameter::parameterWithKey(
            QStringLiteral("dynamicsFallback"), QStringLiteral("Fallback marking"), K::String, "ppppp"),
        TesselParameter::parameterWithKey(QStringLiteral("useExistingDynamics"),
            QStringLiteral("Use existing dynamics (MapDynamicExpr) if present"), K::Bool, true),
        TesselParameter::parameterWithKey(
            QStringLiteral("showDynamics"), QStringLiteral("Show dynamics"), K::Bool, true),
        TesselParameter::parameterWithKey(
            QStringLiteral("useQuarterTones"), QStringLiteral("Use quarter tones"), K::Bool, true),
        TesselParameter::parameterWithKey(
            QStringLiteral("showCentDeviation"), QStringLiteral("Show cent deviation"), K::Bool, false),
        TesselParameter::parameterWithKey(
            QStringLiteral("showGlissando"), QStringLiteral("Show glissando"), K::Bool, false),
    };
    if (flavour == TesselNotationFlavour::LilyPond) {
        schema.push_back(TesselParameter::parameterWithKey(
            QStringLiteral("showTuningReference"), QStringLiteral("Show tuning reference"), K::Bool, false));
        schema.push_back(TesselParameter::parameterWithKey(
            QStringLiteral("clefRepeatBars"), QStringLiteral("Repeat clef after (bars hidden)"), K::Integer, 8));
    }
    // The default is the same constant as the first choice, so it is sure to be one of the listed
    // values.
    const TesselParameter staves = TesselParameter::choiceParameterWithKey(QStringLiteral("staves"),
        QStringLiteral("Staves"), {QString::fromLatin1(kByRange), QStringLiteral("single staff")}, kByRange);
    const TesselParameter annotation = TesselParameter::parameterWithKey(
        QStringLiteral("annotationKey"), QStringLiteral("Annotation parameter"), K::String, "description");
    if (flavour == TesselNotationFlavour::LilyPond) {
        schema.push_back(staves);
        schema.push_back(annotation);
    } else {
        schema.push_back(annotation);
        schema.push_back(staves);
    }
    return schema;
}

void TesselPerformNotationExport(Function &function, TesselNotationFlavour flavour)
{
    const bool lilyPond = flavour == TesselNotationFlavour::LilyPond;
    const TesselObjectPtr source = function.objectForPurpose(QStringLiteral("source"));
    if (!source) {
        TesselReportError(function, QStringLiteral("no source"));
        return;
    }
    // Collection starts at the children, so a source without children gives an empty list instead
    // of counting as a leaf itself.
    TesselObjectList leaves;
    for (const TesselObjectPtr &child : source->subObjects())
        TOCollectLeaves(child, leaves);
    // One leaf with a frequency makes the whole export pitched. The test for an empty list is
    // needed because none_of is also true when there is nothing to look at.
    const bool percussion = !leaves.empty()
        && std::none_of(leaves.cbegin(), leaves.cend(),
            [](const TesselObjectPtr &leaf) { return leaf->hasValueForKey("frequency"); });
    const double referenceHz = TesselObject::referenceFrequency();
    const QString annotationKey = TesselParamString(function, QStringLiteral("annotationKey"));
    const bool useExistingDynamics = TesselParamBool(function, QStringLiteral("useExistingDynamics"), true);

    std::vector<TesselNotationExportEvent> events;
    for (const TesselObjectPtr &leaf : leaves) {
        // A pitched export drops leaves that have no frequency, whereas a percussion export keeps
        // them and gives them the reference frequency below.
        if (!percussion && !leaf->hasValueForKey("frequency"))
            continue;
        TesselNotationExportEvent event;
        event.onsetSeconds = leaf->absoluteStart();
        event.durationSeconds = TOReadReal(leaf->valueForKey("duration"));
        event.frequencyHz = percussion ? referenceHz : TOReadReal(leaf->valueForKey("frequency"));
        event.volumeDB = TOReadReal(leaf->valueForKey("volume"));
        // The text stays unset if no key is given, the leaf lacks the key or the value reads as
        // empty, so an exporter receives either real text or none.
        if (!annotationKey.isEmpty()) {
            if (leaf->hasValueForKey(annotationKey)) {
                const QString text = TOAnnotationStringValue(leaf->valueForKey(annotationKey));
                if (!text.isEmpty())
                    event.text = text;
            }
        }
        // Unlike the annotation, an override that reads as empty is still handed over as set.
        if (useExistingDynamics) {
            if (leaf->hasValueForKey("dynExpr"))
                event.dynamicOverride = TOAnnotationStringValue(leaf->valueForKey("dynExpr"));
        }
        // The target is filled in whether or not glissandi are to be shown; that choice travels
        // separately in settings.showGlissando. Leaves without glissDir keep the target 0.
        if (leaf->hasValueForKey("glissDir")) {
            const TCValue glissDir = leaf->valueForKey("glissDir");
            const double frequencyB = TOReadReal(leaf->valueForKey("frequencyB"));
            event.glissandoTargetFrequencyHz = frequencyB;
            // A negative direction swaps the two ends: frequency 440, frequencyB 220 and glissDir
            // -1 become an event from 220 to 440. Percussion is left out because its frequencyHz
            // is only the reference, and a frequencyB of zero or less cannot serve as a starting
            // pitch.
            if (!percussion && frequencyB > 0 && TOReadInteger(glissDir) < 0) {
                event.glissandoTargetFrequencyHz = event.frequencyHz;
                event.frequencyHz = frequencyB;
            }
        }
        events.push_back(std::move(event));
    }
    // This happens only when there were no leaves: a percussion export keeps them all, and a
    // pitched one has at least one leaf with a frequency.
    if (events.empty()) {
        TesselReportNotice(function, QStringLiteral("nothing to export (no leaf events found)"));
        return;
    }

    TesselNotationExportSettings settings;
    settings.tempoBPM = TesselParamDouble(function, QStringLiteral("tempo"));
    settings.beatsPerMeasure = TesselParamInteger(function, QStringLiteral("beatsPerMeasure"));
    settings.beatUnit = TesselParamInteger(function, QStringLiteral("beatUnit"));
    settings.maxDivider = TesselParamInteger(function, QStringLiteral("maxDivider"));
    settings.dynamicsThresholds = textOr(function, "dynamicsThresholds", kDefaultThresholds);
    settings.dynamicsFallback = textOr(function, "dynamicsFallback", "ppppp");
    settings.shortEventHandling = textOr(function, "shortEventHandling", "keep");
    settings.staffLayout = textOr(function, "staves", kByRange);
    // The tempo test is negated so that NaN fails too. The checks below rely on this one, because
    // a beat unit of 0 would pass the power-of-two test and then be used as a divisor.
    if (!(settings.tempoBPM > 0) || settings.beatsPerMeasure < 1 || settings.beatUnit < 1 || settings.maxDivider < 1) {
        TesselReportError(
            function, QStringLiteral("tempo, beats per measure, beat unit and max. subdivision must all be positive"));
        return;
    }
    // Clearing the lowest set bit of a power of two leaves nothing: 8 & 7 is 0, but 6 & 5 is 4.
    if ((settings.beatUnit & (settings.beatUnit - 1)) != 0) {
        TesselReportError(function,
            QStringLiteral("beat unit must be a power of two (1, 2, 4, 8, 16, ...) — %1 is not a real note value")
                .arg(settings.beatUnit));
        return;
    }
    // A beat split n ways is written in values of the beat over the largest power of two up to n;
    // below a 128th no note value is left.
    qint64 smallestSplit = 1;
    // For a maxDivider of 7 the value goes 1, 2, 4 and stops there, since 8 would exceed 7.
    while (smallestSplit * 2 <= settings.maxDivider)
        smallestSplit *= 2;
    // A beat unit of 4 allows splits up to 128 / 4 = 32. A maxDivider of 7 needs only 4 and
    // passes, while 64 needs 64 and is refused.
    if (settings.beatUnit > 128 || smallestSplit > 128 / settings.beatUnit) {
        // The limit lies one below the next power of two: for a beat unit of 4 it is 2 * 32 - 1 =
        // 63, which still rounds down to 32. A beat unit above 128 yields 0, which selects the
        // message about the beat unit itself.
        const qint64 largestDivider = settings.beatUnit > 128 ? 0 : 2 * (128 / settings.beatUnit) - 1;
        TesselReportError(function,
            largestDivider < 1
                ? QStringLiteral("beat unit %1 is shorter than a 128th note — choose a beat unit of 128 or less")
                      .arg(settings.beatUnit)
                : QStringLiteral("a beat of 1/%1 split up to %2 ways needs notes shorter than a 128th — lower the max. "
                                 "subdivision to %3 or less, or choose a longer beat unit")
                      .arg(settings.beatUnit)
                      .arg(settings.maxDivider)
                      .arg(largestDivider));
        return;
    }
    const TCValue title = source->valueForKey("name");
    // A source without a name leaves the title unset rather than empty.
    if (!title.isNull())
        settings.title = TesselValueText(title);
    settings.useQuarterTones = TesselParamBool(function, QStringLiteral("useQuarterTones"), true);
    settings.showCentDeviation = TesselParamBool(function, QStringLiteral("showCentDeviation"), false);
    settings.isPercussion = percussion;
    settings.referenceHz = referenceHz;
    settings.showGlissando = TesselParamBool(function, QStringLiteral("showGlissando"), false);
    settings.showDynamics = TesselParamBool(function, QStringLiteral("showDynamics"), true);
    if (lilyPond) {
        // Null is tested separately because 0 is a legal count and must not turn into the default.
        // An unset value becomes 8, as in the schema, and a negative one is raised to 0.
        const bool absent = function.valueForKey(QStringLiteral("clefRepeatBars")).isNull();
        const qint64 bars = absent ? 8 : TesselParamInteger(function, QStringLiteral("clefRepeatBars"));
        settings.clefRepeatAfterHiddenBars = std::max<qint64>(bars, 0);
        settings.showTuningReference = TesselParamBool(function, QStringLiteral("showTuningReference"), false);
    } else {
        settings.clefRepeatAfterHiddenBars = 8;
    }

    // The local shared_ptr keeps this exporter alive for the whole call, even if setShared
    // replaces it in the meantime.
    const std::shared_ptr<TesselNotationExporting> exporter = TesselNotationExporting::shared();
    const TesselNotationExportResult exported
        = lilyPond ? exporter->exportLilyPond(events, settings) : exporter->exportMusicXML(events, settings);
    // Only a missing text counts as failure. The exporter may give no description, so a general
    // message for the flavour takes its place.
    if (!exported.text) {
        TesselReportError(function,
            exported.errorDescription.isEmpty() ? (lilyPond ? QStringLiteral("could not generate LilyPond output")
                                                            : QStringLiteral("could not generate MusicXML output"))
                                                : exported.errorDescription);
        return;
    }
    const auto ctx = function.context();
    if (!ctx)
        return;
    // The path is requested after the engraving, so a score that cannot be notated does not lead
    // to a request for a file. An absent or empty path ends the export without a message.
    const std::optional<QString> path
        = ctx->requestOutputFileOfType(lilyPond ? QStringLiteral("ly") : QStringLiteral("musicxml"));
    if (!path || path->isEmpty())
        return;
    TesselError error;
    if (!TCWriteFileAtomically(*path, exported.text->toUtf8(), &error)) {
        const QString reason = error.message();
        TesselReportError(function,
            QStringLiteral("could not save — %1").arg(reason.isEmpty() ? QStringLiteral("unknown error") : reason));
        return;
    }
    ctx->reportNotice((lilyPond ? QStringLiteral("LilyPond exported to %1") : QStringLiteral("MusicXML exported to %1"))
                          .arg(QFileInfo(*path).fileName()));
}
