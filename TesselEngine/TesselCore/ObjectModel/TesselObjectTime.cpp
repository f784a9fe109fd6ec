// A sequence's children as timed things: absolute start, normalising, stretching, folding,
// unfolding, splitting, dividing, the time and value queries, subtree removals and sorting.

#include "TOObjectModelInternal.h"
#include "TOValueReading.h"
#include "TesselObject.h"

#include <QtCore/QSet>

#include <cmath>
#include <limits>

using namespace TODetail;

namespace {

// Edits and queries a tree whose children store their start relative to their parent. Folding,
// unfolding, splitting and dividing move or cut children, rewrite their starts to suit the new
// parent, and then call updateDuration, which recomputes the length from the children's ends and
// passes a change upward. The leaf queries take absolute time and go through collectLeaves, while
// splitting, dividing and the around, after and range queries take time measured from this
// object's own start. Structural edits must keep m_children and the child's m_parent in step,
// because both are written by hand here.
qsizetype indexOfChild(const TesselObjectList &children, const TesselObject *child)
{
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i].get() == child)
            return qsizetype(i);
    }
    return -1;
}

double startOf(const TesselObject &object)
{
    return TOReadReal(object.dictionary().find(u"start"));
}

double durationOf(const TesselObject &object)
{
    return TOReadReal(object.dictionary().find(u"duration"));
}

// Depth-first walk in child order. A folded child outside the time is skipped with everything
// below it, and one that matches is replaced by its own matching leaves. The object the walk
// starts from is not itself a candidate, so an object without children yields nothing.
void collectLeaves(const TesselObject &object, double parentAbsoluteStart, double time, TesselObjectList &into)
{
    for (const TesselObjectPtr &child : object.subObjects()) {
        const double start = startOf(*child) + parentAbsoluteStart;
        // The span is half-open: a child at 2 with duration 3 matches 2 and 4.9 but not 5, so of
        // two children that touch, just the later one is found at the seam.
        if (!(start <= time && time < start + durationOf(*child)))
            continue;
        if (child->isFolded())
            collectLeaves(*child, start, time, into);
        else
            into.push_back(child);
    }
}

/// The sort comparison: like kinds by their own order, everything else by value read as a real.
int compareForSort(const TCValue &a, const TCValue &b)
{
    // Gives 0 when either side is NaN, since both comparisons fail.
    auto sign = [](double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); };
    const bool aNumber = a.isNumber() || a.isBoolean();
    const bool bNumber = b.isNumber() || b.isBoolean();
    if (aNumber && bNumber)
        return sign(a.realValue(), b.realValue());
    // Two texts compare as text even if they look like numbers, so "10" sorts before "9".
    if (a.isText() && b.isText()) {
        const int c = QString::compare(a.text(), b.text());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.isDate() && b.isDate())
        return sign(a.date().secondsSinceReferenceDate, b.date().secondsSinceReferenceDate);
    return sign(TOReadReal(a), TOReadReal(b));
}

} // namespace

// -------------------------------------------------------------------------------------------------
// Time structure

double TesselObject::absoluteStart() const
{
    // start + the parent's absolute start, summed from the top down as that recursion does.
    std::vector<const TesselObject *> chain{this};
    // The chain holds raw pointers; these shared pointers keep the ancestors alive until the sum
    // is done.
    std::vector<TesselObjectPtr> holders;
    for (TesselObjectPtr parent = superObject(); parent; parent = parent->superObject()) {
        chain.push_back(parent.get());
        holders.push_back(parent);
    }
    double absolute = startOf(*chain.back());
    // Floating-point addition depends on its order. Going from the root down matches how
    // collectLeaves adds up starts, so both arrive at the same value for the same object.
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
        absolute = startOf(**it) + absolute;
    return absolute;
}

// Moves the gap before the earliest child into this object's own start, leaving absolute positions
// as they were. With own start 10 and children at 3 and 5, the object goes to 13 and the children
// to 0 and 2. A negative earliest start works the same way in the other direction.
void TesselObject::normalizeStartToContent()
{
    if (m_children.empty())
        return;
    double earliest = std::numeric_limits<double>::infinity();
    for (const TesselObjectPtr &child : m_children) {
        const double start = startOf(*child);
        if (start < earliest)
            earliest = start;
    }
    // Infinity is left over when no child has a start that compares below it, for example when all
    // are NaN; shifting by it would ruin the starts.
    if (earliest != 0 && std::isfinite(earliest)) {
        setValueForKey(TCValue(startOf(*this) + earliest), Keys::start());
        // Walking a copy keeps the loop valid even if m_children changes during the writes.
        const TesselObjectList children = m_children;
        for (const TesselObjectPtr &child : children)
            child->setValueForKey(TCValue(startOf(*child) - earliest), Keys::start());
    }
    updateDuration();
}

