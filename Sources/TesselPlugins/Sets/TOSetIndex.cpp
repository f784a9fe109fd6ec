/*
 * Supplies the inputs, parameters and child lists of the set functions, and the index they search
 * for equivalent events. addObject files an event under its absolute start, its stored start or as
 * unplaced; containsEquivalentOf tests the unplaced ones in full and narrows the two sorted lists
 * to a small time window where it can. isEqual gives the verdict, so the window must be at least
 * as wide as the start tolerance of that comparison, or matches would be missed.
 */
#include "TesselPlugins/Sets/TOSetIndex.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>
#include <cmath>

std::vector<TesselInputDescriptor> TOTwoInputs(const QString &first, const QString &second)
{
    return {TesselInputDescriptor::descriptorWithPurpose(first, QStringLiteral("TesselObject")),
        TesselInputDescriptor::descriptorWithPurpose(second, QStringLiteral("TesselObject"))};
}

std::vector<TesselParameter> TOSetSchema()
{
    // Keys and defaults must agree with those the TOSetIndex constructor reads.
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("localComparison"), QStringLiteral("Local compare"), TesselParameterKind::Bool, false),
        TesselParameter::parameterWithKey(
            QStringLiteral("ignoreName"), QStringLiteral("Ignore name"), TesselParameterKind::Bool, true),
    };
}

void TOAddLinkedKeys(const TesselObject &object, QStringList &into)
{
    for (const TCDictionaryEntry &entry : object.dictionary()) {
        const QString key = entry.key.string();
        if (key.size() > 4 && key.endsWith(QLatin1StringView("Link"))
            && !key.endsWith(QLatin1StringView("AutomationLink"))) {
            // The link and its target both go in: "startLink" adds "startLink" and "start".
            into.append(key);
            into.append(key.left(key.size() - 4));
        }
    }
}

namespace {

// Whether the event reads its start through its ancestors.
bool readsStartAbsolutely(const TesselObject &object)
{
    const TCValue *keys = object.dictionary().find(u"offsetKeys");
    // Without an array of offset keys the start counts as absolute; with one, "start" must be
    // listed in it, so an empty array means no.
    if (!keys || !keys->isArray())
        return true;
    for (const TCValue &key : keys->array())
        if (key.isText() && key.textView() == u"start")
            return true;
    return false;
}

double windowHalfWidth(double time)
{
    // The width grows with the time: 4e-9 at 0, 4e-7 at 99. An infinite time gets zero, as
    // infinity minus infinity would be NaN and match nothing.
    return std::isinf(time) ? 0.0 : (std::fabs(time) + 1.0) * 4e-9;
}

} // namespace

TOSetIndex::TOSetIndex(const Function &function, const TesselObjectList &objects)
    : m_local(TesselParamBool(function, QStringLiteral("localComparison"), false))
    , m_ignoreName(TesselParamBool(function, QStringLiteral("ignoreName"), true))
{
    m_objects.reserve(objects.size());
    for (const TesselObjectPtr &object : objects)
        addObject(object);
}

// Keeps the list ascending, which the binary searches rely on. A NaN time would break that order,
// so addObject filters it out first.
void TOSetIndex::insertSorted(std::vector<Entry> &list, double time, std::size_t position)
{
    // After the equal times already there, so that equal times keep the order of adding.
    const auto at = std::upper_bound(
        list.begin(), list.end(), time, [](double t, const Entry &entry) { return t < entry.first; });
    list.insert(at, Entry{time, position});
}

void TOSetIndex::addObject(const TesselObjectPtr &object)
{
    if (!object)
        return;
    // The position indexes m_objects and m_linkedKeys alike, so both must grow together; skipped
    // null objects take no position.
    const std::size_t position = m_objects.size();
    m_objects.push_back(object);
    QStringList links;
    TOAddLinkedKeys(*object, links);
    m_linkedKeys.push_back(std::move(links));
    const TCValue *start = object->dictionary().find(u"start");
    if (!start) {
        m_unplaced.push_back(position);
        return;
    }
    if (!m_local && readsStartAbsolutely(*object)) {
        // The equivalence reads an absolute start the lenient way, so the index places it so too.
        const double t = TOReadReal(*start) + object->offsetForKey(u"start");
        if (!std::isnan(t)) {
            insertSorted(m_absolute, t, position);
            return;
        }
    } else if (start->isNumber() && !std::isnan(start->realValue())) {
        // Reached under local comparison or when the start is not offset: the stored number itself
        // is the place. Other kinds of start stay unplaced.
        insertSorted(m_stored, start->realValue(), position);
        return;
    }
    m_unplaced.push_back(position);
}

bool TOSetIndex::isEqual(std::size_t indexed, const TesselObject &candidate, const QStringList &candidateLinks) const
{
    QStringList ignored;
    if (m_ignoreName)
        ignored.append(QStringLiteral("name"));
    // A key linked on either side is ignored for the pair.
    ignored += m_linkedKeys[indexed];
    ignored += candidateLinks;
    return m_objects[indexed]->isEquivalentTo(&candidate, m_local, ignored);
}

bool TOSetIndex::anyEqualInWindow(
    const std::vector<Entry> &list, double time, const TesselObject &candidate, const QStringList &links) const
{
    const double half = windowHalfWidth(time);
    const double from = time - half;
    const double to = time + half;
    auto at = std::lower_bound(
        list.begin(), list.end(), from, [](const Entry &entry, double t) { return entry.first < t; });
    // Times inside the window are mere candidates; the full comparison decides.
    for (; at != list.end() && at->first <= to; ++at)
        if (isEqual(at->second, candidate, links))
            return true;
    return false;
}

bool TOSetIndex::containsEquivalentOf(const TesselObject &candidate) const
{
    QStringList links;
    TOAddLinkedKeys(candidate, links);
    // No time can rule these out, so they are compared in full.
    for (const std::size_t position : m_unplaced)
        if (isEqual(position, candidate, links))
            return true;
    const TCValue *start = candidate.dictionary().find(u"start");
    const auto testAll = [&](const std::vector<Entry> &list) {
        return std::any_of(
            list.begin(), list.end(), [&](const Entry &entry) { return isEqual(entry.second, candidate, links); });
    };
    // A missing start counts as 0 plus the offset. Under local comparison m_absolute is empty, so
    // this step finds nothing.
    if (!start || start->isNumber() || start->isBoolean()) {
        const double t = (start ? TOReadReal(*start) : 0.0) + candidate.offsetForKey(u"start");
        if (std::isnan(t) ? testAll(m_absolute) : anyEqualInWindow(m_absolute, t, candidate, links))
            return true;
    } else if (testAll(m_absolute)) {
        return true;
    }
    // A boolean start is equivalent to the number it reads as.
    if (start && (start->isNumber() || start->isBoolean()) && !std::isnan(start->realValue()))
        return anyEqualInWindow(m_stored, start->realValue(), candidate, links);
    // A start that is neither number nor boolean has no place among the stored numbers.
    return false;
}

const TesselObjectList &TOSetChildren(const TesselObjectPtr &sequence)
{
    // Static, so that the returned reference outlives the call. Otherwise the list belongs to the
    // sequence, which the caller must keep alive.
    static const TesselObjectList none;
    return sequence ? sequence->subObjects() : none;
}
