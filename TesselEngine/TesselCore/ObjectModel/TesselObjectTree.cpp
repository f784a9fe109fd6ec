// The tree: children and parent, identity, revisions and cache invalidation, the add notification,
// copies and comparisons.

#include "TOObjectModelInternal.h"
#include "TOValueReading.h"
#include "TesselObject.h"

#include "TesselCore/TCIdentifier.h"
#include "TesselCore/TCNotificationCenter.h"
#include "TesselCore/TCParallelChunks.h"
#include "TesselCore/TCStackRoom.h"

#include <QtCore/QHash>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

using namespace TODetail;

namespace {

TesselObjectList::const_iterator findChild(const TesselObjectList &children, const TesselObject *child)
{
    return std::find_if(
        children.begin(), children.end(), [child](const TesselObjectPtr &c) { return c.get() == child; });
}

// Shorter lists are searched; a longer one gets its set after this many searches without an outside
// edit, so a bulk append costs a few searches and one pass, and a list edited between every append
// costs what a search would.
constexpr std::size_t shortChildList = 32;
constexpr std::uint8_t searchesBeforeSet = 8;

bool isSkippedInComparison(const TCKey &key)
{
    return key.matches(u"subObjects") || key.matches(u"id") || key.matches(u"date") || key.matches(u"compatible")
        || key.matches(u"_sourceID") || keyEndsWith(key, QLatin1StringView("Offset"));
}

bool withinTolerance(double a, double b)
{
    if (std::isfinite(a) && std::isfinite(b))
        return std::fabs(a - b) <= (std::fabs(a) + 1.0 + std::fabs(b)) * 1e-9;
    return a == b;
}

bool tolerantlyEqual(const TCValue &a, const TCValue &b)
{
    if (a.isNumber() && b.isNumber()) {
        const double x = a.realValue();
        const double y = b.realValue();
        if (std::isfinite(x) && std::isfinite(y))
            return withinTolerance(x, y);
    }
    return a.isEquivalent(b);
}

} // namespace

// -------------------------------------------------------------------------------------------------
// Children

TesselObjectList &TesselObject::mutableSubObjects()
{
    // The caller may change the list in any way: the set would not follow.
    forgetChildSet();
    return childListForEditing();
}

void TesselObject::forgetChildSet()
{
    m_childSet.reset();
    m_childSearches = 0;
}

bool TesselObject::holdsChild(const TesselObject *child)
{
    // A list edited through a reference kept from mutableSubObjects shows as a size the set lacks.
    if (m_childSet && std::size_t(m_childSet->size()) != m_children.size())
        forgetChildSet();
    if (!m_childSet) {
        if (m_children.size() < shortChildList || m_childSearches < searchesBeforeSet) {
            if (m_childSearches < searchesBeforeSet)
                ++m_childSearches;
            return findChild(m_children, child) != m_children.end();
        }
        auto set = std::make_unique<QSet<const TesselObject *>>();
        set->reserve(qsizetype(m_children.size()));
        for (const TesselObjectPtr &c : m_children)
            set->insert(c.get());
        m_childSearches = 0;
        // A list that holds an object twice (pushed from outside) stays with searching.
        if (std::size_t(set->size()) != m_children.size())
            return findChild(m_children, child) != m_children.end();
        m_childSet = std::move(set);
    }
    return m_childSet->contains(child);
}

TesselObjectList &TesselObject::childListForEditing()
{
    if (!m_values.findKey(Keys::subObjects())) {
        invalidateXMLCacheChangingValues(false);
        m_values.insert(Keys::subObjects(), TCValue(TCArray()));
        return m_children;
    }
    invalidateXMLCacheChangingValues(false);
    return m_children;
}

int TesselObject::treeLevel() const
{
    int level = 0;
    for (TesselObjectPtr parent = superObject(); parent; parent = parent->superObject())
        ++level;
    return level;
}

int TesselObject::subtreeHeight() const
{
    // Without recursion: the height is asked of trees that may be too deep for the stack.
    int height = 0;
    std::vector<std::pair<const TesselObject *, int>> open{{this, 0}};
    while (!open.empty()) {
        const auto [object, level] = open.back();
        open.pop_back();
        height = std::max(height, level);
        for (const TesselObjectPtr &child : object->m_children)
            open.emplace_back(child.get(), level + 1);
    }
    return height;
}