// Multiplies starts and durations throughout the subtree: with factor 2, a child at 1 lasting 3
// ends up at 2 lasting 6. This object's own start and duration are not written here.
void TesselObject::scaleSubObjectsOnTimeByFactor(double factor)
{
    // Each descendant is scaled here exactly once: the duration writes skip their own resizing of
    // deeper children, which this walk reaches itself.
    const TesselObjectList children = m_children;
    for (const TesselObjectPtr &child : children) {
        child->setValueForKey(TCValue(startOf(*child) * factor), Keys::start());
        child->setValueForKey(TCValue(durationOf(*child) * factor), Keys::duration(), false);
        child->scaleSubObjectsOnTimeByFactor(factor);
    }
}

// Children need no change, as their starts are relative to this one. A negative value moves the
// object earlier, with no lower limit applied here.
void TesselObject::delayStartBy(double seconds)
{
    setValueForKey(TCValue(startOf(*this) + seconds), Keys::start());
}

// Moves the given children into a new object placed where the first of them stood. Children at 4
// and 6 become a folded object at 4 holding them at 0 and 2, so absolute times stay the same.
// Inside, they follow the order of the argument list, not their former order. Returns null when
// nothing in the list is a child of this object.
TesselObjectPtr TesselObject::foldObjects(const TesselObjectList &objects)
{
    TesselObjectList kept;
    qsizetype firstIndex = -1;
    for (const TesselObjectPtr &object : objects) {
        if (!object)
            continue;
        const qsizetype index = indexOfChild(m_children, object.get());
        // Skips objects that are not children here and repeats in the argument; a repeat would
        // have its start shifted twice and be inserted twice.
        if (index < 0 || indexOfChild(kept, object.get()) >= 0)
            continue;
        kept.push_back(object);
        // The lowest index stays right after the removals below, because the objects removed all
        // stood at or after it.
        if (firstIndex < 0 || index < firstIndex)
            firstIndex = index;
    }
    if (kept.empty())
        return nullptr;
    double earliest = std::numeric_limits<double>::infinity();
    for (const TesselObjectPtr &object : kept)
        earliest = std::min(earliest, startOf(*object));

    TesselObjectPtr folded = copyOfSameKind();
    for (const TesselObjectPtr &object : kept) {
        object->setValueForKey(TCValue(startOf(*object) - earliest), Keys::start());
        TesselObjectList &children = mutableSubObjects();
        const qsizetype index = indexOfChild(children, object.get());
        if (index >= 0)
            children.erase(children.begin() + index);
        // The pointer in kept holds the object alive between its erasure above and this insertion.
        folded->mutableSubObjects().push_back(object);
        object->m_parent = folded;
    }
    folded->setValueForKey(TCValue(earliest), Keys::start());
    // unfoldObject adds the container's values to the contents and passes over zeros, so a volume
    // of 0 leaves the contents' volume alone.
    folded->setValueForKey(TCValue(0), Keys::volume());
    TesselObjectList &children = mutableSubObjects();
    const std::size_t at = std::min(std::size_t(firstIndex), children.size());
    children.insert(children.begin() + std::ptrdiff_t(at), folded);
    folded->m_parent = weak_from_this();
    folded->updateDuration();
    // Needed besides the call on folded, which passes upward just when folded's own duration
    // changed.
    updateDuration();
    return folded;
}

