/*
 * Builds the dictionary of values that a player reads for one event, with a separate builder for
 * each kind of player. Files and instruments are taken from the object tree first, and the strip's
 * override is used only when the tree gives none. Parameters go through resolvedValue for a single
 * number or parameterEnvelope for a sampled curve, and both find their automation through
 * linkedCurve, so they agree on when a link counts. Keys with nothing to say are mostly left out,
 * so a missing key carries meaning for whoever reads the dictionary.
 */
#include "TesselApp/Playback/DocumentPlayback.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Links/ParameterLink.h"
#include "TesselApp/Links/TransferFunctionCache.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselPlayback/CsoundOrchestraParser.h"

#include <TesselCore/ObjectModel/Automation.h>

#include <cmath>

namespace {

/// The link's curve values made into parameter values over `base`.
class LinkedCurve
{
public:
    // m_transfer is initialised from m_link, not from the parameter, which has been moved from by
    // then. This works because m_link is declared before it; keep that member order.
    LinkedCurve(ParameterLink link, std::shared_ptr<Automation> automation)
        : m_link(std::move(link))
        , m_automation(std::move(automation))
        , m_transfer(m_link.transfer && !m_link.transfer->isEmpty() ? TransferFunctionCache::shared() : nullptr)
    { }

    Automation &automation() const { return *m_automation; }
    const QString &sourceKey() const { return m_link.sourceKey; }

    // NaN from the curve means it has no value there, so the base stands. A transfer result that
    // is not finite is dropped and the raw curve value is kept. With base 60 and curve -10,
    // replacing mode gives -10 and the other gives 50.
    double combined(double curve, double base) const
    {
        if (std::isnan(curve))
            return base;
        if (m_transfer) {
            const double transferred = m_transfer->evaluate(*m_link.transfer, curve);
            if (std::isfinite(transferred))
                curve = transferred;
        }
        return m_link.mode == AutomationLinkMode::replacing ? curve : base + curve;
    }

private:
    ParameterLink m_link;
    std::shared_ptr<Automation> m_automation;
    std::shared_ptr<TransferFunctionCache> m_transfer;
};

// Gives nothing when there is no link, when the link reads nothing, or when its source id is
// absent or names an object that is not an Automation. Callers then fall back to the plain value.
std::optional<LinkedCurve> linkedCurve(TesselDocument &document, const TesselObject &object, const QString &key)
{
    const std::optional<ParameterLink> link = document.links().nearestAutomationLink(object, key);
    if (!link || document.automationLinkReadsNothing(*link))
        return std::nullopt;
    auto automation = std::dynamic_pointer_cast<Automation>(document.objectIndex().value(link->sourceID));
    if (!automation)
        return std::nullopt;
    return LinkedCurve(*link, std::move(automation));
}

double ownNumber(const TesselObject &object, const QString &key, double fallback)
{
    return DocumentPlayback::number(object.valueForKey(key)).value_or(fallback);
}

} // namespace

TCValue DocumentPlayback::numberList(const QList<double> &values)
{
    TCArray array;
    array.reserve(values.size());
    for (const double v : values)
        array.append(v);
    return array;
}

// Booleans pass as numbers. Everything else gives nullopt instead of 0, so each caller can choose
// its own fallback, such as 100 for opacity.
std::optional<double> DocumentPlayback::number(const TCValue &value)
{
    if (value.isNumber() || value.isBoolean())
        return value.realValue();
    return std::nullopt;
}

// Reads the curve at one moment only, the object's absolute start. An object without a number of
// its own counts as 0 before the curve is applied.
double DocumentPlayback::resolvedValue(const TesselObject &object, const QString &key)
{
    const double base = ownNumber(object, key, 0);
    const std::optional<LinkedCurve> curve = linkedCurve(m_document, object, key);
    if (!curve)
        return base;
    const TCValue value = curve->automation().value(curve->sourceKey(), object.absoluteStart());
    if (!value.isNumber())
        return base;
    return curve->combined(value.realValue(), base);
}

