/*
 * Samples the automation curves of audible Csound strips into tables with one value per control
 * period, and caches them. csoundAutomationTables() first asks tablesAsLastCalled() whether
 * nothing has changed; otherwise it gathers the sources, reuses the entries whose fingerprint and
 * rate still match, samples the rest, and replaces the cached entries. The result is then recorded
 * for the next call's quick answer. Both paths walk the strips with the same filter and in the
 * same order, which the comparison relies on.
 */
#include "TesselApp/Csound/DocumentCsound.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselPlayback/CsoundAutomation.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/TOPreparedCurve.h>

#include <QtConcurrent/QtConcurrentMap>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(csoundAutomationLog, "de.dravolt.tessel.csound")

namespace {

/// From this many values in all, the curves are sampled on several threads.
constexpr std::size_t parallelSamplingValues = 200000;

} // namespace

// An automation named by several layers gives one source, taken from the first audible Csound
// strip that names it. If strip A reads it by one value key and strip B by another, A's key wins.
std::vector<DocumentCsound::CsoundAutomationSource> DocumentCsound::csoundAutomationSources() const
{
    std::vector<CsoundAutomationSource> sources;
    QSet<QString> taken;
    const QSet<QString> audible = m_document.playback().audibleStripIDs();
    for (const Strip &strip : m_document.strips().strips()) {
        if (strip.playerKind != u"csound" || !audible.contains(strip.id))
            continue;
        const QString valueKey = m_document.strips().resolvedContainerTypeSpec(strip.id).valueKey;
        for (const StripLayer &layer : strip.layers) {
            if (!layer.objectID)
                continue;
            auto automation = std::dynamic_pointer_cast<Automation>(m_document.objectIndex().value(*layer.objectID));
            if (!automation || taken.contains(*layer.objectID))
                continue;
            taken.insert(*layer.objectID);
            const TCValue name = automation->valueForKey(u"name");
            // A Panning layer is read by "pan", whatever the strip's own value key is. A name that
            // is not text becomes "untitled", and several sources may share it until uniqueNames()
            // runs.
            sources.push_back({automation, layer.containerType == u"Panning" ? QStringLiteral("pan") : valueKey,
                name.isText() ? name.text() : QStringLiteral("untitled")});
        }
    }
    return sources;
}

// Chains the value key, the curve's position and each point's start, keys and values into one
// hash. The order of the points counts. The automation's own name is left out, so cached tables
// get their name anew on each use.
size_t DocumentCsound::csoundAutomationFingerprint(const Automation &automation, const QString &key)
{
    // Maps -0.0 to 0.0: the two compare equal and must not give different fingerprints.
    const auto time = [](double t) { return t == 0 ? 0.0 : t; };
    size_t hash = qHash(key);
    hash = qHash(time(automation.absoluteStart()), hash);
    for (const TesselObjectPtr &point : automation.subObjects()) {
        hash = qHash(time(point->absoluteStart()), hash);
        QStringList keys = point->allKeys();
        // Sorted so that the order in which a point lists its keys has no effect on the hash.
        std::sort(keys.begin(), keys.end());
        for (const QString &pointKey : keys) {
            hash = qHash(pointKey, hash);
            const TCValue value = point->valueForKey(pointKey);
            hash = qHash(value.isNull() ? QString() : value.debugDescription(), hash);
        }
    }
    return hash;
}