// Replaces a child by its own children, adding the child's values for the offset keys to theirs.
// If start is among the keys, a grandchild at 2 inside a child at 4 lands at 6. The child is left
// empty and without a parent.
void TesselObject::unfoldObject(const TesselObjectPtr &child)
{
    if (!child || indexOfChild(m_children, child.get()) < 0)
        return;
    QStringList keys;
    const TCValue *offsetKeys = child->m_values.find(u"offsetKeys");
    if (offsetKeys && offsetKeys->isArray()) {
        for (const TCValue &key : offsetKeys->array()) {
            if (key.isText())
                keys << key.text();
        }
    }
    // Falls back to the defaults when the child's list is absent, is not an array or holds no
    // text.
    if (keys.isEmpty())
        keys = defaultOffsetKeys();

    // This copy keeps the grandchildren alive and in order once the child's own list is cleared.
    const TesselObjectList grandchildren = child->m_children;
    for (const TesselObjectPtr &grandchild : grandchildren) {
        for (const QString &key : keys) {
            const double offset = TOReadReal(child->m_values.find(key));
            if (offset == 0)
                continue;
            const double own = TOReadReal(grandchild->m_values.find(key));
            if (key == u"pitch") {
                grandchild->setPitch(TCValue(offset + own), false);
                // pitchF gets the same offset as pitch, so the two move together.
                grandchild->setPitchF(TCValue(offset + TOReadReal(grandchild->m_values.find(u"pitchF"))), false);
            } else if (key == u"frequency") {
                grandchild->setFrequency(TCValue(offset + own), false);
            } else {
                grandchild->setValueForKey(TCValue(offset + own), TCKey(key));
            }
        }
        grandchild->m_parent = weak_from_this();
    }

    TesselObjectList &children = mutableSubObjects();
    // Looked up again after the writes above. Taking the child's old index keeps the grandchildren
    // in its place among the siblings; if it is no longer in the list, they go to the end.
    qsizetype index = indexOfChild(children, child.get());
    if (index >= 0)
        children.erase(children.begin() + index);
    else
        index = qsizetype(children.size());
    children.insert(children.begin() + index, grandchildren.begin(), grandchildren.end());
    child->mutableSubObjects().clear();
    child->m_parent.reset();
    updateDuration();
}

void TesselObject::flatten()
{
    if (m_children.empty())
        return;
    // Collected beforehand because unfoldObject rewrites m_children. The list also owns the
    // children, so the reference passed on stays valid after the child is erased.
    TesselObjectList folded;
    for (const TesselObjectPtr &child : m_children) {
        if (child->isFolded())
            folded.push_back(child);
    }
    for (const TesselObjectPtr &child : folded) {
        // Inner levels go first, so that unfolding this child brings up contents that have already
        // been flattened.
        child->flatten();
        unfoldObject(child);
    }
}

// Cuts this object at a time measured from its own start, keeps the earlier part and returns the
// later one. The later part is not inserted into any parent here; that is up to the caller, who
// must also expect null, as for a NaN time or an object without children.
TesselObjectPtr TesselObject::splitAtTime(double time)
{
    if (std::isnan(time) || m_children.empty())
        return nullptr;
    TesselObjectPtr second = copyWithoutSubs();
    // Expressed in the parent's time, like this object's own start: an object at 10 cut at 3 gives
    // a second part at 13.
    second->setValueForKey(TCValue(startOf(*this) + time), Keys::start());

    auto moveToSecond = [&second](const TesselObjectPtr &object) {
        second->mutableSubObjects().push_back(object);
        object->m_parent = second;
    };
    TesselObjectList stayed;
    const TesselObjectList children = m_children;
    for (const TesselObjectPtr &child : children) {
        const double s = startOf(*child);
        const double e = s + durationOf(*child);
        // Tested first, so a child of zero length lying exactly on the cut stays in the first
        // part.
        if (e <= time) {
            stayed.push_back(child);
        } else if (s >= time) {
            // Starts in the second part count from the cut: a child at 7 cut at 5 moves to 2.
            child->setValueForKey(TCValue(s - time), Keys::start());
            moveToSecond(child);
        } else if (child->isFolded()) {
            stayed.push_back(child);
            if (TesselObjectPtr part = child->splitAtTime(time - s)) {
                // The inner call returns the part in this object's time, so the cut is subtracted
                // to rebase it. For a child at 2 cut at 5, the inner cut is at 3, the part comes
                // back at 2 + 3 = 5 and ends up at 0.
                part->setValueForKey(TCValue(startOf(*part) - time), Keys::start());
                moveToSecond(part);
            }
        } else {
            TesselObjectPtr tail = child->copyWithoutSubs();
            tail->setStartToIntegerZero();
            // A leaf at 1 lasting 4, cut at 3, has e = 5: the tail lasts 2 from the start of the
            // second part, and the original is shortened to 2.
            tail->setValueForKey(TCValue(e - time), Keys::duration());
            moveToSecond(tail);
            child->setValueForKey(TCValue(time - s), Keys::duration());
            stayed.push_back(child);
        }
    }
    // Replaces the list in one step after the loop; until then the moved children are in both
    // lists.
    mutableSubObjects() = std::move(stayed);
    updateDuration();
    second->updateDuration();
    return second->isFolded() ? second : nullptr;
}

