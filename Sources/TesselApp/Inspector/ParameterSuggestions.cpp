/*
 * Builds grouped key suggestions by walking a parameter repertoire. For the current selection,
 * each entry gets a text value, taken from the first object or from a fallback, and a flag telling
 * whether all targets already hold the key. That flag comes from the key set filled by
 * `readSelectedObjects` when it delivers a list, and otherwise from a scan of the targets. The
 * repertoire variant gets the present keys from its caller instead.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Links/ParameterRepertoire.h"
#include "TesselPlayback/OutputSetup.h"

#include <TesselCore/TCNumberFormatting.h>

#include <algorithm>
#include <cmath>

namespace {

/// Keys whose value is not simply what the dictionary stores.
bool readsAsComputed(const QString &key)
{
    return key.isEmpty() || key == u"dictionary" || key == u"object" || key == u"isFolded" || key == u"superObject";
}

/// Whether each target has a value for `key`: a key made once carries its hash to every lookup,
/// which a large selection repeats.
bool everyTargetHolds(const TesselObjectList &targets, const QString &key)
{
    // These keys must be asked through the object, since a direct dictionary lookup does not
    // answer for them.
    if (readsAsComputed(key))
        return std::all_of(
            targets.begin(), targets.end(), [&](const TesselObjectPtr &target) { return target->hasValueForKey(key); });
    const TCKey stored(key);
    return std::all_of(targets.begin(), targets.end(), [&](const TesselObjectPtr &target) {
        // A stored null counts as not held.
        const TCValue *value = target->dictionary().findKey(stored);
        return value != nullptr && !value->isNull();
    });
}

} // namespace

QString DocumentInspector::suggestionNumberText(double x)
{
    // Whole numbers are printed in full: 1000000 gives "1000000", where %g would give "1e+06". The
    // bound also keeps infinity and values too large for qint64 away from the cast, and NaN
    // already fails the first comparison.
    if (x == std::trunc(x) && std::fabs(x) < 1e15)
        return QString::number(qint64(x));
    return TCFormat("%g", x);
}

QList<InspectorKeySuggestionGroup> DocumentInspector::parameterSuggestionGroups()
{
    // A large selection's objects and the keys they all hold come from its finished rows.
    QSet<QString> filledKeys;
    const TesselObjectList *read = readSelectedObjects(filledKeys);
    // `targets` refers either to the finished list or to `gathered`, so `gathered` has to live as
    // long as `targets` is used.
    const TesselObjectList gathered = read ? TesselObjectList() : linkTargets();
    const TesselObjectList &targets = read ? *read : gathered;
    if (targets.empty())
        return {};
    const TesselObject &first = *targets.front();
    // At least one channel is assumed, which keeps the pan default at 1 or above.
    const qint64 channels = std::max<qint64>(m_document.viewState().outputSetup().channels, 1);
    QList<InspectorKeySuggestionGroup> groups;
    for (const auto &[name, entries] : parameterRepertoire->grouped()) {
        InspectorKeySuggestionGroup group{name, {}};
        for (const RepertoireEntry &entry : entries) {
            const TCValue nearest = first.nearestValueForKey(entry.key);
            QString value;
            // The first match wins: a number or text found from the first object, then the pan
            // centre, then the entry's own fallback, then the document default. The pan centre is
            // the middle of channels 1 to n, so 2 channels give 1.5 and 8 give 4.5.
            if (const std::optional<double> number = InspectorKeyTables::coerceNumber(nearest))
                value = suggestionNumberText(*number);
            else if (nearest.isText())
                value = nearest.text();
            else if (entry.key == u"pan")
                value = suggestionNumberText(double(channels + 1) * 0.5);
            else if (const double *fallback = std::get_if<double>(&entry.fallback))
                value = suggestionNumberText(*fallback);
            else if (const QString *text = std::get_if<QString>(&entry.fallback))
                value = *text;
            else
                value = documentDefaultText(entry.key);
            // `filledKeys` is consulted only when `read` is set, and computed keys bypass it even
            // then.
            const bool present = read && !readsAsComputed(entry.key) ? filledKeys.contains(entry.key)
                                                                     : everyTargetHolds(targets, entry.key);
            group.suggestions.append(InspectorKeySuggestion{entry.key, value, entry.detail, present});
        }
        groups.append(std::move(group));
    }
    return groups;
}

QList<InspectorKeySuggestionGroup> DocumentInspector::repertoireSuggestionGroups(
    const QSet<QString> &present, const ParameterRepertoire *repertoire)
{
    // Used when the caller passes null. The conditional below picks one of two existing objects,
    // so a passed repertoire is not copied.
    const ParameterRepertoire standard;
    QList<InspectorKeySuggestionGroup> groups;
    for (const auto &[name, entries] : (repertoire != nullptr ? *repertoire : standard).grouped())
        groups.append(InspectorKeySuggestionGroup{name, repertoireSuggestionItems(entries, present)});
    return groups;
}