bool TesselObject::canHoldSubtreeOf(const TesselObject &child) const
{
    if (child.m_children.empty())
        return treeLevel() < maximumTreeLevel;
    return treeLevel() + 1 + child.subtreeHeight() <= maximumTreeLevel;
}

bool TesselObject::addSubObject(const TesselObjectPtr &child, bool update)
{
    if (!child)
        return false;
    if (holdsChild(child.get()))
        return false;
    // An object cannot hold itself or one of its ancestors: the tree would become a cycle that
    // every walk up or down would follow forever.
    if (child.get() == this || child->isSuperOf(this))
        return false;
    if (!canHoldSubtreeOf(*child)) {
        qCWarning(lcObjectModel).noquote()
            << QStringLiteral("TesselObject: addSubObject: %1 would nest deeper than %2 levels under %3")
                   .arg(child->description())
                   .arg(maximumTreeLevel)
                   .arg(description());
        TCNotificationCenter::defaultCenter().post(
            TesselObjectDidRefuseSubObjectNotification, this, TCDictionary(), child);
        return false;
    }
    const TesselObjectPtr keepAlive = weak_from_this().lock();
    childListForEditing().push_back(child);
    if (m_childSet)
        m_childSet->insert(child.get());
    child->m_parent = weak_from_this();
    TCNotificationCenter::defaultCenter().post(TesselObjectDidAddSubObjectNotification, this, TCDictionary(), child);
    if (update)
        this->update();
    return true;
}

void TesselObject::removeSubObject(const TesselObjectPtr &child, bool update)
{
    if (!child)
        return;
    if (findChild(m_children, child.get()) == m_children.end()) {
        qCWarning(lcObjectModel).noquote() << QStringLiteral("TesselObject: removeSubObject: %1 is not a child of %2")
                                                  .arg(child->description(), description());
        return;
    }
    // `child` may be the list's own element (subObjects().front()): the erase would free it.
    const TesselObjectPtr removed = child;
    TesselObjectList &children = mutableSubObjects();
    const auto it = findChild(children, removed.get());
    if (it != children.end())
        children.erase(it);
    if (removed->m_parent.lock().get() == this)
        removed->m_parent.reset();
    if (update)
        this->update();
}

void TesselObject::moveSubObject(const TesselObjectPtr &child, std::size_t index)
{
    if (!child || findChild(m_children, child.get()) == m_children.end())
        return;
    // Only the order changes, so the set stays.
    TesselObjectList &children = childListForEditing();
    const TesselObjectPtr keep = child;
    children.erase(findChild(children, child.get()));
    children.insert(children.begin() + std::ptrdiff_t(std::min(index, children.size())), keep);
}

bool TesselObject::containsFoldedSubObjects() const
{
    return std::any_of(m_children.begin(), m_children.end(), [](const TesselObjectPtr &c) { return c->isFolded(); });
}

bool TesselObject::isSuperOf(const TesselObject *other) const
{
    if (!other)
        return false;
    for (TesselObjectPtr parent = other->superObject(); parent; parent = parent->superObject()) {
        if (parent.get() == this)
            return true;
    }
    return false;
}

TesselObjectPtr TesselObject::nearestAncestorWithIdIn(const QSet<QString> &ids) const
{
    for (TesselObjectPtr parent = superObject(); parent; parent = parent->superObject()) {
        if (ids.contains(parent->uuid()))
            return parent;
    }
    return nullptr;
}

void TesselObject::updateDuration()
{
    if (m_children.empty())
        return;
    // The children of a large sequence lie cold in memory: their ends are read in chunks at once.
    std::mutex merged;
    double latest = -1;
    TCParallelPass(m_children.size(), [&](std::size_t begin, std::size_t end) {
        double chunkLatest = -1;
        for (std::size_t i = begin; i < end; ++i)
            chunkLatest = std::max(chunkLatest, m_children[i]->end());
        const std::lock_guard lock(merged);
        latest = std::max(latest, chunkLatest);
    });
    updateDurationTo(latest);
}