// Works in three passes: each source is answered from the cache or gets an empty table and a
// sampling job, the jobs are run, and their values are moved into the tables. The empty tables
// keep the result in source order.
std::vector<CsoundAutomationTable> DocumentCsound::csoundAutomationTables(double sampleRate, int ksmps)
{
    // Written as a negation so that a sample rate that is not a number is refused too.
    if (!(sampleRate > 0) || ksmps <= 0)
        return {};
    const CsoundAutomationCache::Rate rate(sampleRate, ksmps);
    if (std::optional<std::vector<CsoundAutomationTable>> same = tablesAsLastCalled(rate))
        return std::move(*same);
    const std::vector<CsoundAutomationSource> sources = csoundAutomationSources();
    QStringList rawNames;
    for (const CsoundAutomationSource &source : sources)
        rawNames.append(source.rawName);
    // Names are made for all sources, even those that later give no table, so that names[i]
    // belongs to sources[i].
    const QStringList names = CsoundAutomation::uniqueNames(rawNames);
    // Control periods per second: 48000 with a ksmps of 32 gives 1500.
    const double controlRate = sampleRate / ksmps;

    QHash<QString, CsoundAutomationCache::Entry> fresh;
    std::vector<CsoundAutomationTable> tables;
    /// A table still to be sampled.
    struct Sampling
    {
        // An index, not a pointer, because the vector of tables still grows while jobs are added.
        // The key pointer is good because the sources no longer change.
        std::size_t table;
        Automation *automation;
        const QString *key;
        std::size_t count;
        std::vector<double> values;
    };
    std::vector<Sampling> samplings;
    std::vector<std::pair<QString, size_t>> pendingKeys;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const CsoundAutomationSource &source = sources[i];
        const QString key = CsoundAutomationCache::key(source.automation->uuid(), source.key);
        const quint64 revision = source.automation->subtreeRevision();
        const double position = source.automation->absoluteStart();
        size_t fingerprint = 0;
        // A new key gets an empty record here. Its weak pointer locks to null, so it cannot match
        // and the fingerprint is worked out.
        CsoundAutomationCache::Fingerprint &known = csoundAutomationCache.fingerprints[key];
        if (known.automation.lock().get() == source.automation.get() && known.revision == revision
            && known.absoluteStart == position) {
            fingerprint = known.value;
        } else {
            fingerprint = csoundAutomationFingerprint(*source.automation, source.key);
            known = {source.automation, revision, position, fingerprint};
        }
        // The rate is compared as a quotient, so 48000/32 and 96000/64, both 1500, can use the
        // same entry.
        if (const auto found = csoundAutomationCache.entries.constFind(key);
            found != csoundAutomationCache.entries.cend() && found->fingerprint == fingerprint
            && found->controlRate == controlRate) {
            CsoundAutomationCache::Entry entry = *found;
            // The unique name depends on the other sources in this call, so the stored one may be
            // out of date.
            entry.table.name = names[static_cast<qsizetype>(i)];
            tables.push_back(entry.table);
            fresh.insert(key, std::move(entry));
            continue;
        }
        const TesselObjectList &points = source.automation->subObjects();
        if (points.size() < 2)
            continue;
        double start = std::numeric_limits<double>::infinity();
        double end = -std::numeric_limits<double>::infinity();
        // The prepared curve holds every point's absolute start, sorted, so its ends are the span;
        // a start that is not a number has no place in that order, and the points are read instead.
        const std::shared_ptr<const TOPreparedCurve> curve = source.automation->preparedCurveForKey(source.key);
        if (curve && curve->count == points.size()
            && std::none_of(curve->starts.begin(), curve->starts.end(), [](double t) { return std::isnan(t); })) {
            start = curve->starts.front();
            end = curve->starts.back();
        } else {
            // The running bound must stay the first argument: std::min and std::max return the
            // first when a comparison with NaN fails, so such a point is passed over.
            for (const TesselObjectPtr &point : points) {
                const double t = point->absoluteStart();
                start = std::min(start, t);
                end = std::max(end, t);
            }
        }
        // Also skips a curve whose points all share one time, and one where no start is a number,
        // which leaves the bounds at their infinities.
        if (!(start < end))
            continue;
        // The small term saves a period lost to rounding: a span of 0.29 at a rate of 100 comes
        // out just under 29 and would be floored to 28.
        const double periods = std::floor((end - start) * controlRate + 1e-9);
        // Must come before the cast below, which is undefined for a value too large for the type.
        // The negated test also catches infinity and NaN.
        if (!(periods + 1 <= static_cast<double>(maximumTableValues))) {
            qCWarning(csoundAutomationLog,
                "Tessel: the automation curve \"%s\" would need a table of %.0f values (more than %lld); it is left "
                "out.",
                qUtf8Printable(source.rawName), periods + 1, static_cast<long long>(maximumTableValues));
            continue;
        }
        // One more than the periods, as both ends get a value: 2 seconds at 1500 give 3000 periods
        // and 3001 values.
        const std::size_t count = static_cast<std::size_t>(periods) + 1;
        CsoundAutomationTable table;
        table.name = names[static_cast<qsizetype>(i)];
        table.start = start;
        samplings.push_back({tables.size(), source.automation.get(), &source.key, count, {}});
        tables.push_back(std::move(table));
        // Pushed together with the job, so pendingKeys[k] belongs to samplings[k].
        pendingKeys.push_back({key, fingerprint});
    }

    // Each curve is sampled on its own, so long ones are spread over the pool's threads; the curves
    // were prepared above, on this thread, and the workers only read them.
    std::size_t longest = 0;
    std::size_t total = 0;
    for (const Sampling &sampling : samplings) {
        longest = std::max(longest, sampling.count);
        total += sampling.count;
    }
    // k / rate is the same for every table of a rate: worked out once, added to each start.
    std::vector<double> periodOffsets(longest);
    for (std::size_t k = 0; k < longest; ++k)
        periodOffsets[k] = static_cast<double>(k) / controlRate;
    // A group of tables shares one buffer of times: a fresh buffer per table costs its pages again.
    const auto sampleGroup = [&](std::size_t group, std::size_t groups) {
        std::vector<double> times;
        // Strides through the jobs, so no two groups touch the same one: of 10 jobs in 4 groups,
        // group 1 takes 1, 5 and 9. The tables are only read here.
        for (std::size_t k = group; k < samplings.size(); k += groups) {
            Sampling &sampling = samplings[k];
            const double start = tables[sampling.table].start;
            times.resize(sampling.count);
            for (std::size_t p = 0; p < sampling.count; ++p)
                times[p] = start + periodOffsets[p];
            sampling.values.resize(sampling.count);
            sampling.automation->values(*sampling.key, times.data(), sampling.count, sampling.values.data());
            for (double &v : sampling.values)
                if (std::isnan(v))
                    v = 0;
        }
    };
    const std::size_t threads = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
    if (samplings.size() > 1 && total >= parallelSamplingValues && threads > 1) {
        // No more groups than jobs, so none is without work.
        const std::size_t groups = std::min(samplings.size(), threads);
        std::vector<std::size_t> indices(groups);
        for (std::size_t g = 0; g < groups; ++g)
            indices[g] = g;
        // Blocks until all groups are done, which keeps the locals captured by reference alive for
        // the workers.
        QtConcurrent::blockingMap(indices, [&](std::size_t group) { sampleGroup(group, groups); });
    } else {
        sampleGroup(0, 1);
    }
    for (std::size_t k = 0; k < samplings.size(); ++k) {
        CsoundAutomationTable &table = tables[samplings[k].table];
        table.values = std::move(samplings[k].values);
        fresh.insert(pendingKeys[k].first, {pendingKeys[k].second, controlRate, table});
    }
    // Drops the fingerprints of sources that are gone, and also of those that gave no table; the
    // latter are worked out afresh on the next call.
    for (auto it = csoundAutomationCache.fingerprints.begin(); it != csoundAutomationCache.fingerprints.end();)
        it = fresh.contains(it.key()) ? std::next(it) : csoundAutomationCache.fingerprints.erase(it);
    csoundAutomationCache.entries = std::move(fresh);

    // Only a call whose every source gave a table can be answered from the entries alone.
    csoundAutomationCache.lastCall.reset();
    // Equal counts mean that no source was skipped, so tables[i] belongs to sources[i].
    if (tables.size() == sources.size()) {
        CsoundAutomationCache::LastCall last{m_document.strips().strips(), rate, csoundAutomationLookups(), {}};
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const Automation &automation = *sources[i].automation;
            last.sources.push_back({sources[i].automation, automation.subtreeRevision(), automation.absoluteStart(),
                CsoundAutomationCache::key(automation.uuid(), sources[i].key), tables[i].name});
        }
        csoundAutomationCache.lastCall = std::move(last);
    }
    return tables;
}

