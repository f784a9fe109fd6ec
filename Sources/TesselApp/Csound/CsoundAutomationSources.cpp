#include "TesselApp/Csound/DocumentCsound.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselPlayback/CsoundAutomation.h"

#include <TesselCore/ObjectModel/Automation.h>

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(csoundAutomationLog, "de.dravolt.tessel.csound")

std::vector<DocumentCsound::CsoundAutomationSource> DocumentCsound::csoundAutomationSources() const
{
    std::vector<CsoundAutomationSource> sources;
    QSet<QString> taken;
    const DocumentPlayback &playback = m_document.playback();
    for (const Strip &strip : m_document.strips().strips()) {
        if (strip.playerKind != QStringLiteral("csound") || !playback.isStripAudible(strip.id))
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
            sources.push_back({automation, layer.containerType == u"Panning" ? QStringLiteral("pan") : valueKey,
                name.isText() ? name.text() : QStringLiteral("untitled")});
        }
    }
    return sources;
}

size_t DocumentCsound::csoundAutomationFingerprint(const Automation &automation, const QString &key)
{
    const auto time = [](double t) { return t == 0 ? 0.0 : t; };
    size_t hash = qHash(key);
    hash = qHash(time(automation.absoluteStart()), hash);
    for (const TesselObjectPtr &point : automation.subObjects()) {
        hash = qHash(time(point->absoluteStart()), hash);
        QStringList keys = point->allKeys();
        std::sort(keys.begin(), keys.end());
        for (const QString &pointKey : keys) {
            hash = qHash(pointKey, hash);
            const TCValue value = point->valueForKey(pointKey);
            hash = qHash(value.isNull() ? QString() : value.debugDescription(), hash);
        }
    }
    return hash;
}

std::vector<CsoundAutomationTable> DocumentCsound::csoundAutomationTables(double sampleRate, int ksmps)
{
    if (!(sampleRate > 0) || ksmps <= 0)
        return {};
    const std::vector<CsoundAutomationSource> sources = csoundAutomationSources();
    QStringList rawNames;
    for (const CsoundAutomationSource &source : sources)
        rawNames.append(source.rawName);
    const QStringList names = CsoundAutomation::uniqueNames(rawNames);
    const double controlRate = sampleRate / ksmps;

    QHash<QString, CsoundAutomationCache::Entry> fresh;
    std::vector<CsoundAutomationTable> tables;
    std::vector<double> times;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const CsoundAutomationSource &source = sources[i];
        const QString key = CsoundAutomationCache::key(source.automation->uuid(), source.key);
        const quint64 revision = source.automation->subtreeRevision();
        const double position = source.automation->absoluteStart();
        size_t fingerprint = 0;
        CsoundAutomationCache::Fingerprint &known = csoundAutomationCache.fingerprints[key];
        if (known.automation.lock().get() == source.automation.get() && known.revision == revision
            && known.absoluteStart == position) {
            fingerprint = known.value;
        } else {
            fingerprint = csoundAutomationFingerprint(*source.automation, source.key);
            known = {source.automation, revision, position, fingerprint};
        }
        if (const auto found = csoundAutomationCache.entries.constFind(key);
            found != csoundAutomationCache.entries.cend() && found->fingerprint == fingerprint
            && found->controlRate == controlRate) {
            CsoundAutomationCache::Entry entry = *found;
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
        for (const TesselObjectPtr &point : points) {
            const double t = point->absoluteStart();
            start = std::min(start, t);
            end = std::max(end, t);
        }
        if (!(start < end))
            continue;
        const double periods = std::floor((end - start) * controlRate + 1e-9);
        if (!(periods + 1 <= static_cast<double>(maximumTableValues))) {
            qCWarning(csoundAutomationLog,
                "Tessel: the automation curve \"%s\" would need a table of %.0f values (more than %lld); it is left "
                "out.",
                qUtf8Printable(source.rawName), periods + 1, static_cast<long long>(maximumTableValues));
            continue;
        }
        const std::size_t count = static_cast<std::size_t>(periods) + 1;
        times.resize(count);
        for (std::size_t k = 0; k < count; ++k)
            times[k] = start + static_cast<double>(k) / controlRate;
        std::vector<double> sampled(count);
        source.automation->values(source.key, times.data(), count, sampled.data());
        for (double &v : sampled)
            if (std::isnan(v))
                v = 0;
        CsoundAutomationTable table;
        table.name = names[static_cast<qsizetype>(i)];
        table.start = start;
        table.values = std::move(sampled);
        tables.push_back(table);
        fresh.insert(key, {fingerprint, controlRate, std::move(table)});
    }
    for (auto it = csoundAutomationCache.fingerprints.begin(); it != csoundAutomationCache.fingerprints.end();)
        it = fresh.contains(it.key()) ? std::next(it) : csoundAutomationCache.fingerprints.erase(it);
    csoundAutomationCache.entries = std::move(fresh);
    return tables;
}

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