std::optional<QList<double>> DocumentPlayback::parameterEnvelope(const TesselObject &object, const QString &key,
    double duration, std::optional<double> baseValue, std::optional<double> rate)
{
    // Written as a negation so that a NaN duration is turned away along with zero and negative
    // ones.
    if (!(duration > 0))
        return std::nullopt;
    const std::optional<LinkedCurve> curve = linkedCurve(m_document, object, key);
    if (!curve)
        return std::nullopt;
    // A caller passes baseValue when the base belongs to another object than the one whose link is
    // followed, as pan does with its holder.
    const double base = baseValue ? *baseValue : ownNumber(object, key, 0);
    double r = rate.value_or(m_document.settings().automationRateAudio);
    // Keeps the rate within 1 to 500 samples per second. NaN fails both comparisons and ends up as
    // 1.
    r = r > 500 ? 500 : (!(r > 1) ? 1 : r);
    const double n = std::ceil(r * duration);
    // One point more than the number of steps, so that both ends are sampled. 2.05 seconds at rate
    // 10 gives 21 steps and 22 points. 60 seconds at rate 500 would need 30001 points and is held
    // at 20000, which widens the spacing. The clamp comes before the cast because converting a
    // double too large for the integer type is undefined.
    const qsizetype count = static_cast<qsizetype>(std::clamp(n + 1, 2.0, 20000.0));
    const double start = object.absoluteStart();
    std::vector<double> times(static_cast<std::size_t>(count));
    // The step is the duration divided by count - 1, not 1 / rate, so the last point falls on the
    // event's end. In the 2.05 second case it is about 0.0976 instead of 0.1.
    for (qsizetype i = 0; i < count; ++i)
        times[static_cast<std::size_t>(i)] = start + static_cast<double>(i) * duration / static_cast<double>(count - 1);
    std::vector<double> values(times.size());
    curve->automation().values(curve->sourceKey(), times.data(), times.size(), values.data());
    QList<double> result;
    result.reserve(count);
    for (const double v : values)
        result.append(curve->combined(v, base));
    return result;
}

// An unknown kind gives an empty dictionary, not an error.
TCDictionary DocumentPlayback::playableValues(const TesselObject &event, const QString &kind, const Strip &strip)
{
    if (kind == u"audioFile")
        return audioFileValues(event, strip);
    if (kind == u"midi")
        return midiValues(event, strip);
    if (kind == u"osc")
        return oscValues(event, strip);
    if (kind == u"shell")
        return shellValues(event, strip);
    if (kind == u"csound")
        return csoundValues(event, strip);
    if (kind == u"video")
        return videoFileValues(event, strip);
    if (kind == u"dmx")
        return dmxValues(event, strip);
    return {};
}