// Cuts the leaves under the given time in two but leaves both halves in the same parent, unlike
// splitAtTime. Time counts from this object's start, so it is reduced by the child's start on the
// way down.
void TesselObject::divideAtTime(double time)
{
    if (std::isnan(time) || m_children.empty())
        return;
    // The query returns its own list, so tails appended to m_children inside the loop neither
    // disturb it nor get visited.
    for (const TesselObjectPtr &child : subObjectsAroundTime(time)) {
        const double s = startOf(*child);
        if (child->isFolded()) {
            child->divideAtTime(time - s);
            continue;
        }
        const double duration = durationOf(*child);
        TesselObjectPtr tail = child->copyWithoutSubs();
        tail->setValueForKey(TCValue(time), Keys::start());
        // A leaf at 2 lasting 6, divided at 5, leaves a tail at 5 lasting 2 + 6 - 5 = 3 and a head
        // lasting 3.
        tail->setValueForKey(TCValue(s + duration - time), Keys::duration());
        child->setValueForKey(TCValue(time - s), Keys::duration());
        // Passes false to put off the update; one updateDuration after the loop covers all the
        // cuts.
        addSubObject(tail, false);
    }
    updateDuration();
}

// -------------------------------------------------------------------------------------------------
// Time queries

void TesselObject::collectLeavesAtTime(double time, TesselObjectList &into) const
{
    collectLeaves(*this, absoluteStart(), time, into);
}

TesselObjectList TesselObject::subObjectsAtTime(double time) const
{
    TesselObjectList leaves;
    collectLeavesAtTime(time, leaves);
    return leaves;
}

// Looks at direct children and returns folded ones as they are, unlike the overload without an
// index. The index says where to begin and is set to the first match, so a caller moving forward
// in time can resume from there. Without a match it keeps its value.
TesselObjectList TesselObject::subObjectsAtTime(double time, std::size_t *index) const
{
    TesselObjectList found;
    std::size_t i = index ? *index : 0;
    if (i >= m_children.size())
        return found;
    // The children's offset is this object's start plus everything above it.
    const double offset = offsetForKey(u"start") + startOf(*this);
    bool indexSet = false;
    for (; i < m_children.size(); ++i) {
        const TesselObject &child = *m_children[i];
        const double a = startOf(child) + offset;
        if (a <= time && time < a + durationOf(child)) {
            found.push_back(m_children[i]);
            if (!indexSet && index) {
                *index = i;
                indexSet = true;
            }
        }
        // Stops at the first child that starts later, so this relies on the children being ordered
        // by start; a match behind a later-starting sibling would not be found.
        if (a > time)
            break;
    }
    return found;
}

TesselObjectList TesselObject::subObjectsAroundTime(double time) const
{
    TesselObjectList found;
    for (const TesselObjectPtr &child : m_children) {
        // The time must lie more than 0.001 inside both ends, which keeps divideAtTime from
        // cutting off slivers. A child from 2 to 8 is not found at 2.0005.
        if (startOf(*child) + 0.001 < time && time < child->end() - 0.001)
            found.push_back(child);
    }
    return found;
}

TesselObjectList TesselObject::subObjectsAfterTime(double time) const
{
    TesselObjectList found;
    for (const TesselObjectPtr &child : m_children) {
        // The small allowance admits a start just short of the time: 4.99995 still counts as after
        // 5.
        if (startOf(*child) >= time - 0.0001)
            found.push_back(child);
    }
    return found;
}

TesselObjectList TesselObject::subObjectsInTimeRange(double from, double until) const
{
    TesselObjectList found;
    for (const TesselObjectPtr &child : m_children) {
        const double start = startOf(*child);
        // The child must fit entirely. Its end may equal the upper limit but its start may not, so
        // a zero-length child counts at the lower limit and not at the upper one.
        if (from <= start && start < until && child->end() <= until)
            found.push_back(child);
    }
    return found;
}

