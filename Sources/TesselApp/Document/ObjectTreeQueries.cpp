/*
 * Answers questions about objects by climbing their parents, descending through their children or
 * testing a set of ids. The climbs share one walker whose visitor decides when to stop: true ends
 * the climb, false carries it on to the root. Questions about id sets look each id up in the
 * document's index, and the parameter filter sends its numbers through a single comparison
 * function, so the tolerance is applied in one place. No results are cached here, so each call
 * reads the tree as it stands.
 */
#include "TesselApp/Document/ObjectTreeQueries.h"

#include "TesselApp/Document/TesselDocument.h"

#include <TesselCore/ObjectModel/FFT.h>

#include <algorithm>
#include <cmath>

namespace ObjectTreeQueries {

namespace {

constexpr int deepestPoolPath = 500;
// Absorbs rounding, so 0.1 + 0.2 equals 0.3 here. The tolerance is absolute: near 1e7 neighbouring
// doubles lie further apart than this, and the comparison becomes exact in effect.
constexpr double tolerance = 1e-9;

/// The pool's mute writes a boolean, older documents a number; texts and lists never count.
bool readsTrue(const TCValue &flag)
{
    return (flag.isNumber() || flag.isBoolean()) && flag.boolValue();
}

/// Calls `visit` on the object and each ancestor until it answers true; answers whether one did.
template <class Visit> bool walkUp(const TesselObject &object, Visit &&visit)
{
    // Owns the ancestor being visited, so the raw pointer beside it stays valid until the next
    // step. The starting object is kept alive by the caller.
    TesselObjectPtr keep;
    for (const TesselObject *current = &object; current; current = keep.get()) {
        if (visit(*current))
            return true;
        keep = current->superObject();
    }
    return false;
}

template <class Test> bool everyObject(TesselDocument &document, const QSet<QString> &ids, Test test)
{
    const TesselDocument::ObjectIndex &index = document.objectIndex();
    return std::all_of(ids.begin(), ids.end(), [&](const QString &id) {
        // An id missing from the index yields a null pointer and makes the whole answer false, so
        // stale ids are not ignored.
        const TesselObjectPtr object = index.value(id);
        return object && test(*object);
    });
}

} // namespace

const TesselObject &topLevelRoot(const TesselObject &object)
{
    return TesselDocument::topLevelRoot(object);
}

TesselObjectPtr nearestAncestor(const QString &key, const TesselObject &from)
{
    TesselObjectPtr found;
    walkUp(from, [&](const TesselObject &object) {
        if (!object.hasValueForKey(key))
            return false;
        // shared_from_this on a const object gives a pointer to const, hence the cast. It also
        // requires that the object is already owned by a shared pointer.
        found = std::const_pointer_cast<TesselObject>(object.shared_from_this());
        return true;
    });
    return found;
}

bool isEffectivelyMuted(const TesselObject &object)
{
    // A false flag lower down does not shield an object: with its own "muted" false and its
    // parent's true, the climb goes on and answers true.
    return walkUp(object, [](const TesselObject &current) { return readsTrue(current.valueForKey(u"muted")); });
}

std::vector<ValueChainEntry> valueChain(const TesselObject &object)
{
    std::vector<ValueChainEntry> chain;
    walkUp(object, [&](const TesselObject &current) {
        // Entries hold plain pointers that do not keep the objects alive. Comparing two chains
        // shows a move to another parent through the pointers and an edited value through the
        // revisions.
        chain.push_back({&current, current.valueRevision()});
        return false;
    });
    return chain;
}

QStringList poolPath(const TesselObject &object)
{
    QStringList names;
    walkUp(object, [&](const TesselObject &current) {
        const TCValue name = current.valueForKey(u"name");
        names.append(name.isText() ? name.text() : QStringLiteral("untitled"));
        // Stopping the climb here keeps the names nearest the object; in a deeper tree it is those
        // at the root end that are left out.
        return names.size() >= deepestPoolPath;
    });
    std::reverse(names.begin(), names.end());
    return names;
}

std::optional<CsoundInstrumentID> csoundInstrumentID(const TesselObject &object)
{
    // The first key wins wherever it is found, even when the number sits nearer to the object. A
    // value that does not read as an instrument falls through to the number.
    if (std::optional<CsoundInstrumentID> named
        = CsoundInstrumentID::fromParameterValue(object.nearestValueForKey(u"csoundInstrument")))
        return named;
    return CsoundInstrumentID::fromParameterValue(object.nearestValueForKey(u"csoundInstrumentNumber"));
}

bool needsPhaseOnly(const FFT &fft)
{
    const TCValue audioFile = fft.audioFile();
    return !fft.isEdited() && fft.phaseData().isEmpty() && !fft.magnitudeData().isEmpty() && audioFile.isText()
        && !audioFile.textView().isEmpty();
}

std::optional<double> inspectorEnd(const TesselObject &object)
{
    const TCValue start = object.valueForKey(u"start");
    const TCValue duration = object.valueForKey(u"duration");
    // A start of 2 and a duration of 3.5 give 5.5; if either is absent or not a number there is no
    // end, rather than one that assumes 0.
    if (!start.isNumber() || !duration.isNumber())
        return std::nullopt;
    return start.realValue() + duration.realValue();
}

void collectKeys(const TesselObject &object, QSet<QString> &keys)
{
    // Adds to the caller's set without clearing it, so keys from several objects can be gathered
    // in one set.
    for (const QString &key : object.allKeys())
        keys.insert(key);
    for (const TesselObjectPtr &child : object.subObjects())
        collectKeys(*child, keys);
}

bool compare(double value, SelectionComparator comparator, double threshold)
{
    // The tolerance widens the inclusive tests and narrows the strict ones, so they stay
    // consistent. With threshold 1 and value 1.0000000005, equal, greaterOrEqual and lessOrEqual
    // hold, while greater, less and notEqual do not.
    switch (comparator) {
    case SelectionComparator::equal:
        return std::fabs(value - threshold) <= tolerance;
    case SelectionComparator::notEqual:
        return std::fabs(value - threshold) > tolerance;
    case SelectionComparator::greater:
        return value > threshold + tolerance;
    case SelectionComparator::greaterOrEqual:
        return value >= threshold - tolerance;
    case SelectionComparator::less:
        return value < threshold - tolerance;
    case SelectionComparator::lessOrEqual:
        return value <= threshold + tolerance;
    }
    return false;
}

bool passes(const TesselObject &object, const QList<SelectionCondition> &conditions)
{
    return std::all_of(conditions.begin(), conditions.end(), [&](const SelectionCondition &condition) {
        const TCValue value = object.valueForKey(condition.key);
        // A missing or non-numeric value fails the condition whatever the comparator, notEqual
        // included.
        return value.isNumber() && compare(value.realValue(), condition.comparator, condition.threshold);
    });
}

bool allMuted(TesselDocument &document, const QSet<QString> &ids)
{
    return everyObject(
        document, ids, [](const TesselObject &object) { return readsTrue(object.valueForKey(u"muted")); });
}

bool allLocked(TesselDocument &document, const QSet<QString> &ids)
{
    return everyObject(document, ids, [](const TesselObject &object) { return object.isLocked(); });
}

} // namespace ObjectTreeQueries