TCDictionary DocumentPlayback::audioFileValues(const TesselObject &event, const Strip &strip)
{
    TCDictionary values;
    std::optional<QString> fileName;
    // Only the nearest holder is asked. If its value is not text, the search does not go further
    // up and the strip's override is used.
    if (const TesselObjectPtr holder = ObjectTreeQueries::nearestAncestor(QStringLiteral("audioFile"), event)) {
        if (const TCValue name = holder->valueForKey(u"audioFile"); name.isText())
            fileName = name.text();
    }
    if (!fileName)
        fileName = strip.audioFileNameOverride;
    // The file's keys go in only when the pool knows the name and the file has a text path.
    // Otherwise the event still gets its volume and pan, but no filePath.
    if (fileName) {
        if (const TesselObjectPtr file = m_document.pool().audioFile(*fileName)) {
            if (const TCValue path = file->valueForKey(u"filePath"); path.isText()) {
                values.insert(QStringLiteral("filePath"), path);
                values.insert(QStringLiteral("audioFileOffset"), ownNumber(event, QStringLiteral("audioStart"), 0));
                values.insert(QStringLiteral("audioFileName"), *fileName);
                // A length that is unknown or not positive leaves the key out, so a reader never
                // sees a duration of 0.
                if (const std::optional<double> d = number(file->valueForKey(u"duration")); d && *d > 0)
                    values.insert(QStringLiteral("audioFileDuration"), *d);
            }
        }
    }
    const double duration = ownNumber(event, QStringLiteral("duration"), 0);
    // Either the envelope or the single number is written, never both.
    if (const auto volume = parameterEnvelope(event, QStringLiteral("volume"), duration, std::nullopt, std::nullopt))
        values.insert(QStringLiteral("volumeEnvelope"), numberList(*volume));
    else
        values.insert(QStringLiteral("volume"), resolvedValue(event, QStringLiteral("volume")));

    // Spread, pan law and the output setup are written only along with a pan. Without a pan
    // holder, a spread set further up has no effect here.
    const TesselObjectPtr panHolder = ObjectTreeQueries::nearestAncestor(QStringLiteral("pan"), event);
    if (!panHolder)
        return values;
    // The envelope follows the link found from the event and covers the event's time, but starts
    // from the holder's number. Without an envelope, the value is resolved on the holder, at the
    // holder's own start.
    const auto addPlaced = [&](const TesselObjectPtr &holder, const QString &key) {
        const double base = ownNumber(*holder, key, 0);
        if (const auto envelope = parameterEnvelope(event, key, duration, base, std::nullopt))
            values.insert(key + QStringLiteral("Envelope"), numberList(*envelope));
        else
            values.insert(key, resolvedValue(*holder, key));
    };
    addPlaced(panHolder, QStringLiteral("pan"));
    if (const TesselObjectPtr spreadHolder = ObjectTreeQueries::nearestAncestor(QStringLiteral("spread"), event))
        addPlaced(spreadHolder, QStringLiteral("spread"));
    const OutputSetup &setup = m_document.viewState().outputSetup();
    values.insert(QStringLiteral("panLaw"), m_document.settings().panLaw);
    values.insert(QStringLiteral("setupChannels"), static_cast<long long>(std::max<qint64>(1, setup.channels)));
    values.insert(QStringLiteral("setupRing"), setup.ring);
    return values;
}

TCDictionary DocumentPlayback::videoFileValues(const TesselObject &event, const Strip &strip)
{
    TCDictionary values;
    const double rate = m_document.settings().automationRateVideo;
    const double duration = ownNumber(event, QStringLiteral("duration"), 0);
    std::optional<QString> fileName;
    if (const TesselObjectPtr holder = ObjectTreeQueries::nearestAncestor(QStringLiteral("videoFile"), event)) {
        if (const TCValue name = holder->valueForKey(u"videoFile"); name.isText())
            fileName = name.text();
    }
    if (!fileName)
        fileName = strip.videoFileNameOverride;
    if (fileName) {
        const TesselObjectPtr file = m_document.pool().videoFile(*fileName);
        // A file missing from the pool becomes a null value here, which fails the isText test, so
        // file is not dereferenced in the block below.
        if (const TCValue path = file ? file->valueForKey(u"filePath") : TCValue(); path.isText()) {
            values.insert(QStringLiteral("filePath"), path);
            values.insert(QStringLiteral("videoCacheURL"), m_document.videoPreviewCacheURL(*file, path.text()));
            values.insert(QStringLiteral("videoFileOffset"), ownNumber(event, QStringLiteral("videoStart"), 0));
            values.insert(QStringLiteral("videoFileName"), *fileName);
            if (const std::optional<double> d = number(file->valueForKey(u"duration")); d && *d > 0)
                values.insert(QStringLiteral("videoFileDuration"), *d);
            // Fallbacks for keys that neither the event nor its surroundings set: positions at 0,
            // sizes and zoom at 100.
            static const std::pair<const char *, double> geometry[] = {{"sourceX", 0}, {"sourceY", 0}, {"sizeX", 100},
                {"sizeY", 100}, {"targetX", 0}, {"targetY", 0}, {"zoom", 100}};
            for (const auto &[name, fallback] : geometry) {
                const QString key = QString::fromLatin1(name);
                const double value = number(event.nearestValueForKey(key)).value_or(fallback);
                // Unlike audio volume, the plain value is written even when an envelope follows
                // it.
                values.insert(key, value);
                if (const auto envelope = parameterEnvelope(event, key, duration, value, rate))
                    values.insert(key + QStringLiteral("Envelope"), numberList(*envelope));
            }
        }
    }
    // The stored value is handed on as it is, number or not, and a null one is left out. Only the
    // envelope's base falls back to 100.
    const TCValue opacity = event.valueForKey(u"opacity");
    if (!opacity.isNull())
        values.insert(QStringLiteral("opacity"), opacity);
    const double base = number(opacity).value_or(100);
    if (auto envelope = parameterEnvelope(event, QStringLiteral("opacity"), duration, base, rate)) {
        // Curve and base can add up beyond the range: 80 plus 50 gives 130 and is held at 100. NaN
        // needs its own test because std::clamp would pass it through.
        for (double &v : *envelope)
            v = std::isnan(v) ? 0 : std::clamp(v, 0.0, 100.0);
        values.insert(QStringLiteral("opacityEnvelope"), numberList(*envelope));
    }
    return values;
}