// Records each id with whatever it named, including repeated ids, objects that are not
// automations, and ids without an object. An id that later gains or changes its object is thus
// noticed. The filter and order must match the walk in tablesAsLastCalled().
std::vector<std::pair<QString, std::weak_ptr<const TesselObject>>> DocumentCsound::csoundAutomationLookups() const
{
    std::vector<std::pair<QString, std::weak_ptr<const TesselObject>>> lookups;
    const QSet<QString> audible = m_document.playback().audibleStripIDs();
    for (const Strip &strip : m_document.strips().strips()) {
        if (strip.playerKind != u"csound" || !audible.contains(strip.id))
            continue;
        for (const StripLayer &layer : strip.layers)
            if (layer.objectID)
                lookups.emplace_back(*layer.objectID, m_document.objectIndex().value(*layer.objectID));
    }
    return lookups;
}

// Compares the cheap things first, then each object lookup, then each curve's revision and
// position. One difference gives none, and the caller works everything out again.
std::optional<std::vector<CsoundAutomationTable>> DocumentCsound::tablesAsLastCalled(
    const CsoundAutomationCache::Rate &rate)
{
    const std::optional<CsoundAutomationCache::LastCall> &last = csoundAutomationCache.lastCall;
    if (!last || last->rate != rate || last->strips != m_document.strips().strips())
        return std::nullopt;
    const QSet<QString> audible = m_document.playback().audibleStripIDs();
    std::size_t lookup = 0;
    for (const Strip &strip : m_document.strips().strips()) {
        if (strip.playerKind != u"csound" || !audible.contains(strip.id))
            continue;
        for (const StripLayer &layer : strip.layers) {
            if (!layer.objectID)
                continue;
            // The bounds test comes first, as more layers may be audible now than were recorded.
            if (lookup >= last->lookups.size() || last->lookups[lookup].first != *layer.objectID
                || last->lookups[lookup].second.lock() != m_document.objectIndex().value(*layer.objectID))
                return std::nullopt;
            ++lookup;
        }
    }
    // Catches the opposite case: a strip has left the audible set, and the walk ended before the
    // recorded list did.
    if (lookup != last->lookups.size())
        return std::nullopt;
    std::vector<CsoundAutomationTable> tables;
    tables.reserve(last->sources.size());
    for (const CsoundAutomationCache::LastCall::Source &source : last->sources) {
        // An expired pointer means that the automation is gone, even if another object now has its
        // id.
        const std::shared_ptr<const TesselObject> automation = source.automation.lock();
        if (!automation || automation->subtreeRevision() != source.revision
            || automation->absoluteStart() != source.absoluteStart)
            return std::nullopt;
        const auto entry = csoundAutomationCache.entries.constFind(source.key);
        if (entry == csoundAutomationCache.entries.cend())
            return std::nullopt;
        tables.push_back(entry->table);
        tables.back().name = source.name;
    }
    return tables;
}

// Does nothing until a rate is known, since tables depend on it. Starting the timer again restarts
// it, so a run of edits leads to one prewarm after the last.
void DocumentCsound::scheduleCsoundAutomationPrewarm()
{
    if (!csoundAutomationCache.lastRate || !hasCsoundStrips())
        return;
    prewarmRate = csoundAutomationCache.lastRate;
    csoundAutomationCache.pendingPrewarm.start();
}

bool DocumentCsound::hasCsoundStrips() const
{
    return m_document.strips().hasStripsOfPlayerKind(QStringLiteral("csound"));
}