void TesselObject::updateDurationTo(double latest)
{
    if (m_children.empty())
        return;
    if (latest == TOReadReal(m_values.findKey(Keys::duration())))
        return;
    // The duration follows the children here; resizing them to it as well would stretch them
    // away from the very ends it was computed from.
    setValueForKey(TCValue(latest), Keys::duration(), false);
    if (TesselObjectPtr parent = superObject())
        parent->updateDuration();
}

// -------------------------------------------------------------------------------------------------
// Identity, revisions, caches

QString TesselObject::uuid() const
{
    // By key object: its hash is made once, and many passes ask this of every child.
    const TCValue *id = m_values.findKey(Keys::id());
    return id ? id->text() : QString();
}

void TesselObject::adoptIdentity(const QString &newID)
{
    if (newID.isEmpty())
        return;
    const QString oldID = uuid();
    if (newID == oldID)
        return;
    invalidateXMLCache();
    m_values.insert(Keys::id(), TCValue(newID));
    remapSelfLinks(m_values, oldID, newID);
}

void TesselObject::remapSelfLinks(TCDictionary &values, const QString &oldID, const QString &newID)
{
    if (oldID.isEmpty() || newID.isEmpty())
        return;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!keyEndsWith(values.keyAt(i), QLatin1StringView("Link")))
            continue;
        const TCValue &link = values.valueAt(i);
        if (!link.isDictionary())
            continue;
        const TCValue *source = link.dictionary().find(u"sourceID");
        if (!source || !source->isText() || source->textView() != oldID)
            continue;
        values.mutableValueAt(i).mutableDictionary().insert(Keys::sourceID(), TCValue(newID));
    }
}

TOCachesKeptAbove::TOCachesKeptAbove(const TesselObject &ancestor)
    : m_ancestor(ancestor)
    , m_reference(ancestor.weak_from_this())
    , m_previous(std::exchange(t_cachesKeptAbove, this))
{ }

TOCachesKeptAbove::~TOCachesKeptAbove()
{
    t_cachesKeptAbove = m_previous;
}

void TesselObject::dropOwnCachedForm(bool changesValues)
{
    if (changesValues)
        m_valueRevision.fetch_add(1, std::memory_order_relaxed);
    m_hasCachedForm = false;
    m_cachedForm = TCDictionary();
    m_subtreeRevision.fetch_add(1, std::memory_order_relaxed);
}

void TesselObject::invalidateXMLCacheChangingValues(bool changesValues)
{
    dropOwnCachedForm(changesValues);
    // A child of a kept ancestor takes no reference to it: its siblings on other threads share the
    // counts.
    const TOCachesKeptAbove *kept = t_cachesKeptAbove;
    if (kept && kept->keepsParentOf(*this))
        return;
    const TesselObject *stopsAt = kept ? &kept->ancestor() : nullptr;
    for (TesselObjectPtr parent = superObject(); parent && parent.get() != stopsAt; parent = parent->superObject()) {
        parent->m_hasCachedForm = false;
        parent->m_cachedForm = TCDictionary();
        parent->m_subtreeRevision.fetch_add(1, std::memory_order_relaxed);
    }
}

// -------------------------------------------------------------------------------------------------
// Copies

TesselObjectPtr TesselObject::copyOfSameKind() const
{
    if (TesselObjectPtr made = TesselObjectKinds::make(getType()))
        return made;
    return make<TesselObject>();
}