// Parsing the orchestra is repeated only when the source text, the patch file or the include
// directories differ from those of the last parse. An instrument declared more than once is listed
// once, at its first place.
QList<CsoundInstrumentID> DocumentPlayback::csoundDeclaredInstruments()
{
    DocumentCsound &csound = m_document.csound();
    const CsoundDocumentPatch &patch = csound.csoundPatch();
    QStringList key{patch.source(), patch.patchFileURL().value_or(QString())};
    key += patch.effectiveIncludeDirs();
    if (csound.csoundDeclaredInstrumentsCache != key) {
        csound.csoundDeclaredInstruments.clear();
        const CsoundOrchestraParser::IncludingResult parsed = CsoundOrchestraParser::parseInstruments(
            patch.source(), patch.patchFileURL().value_or(QString()), patch.effectiveIncludeDirs());
        for (const CsoundOrchestraParser::ParsedInstrument &instrument : parsed.instruments)
            if (!csound.csoundDeclaredInstruments.contains(instrument.instrument))
                csound.csoundDeclaredInstruments.append(instrument.instrument);
        csound.csoundDeclaredInstrumentsCache = key;
    }
    return csound.csoundDeclaredInstruments;
}

// Three outcomes, tried in order: a mapping in the patch, a bare declaration in the orchestra, and
// an instrument found in neither. The last is reported under csoundInstrumentRequested, so
// csoundInstrument stays absent.
TCDictionary DocumentPlayback::csoundValues(const TesselObject &event, const Strip &strip)
{
    TCDictionary values;
    std::optional<CsoundInstrumentID> instrument = ObjectTreeQueries::csoundInstrumentID(event);
    if (!instrument)
        instrument = strip.csoundInstrumentOverride;
    if (!instrument)
        return values;
    const QList<CsoundInstrumentMapping> &mappings = m_document.csound().csoundPatch().instruments();
    // The first mapping for the instrument decides, and later ones for the same instrument are not
    // reached.
    for (const CsoundInstrumentMapping &mapping : mappings) {
        if (mapping.instrument != *instrument)
            continue;
        values.insert(QStringLiteral("csoundInstrument"), instrument->parameterValue());
        if (!mapping.fieldMap.isEmpty()) {
            TCArray fields;
            for (const QString &key : mapping.fieldMap) {
                const TCValue value = event.nearestValueForKey(key);
                if (value.isNumber())
                    fields.append(value);
                else if (const std::optional<double> parsed = InspectorKeyTables::coerceNumber(value))
                    fields.append(*parsed);
                else
                    fields.append(0LL);
            }
            values.insert(QStringLiteral("csoundPFields"), fields);
        }
        return values;
    }
    if (csoundDeclaredInstruments().contains(*instrument)) {
        values.insert(QStringLiteral("csoundInstrument"), instrument->parameterValue());
        values.insert(QStringLiteral("csoundNoPFieldRow"), true);
        return values;
    }
    values.insert(QStringLiteral("csoundInstrumentRequested"), instrument->description());
    return values;
}