// No value at all means this object has no children; an empty array means no leaf at that time
// gave a non-null value. Nulls are dropped, so positions in the result need not match those of the
// leaves.
std::optional<TCArray> TesselObject::valuesForKey(QAnyStringView key, double time) const
{
    if (m_children.empty())
        return std::nullopt;
    TCArray values;
    for (const TesselObjectPtr &leaf : subObjectsAtTime(time)) {
        TCValue value = leaf->valueForKey(key);
        if (!value.isNull())
            values.append(std::move(value));
    }
    return values;
}

std::optional<TCArray> TesselObject::frequencyValuesForTime(double time) const
{
    return valuesForKey(u"frequency", time);
}

std::optional<TCArray> TesselObject::volumeValuesForTime(double time) const
{
    return valuesForKey(u"volume", time);
}

std::optional<TCArray> TesselObject::amplitudeValuesForTime(double time) const
{
    if (m_children.empty())
        return std::nullopt;
    TCArray values;
    // Keeps one entry per leaf, without the null filter of valuesForKey.
    for (const TesselObjectPtr &leaf : subObjectsAtTime(time))
        values.append(leaf->amplitude());
    return values;
}

TCValue TesselObject::mostIntenseValueForKey(QAnyStringView key, double time) const
{
    // Starting below zero lets a silent leaf with amplitude 0 win when nothing is louder. The
    // strict comparison gives a tie to the first leaf in tree order.
    double loudest = -1;
    TesselObjectPtr winner;
    for (const TesselObjectPtr &leaf : subObjectsAtTime(time)) {
        const double amplitude = TOReadReal(leaf->amplitude());
        if (amplitude > loudest) {
            loudest = amplitude;
            winner = leaf;
        }
    }
    return winner ? winner->valueForKey(key) : TCValue();
}

TCValue TesselObject::mostIntenseFrequencyForTime(double time) const
{
    return mostIntenseValueForKey(u"frequency", time);
}

// -------------------------------------------------------------------------------------------------
// Value queries

TesselObjectPtr TesselObject::objectWithValue(const TCValue &value, QAnyStringView key)
{
    // Checks this object before its descendants, so the match nearest the top of a branch wins. A
    // search for null matches just where the key is really present; otherwise an object merely
    // lacking the key would count.
    if (valueForKey(key).isEquivalent(value) && !(value.isNull() && !hasValueForKey(key)))
        return shared_from_this();
    const TesselObjectList children = m_children;
    for (const TesselObjectPtr &child : children) {
        if (TesselObjectPtr found = child->objectWithValue(value, key))
            return found;
    }
    return nullptr;
}

TCArray TesselObject::arrayWithValuesForKey(QAnyStringView key) const
{
    TCArray values;
    for (const TesselObjectPtr &child : m_children) {
        TCValue value = child->valueForKey(key);
        if (value.isNull())
            continue;
        // Linear search through the values so far, so the cost grows with the square of the number
        // of distinct values. The first of several equivalent values is the one kept.
        const bool seen
            = std::any_of(values.begin(), values.end(), [&value](const TCValue &v) { return v.isEquivalent(value); });
        if (!seen)
            values.append(std::move(value));
    }
    return values;
}

// The result is a pair, not a size: width carries the minimum and height the maximum. Values 3, -1
// and 7 give (-1, 7). With no usable value it is (0, 0), the same as when all values are zero.
QSizeF TesselObject::subObjectsRangeForKey(QAnyStringView key) const
{
    bool any = false;
    double minimum = 0, maximum = 0;
    for (const TesselObjectPtr &child : m_children) {
        // Reads the stored entry directly, so a child without the key is left out of the range.
        const TCValue *value = child->m_values.find(key);
        if (!value || !(value->isNumber() || value->isBoolean() || value->isText()))
            continue;
        const double x = TOReadReal(*value);
        if (!any) {
            minimum = maximum = x;
            any = true;
        } else {
            minimum = std::min(minimum, x);
            maximum = std::max(maximum, x);
        }
    }
    return QSizeF(minimum, maximum);
}