void TesselObject::deepCopyInto(TesselObject &target) const
{
    // Containers are copied, not shared: an in-place edit of the copy's parameters, links or
    // locked keys must never show in the source.
    target.m_values = m_values.deepCopy();
    // Except the default offset keys, which reading gives every object as one shared list (an
    // edit of an object's list detaches its own copy first): a copy that held its own would not
    // read back as sharing it, and its forms would each be copied to share it again.
    if (const TCValue *keys = m_values.findKey(Keys::offsetKeys());
        keys && keys->isArray() && keys->array().sharesStorageWith(defaultOffsetKeysArray()))
        target.m_values.insert(Keys::offsetKeys(), TCValue(defaultOffsetKeysArray()));
    const QString newID = TCMakeIdentifier();
    target.m_values.insert(Keys::id(), TCValue(newID));
    remapSelfLinks(target.m_values, uuid(), newID);
    target.forgetChildSet();
    target.m_children.clear();
    target.m_children.reserve(m_children.size());
    for (const TesselObjectPtr &child : m_children) {
        TesselObjectPtr copied = TCStackRoom::withRoom([&] { return child->copy(); });
        copied->m_parent = target.weak_from_this();
        target.m_children.push_back(std::move(copied));
    }
    target.copyOwnDataFrom(*this);
}

TesselObjectPtr TesselObject::copy() const
{
    TesselObjectPtr target = copyOfSameKind();
    deepCopyInto(*target);
    return target;
}

TesselObjectPtr TesselObject::copyWithoutSubs() const
{
    TesselObjectPtr target = copyOfSameKind();
    for (const TCDictionaryEntry &entry : m_values) {
        if (entry.key.matches(u"subObjects") || entry.key.matches(u"id")
            || keyEndsWith(entry.key, QLatin1StringView("Offset")))
            continue;
        target->m_values.insert(entry.key, entry.value.deepCopy());
    }
    return target;
}

// -------------------------------------------------------------------------------------------------
// Comparisons

bool TesselObject::isStructurallyEqualTo(const TesselObject *other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    for (const TCDictionaryEntry &entry : m_values) {
        if (isSkippedInComparison(entry.key))
            continue;
        const TCValue *theirs = other->m_values.find(entry.key.view());
        if (!theirs || !entry.value.isEquivalent(*theirs))
            return false;
    }
    for (const TCDictionaryEntry &entry : other->m_values) {
        if (!isSkippedInComparison(entry.key) && !m_values.contains(entry.key.view()))
            return false;
    }
    if (m_children.size() != other->m_children.size())
        return false;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (!TCStackRoom::withRoom([&] { return m_children[i]->isStructurallyEqualTo(other->m_children[i].get()); }))
            return false;
    }
    return true;
}

bool TesselObject::isEquivalentTo(const TesselObject *other, bool local, const QStringList &ignoredKeys) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    QStringList offsetKeys = defaultOffsetKeys();
    if (!local) {
        const TCValue *own = m_values.find(u"offsetKeys");
        if (own && own->isArray()) {
            offsetKeys.clear();
            for (const TCValue &key : own->array()) {
                if (key.isText())
                    offsetKeys << key.text();
            }
        }
    }
    auto skipped
        = [&ignoredKeys](const TCKey &key) { return isSkippedInComparison(key) || ignoredKeys.contains(key.string()); };
    auto keyMatches = [&](const TCKey &key) {
        const TCValue *a = m_values.find(key.view());
        const TCValue *b = other->m_values.find(key.view());
        if (!local && offsetKeys.contains(key.string())) {
            return withinTolerance(
                TOReadReal(a) + offsetForKey(key.view()), TOReadReal(b) + other->offsetForKey(key.view()));
        }
        if (!a || !b)
            return false;
        return tolerantlyEqual(*a, *b);
    };
    for (const TCDictionaryEntry &entry : m_values) {
        if (!skipped(entry.key) && !keyMatches(entry.key))
            return false;
    }
    for (const TCDictionaryEntry &entry : other->m_values) {
        if (!skipped(entry.key) && !m_values.contains(entry.key.view()) && !keyMatches(entry.key))
            return false;
    }
    if (m_children.size() != other->m_children.size())
        return false;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (!m_children[i]->isEquivalentTo(other->m_children[i].get(), local, ignoredKeys))
            return false;
    }
    return true;
}

bool TesselObject::checkObjectForEqualityWithKeys(const TesselObject *other, const QStringList &keys) const
{
    if (!other)
        return false;
    for (const QString &key : keys) {
        if (key == u"id" || key == u"superObject")
            continue;
        if (!valueForKey(key).isEquivalent(other->valueForKey(key)))
            return false;
    }
    return true;
}