QStringList TesselObject::subObjectKeys() const
{
    QStringList keys;
    // The set answers whether a key was seen; the list keeps the order of first appearance.
    QSet<QString> seen;
    for (const TesselObjectPtr &child : m_children) {
        for (const TCDictionaryEntry &entry : child->m_values) {
            if (entry.key.matches(u"subObjects") || entry.key.matches(u"superObject"))
                continue;
            if (!seen.contains(entry.key.string())) {
                seen.insert(entry.key.string());
                keys << entry.key.string();
            }
        }
    }
    return keys;
}

QStringList TesselObject::allKeysRecursively() const
{
    QSet<QString> seen;
    // An explicit stack instead of recursion, so deep trees do not use up the call stack. This
    // object's own keys are included.
    std::vector<const TesselObject *> pending{this};
    while (!pending.empty()) {
        const TesselObject *object = pending.back();
        pending.pop_back();
        for (const TCDictionaryEntry &entry : object->m_values) {
            if (!entry.key.matches(u"subObjects") && !entry.key.matches(u"superObject"))
                seen.insert(entry.key.string());
        }
        for (const TesselObjectPtr &child : object->m_children)
            pending.push_back(child.get());
    }
    QStringList keys(seen.begin(), seen.end());
    // The set has no dependable order, so the keys are sorted; the result follows the current
    // locale.
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
    return keys;
}

// -------------------------------------------------------------------------------------------------
// Removing a parameter from a subtree

void TesselObject::recursivelyRemoveObjectForKey(const TCKey &key)
{
    // A protected key ends the call before any descent, leaving the whole subtree unchanged.
    if (isCoreProtectedKey(key.view()))
        return;
    const TesselObjectList children = m_children;
    for (const TesselObjectPtr &child : children)
        child->recursivelyRemoveObjectForKey(key);
    removeObjectForKey(key);
}

void TesselObject::recursivelyRemoveParameterForKey(const TCKey &key)
{
    // An empty key would otherwise turn into the bare names Link and AutomationLink below.
    if (key.isEmpty() || isCoreProtectedKey(key.view()))
        return;
    const TesselObjectList children = m_children;
    for (const TesselObjectPtr &child : children)
        child->recursivelyRemoveParameterForKey(key);
    removeObjectForKey(key);
    removeObjectForKey(TCKey(key.string() + QLatin1StringView("Link")));
    removeObjectForKey(TCKey(key.string() + QLatin1StringView("AutomationLink")));
    // Links that read from the removed parameter go too; collected first, since every removal
    // notifies and an observer may change the dictionary.
    std::vector<TCKey> readers;
    for (const TCDictionaryEntry &entry : m_values) {
        // Names ending in AutomationLink also end in Link, so they have to be ruled out
        // separately.
        if (!keyEndsWith(entry.key, QLatin1StringView("Link"))
            || keyEndsWith(entry.key, QLatin1StringView("AutomationLink")))
            continue;
        if (!entry.value.isDictionary())
            continue;
        const TCValue *sourceKey = entry.value.dictionary().find(u"sourceKey");
        // Removing pitch thus also removes a volumeLink whose sourceKey is pitch, whichever object
        // that link names as its source.
        if (sourceKey && sourceKey->isText() && sourceKey->textView() == key.view())
            readers.push_back(entry.key);
    }
    for (const TCKey &reader : readers)
        removeObjectForKey(reader);
}

// -------------------------------------------------------------------------------------------------
// Sorting

void TesselObject::sortByKey(QAnyStringView key, bool ascending)
{
    // Nothing to reorder, and returning here avoids the cache invalidation that mutableSubObjects
    // brings.
    if (m_children.size() < 2)
        return;
    struct Entry
    {
        TCValue value;
        TesselObjectPtr object;
    };
    std::vector<Entry> entries;
    entries.reserve(m_children.size());
    // Values are read once before sorting, and the entries share ownership of the children, which
    // keeps them alive when the list is cleared below.
    for (const TesselObjectPtr &child : m_children)
        entries.push_back({child->m_values.value(key), child});
    stableSortSafely(entries, [ascending](const Entry &a, const Entry &b) {
        const int order = compareForSort(a.value, b.value);
        // Descending order flips the test instead of reversing the result, so children with equal
        // values keep their relative order in both directions.
        return ascending ? order < 0 : order > 0;
    });
    TesselObjectList &children = mutableSubObjects();
    children.clear();
    for (Entry &entry : entries)
        children.push_back(std::move(entry.object));
}
