// Values and keys: initial values, reading, the general write with its clamping and follow-ups,
// offsets and locks.

#include "TesselObject.h"

#include "TOObjectModelInternal.h"
#include "TOValueReading.h"

#include "TesselCore/TCIdentifier.h"
#include "TesselCore/TCNotificationCenter.h"
#include "TesselCore/TCParallelChunks.h"
#include "TesselCore/TCStackRoom.h"
#include "TesselCore/TCValueStorage.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <typeinfo>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcObjectModel, "de.dravolt.tessel.objectModel")

const QString TesselObjectDidChangeValueNotification = QStringLiteral("TesselObjectDidChangeValueNotification");
const QString TesselObjectDidAddSubObjectNotification = QStringLiteral("TesselObjectDidAddSubObjectNotification");
const QString TesselObjectDidRefuseSubObjectNotification = QStringLiteral("TesselObjectDidRefuseSubObjectNotification");
const QString TesselObjectSourceIDKey = QStringLiteral("_sourceID");

TESSEL_REGISTER_OBJECT_KIND(TesselObject, "")

std::atomic<std::uint64_t> TesselObject::s_volatileFormEpoch{0};

namespace TODetail {

thread_local const TCDictionary *t_formBeingRead = nullptr;
thread_local const TOCachesKeptAbove *t_cachesKeptAbove = nullptr;

const TCArray &defaultOffsetKeysArray()
{
    // One shared storage for every object, uncounted (readers on several threads give it to each
    // object); an edit of an object's copy detaches it first.
    static const TCArray keys = [] {
        TCArray made{TCValue("start"), TCValue("volume"), TCValue("pitch"), TCValue("frequency")};
        TCDetail::ContainerAccess::keepForever(made);
        return made;
    }();
    return keys;
}

const TCValue &plainTypeValue()
{
    static const TCValue value(QStringLiteral("TesselObject"));
    return value;
}

namespace {

void storeInitialValues(TCDictionary &values, const TCValue &type, TCValue id, TCValue date)
{
    static const TCValue untitled(QStringLiteral("untitled"));
    // Into an empty dictionary the keys go in without a look-up each.
    const auto store = values.isEmpty()
        ? +[](TCDictionary &into, const TCKey &key, TCValue value) { into.appendUnchecked(key, std::move(value)); }
        : +[](TCDictionary &into, const TCKey &key, TCValue value) { into.insert(key, std::move(value)); };
    store(values, Keys::id(), std::move(id));
    store(values, Keys::type(), type);
    store(values, Keys::name(), untitled);
    store(values, Keys::date(), std::move(date));
    store(values, Keys::duration(), TCValue(0.0));
    store(values, Keys::start(), TCValue(0));
    store(values, Keys::volume(), TCValue(0));
    store(values, Keys::compatible(), TCValue(true));
    store(values, Keys::subObjects(), TCValue(TCArray()));
    store(values, Keys::offsetKeys(), TCValue(defaultOffsetKeysArray()));
}

} // namespace

const TCDictionary &plainInitialValues()
{
    static const TCDictionary shared = [] {
        TCDictionary made;
        storeInitialValues(made, plainTypeValue(), TCValue(), TCValue());
        TCDetail::ContainerAccess::keepForever(made);
        return made;
    }();
    return shared;
}

const TCDictionary &threadPlainInitialValues()
{
    thread_local const TCDictionary values = [] {
        TCDictionary made = plainInitialValues();
        for (qsizetype i = 0; i < made.size(); ++i) {
            if (made.valueAt(i).isText())
                made.mutableValueAt(i) = TCValue(made.valueAt(i).textView().toString());
        }
        return made;
    }();
    return values;
}

namespace {

/// What `plainInitialValues` is for the objects of another kind: one dictionary per kind and thread.
const TCDictionary &kindInitialValues(const QString &type)
{
    thread_local std::vector<std::pair<QString, TCDictionary>> made;
    // A kind's name is mostly one literal: the list's copy keeps its characters, so the same
    // characters at the same place are the same name, with no compare.
    for (const auto &[kind, values] : made) {
        if (kind.constData() == type.constData() && kind.size() == type.size())
            return values;
    }
    for (const auto &[kind, values] : made) {
        if (kind == type)
            return values;
    }
    TCDictionary values;
    storeInitialValues(values, TCValue(type), TCValue(), TCValue());
    made.emplace_back(type, std::move(values));
    return made.back().second;
}

} // namespace

void fillInitialValues(TCDictionary &values, const QString &type, const TCDictionary *form)
{
    // A form that carries "id" or "date" replaces them right away; making a fresh identifier and
    // reading the clock only to overwrite them would dominate the cost of opening a document.
    const bool formHasID = form && form->findKey(Keys::id());
    const bool formHasDate = form && form->findKey(Keys::date());
    const bool plain = type == plainTypeName;
    if (formHasID && formHasDate && values.isEmpty()) {
        // Then the initial values of an object of one kind are the same every time: one shared
        // dictionary, which the form's values replace (or which the first write detaches).
        values = plain ? plainInitialValues() : kindInitialValues(type);
        return;
    }
    values.reserve(form ? std::max<qsizetype>(form->size(), 10) : 10);
    const TCValue date = formHasDate ? TCValue() : TCValue(form ? dateOfFormsWithoutOne() : TCDate::now());
    storeInitialValues(
        values, plain ? plainTypeValue() : TCValue(type), formHasID ? TCValue() : TCValue(TCMakeIdentifier()), date);
}

bool keyEndsWith(const TCKey &key, QLatin1StringView suffix)
{
    return key.view().endsWith(suffix);
}

bool isPitchFamilyKey(QAnyStringView key)
{
    return QAnyStringView::equal(key, u"frequency") || QAnyStringView::equal(key, u"pitch")
        || QAnyStringView::equal(key, u"pitchF") || QAnyStringView::equal(key, u"cent");
}

} // namespace TODetail

using namespace TODetail;

TesselObject::TesselObject(ConstructionKey) { }

TesselObject::~TesselObject()
{
    // The release of a tree is as deep as the tree: the children go here, on a fresh stack where
    // this one runs short.
    if (!m_children.empty())
        TCStackRoom::withRoom([this] { m_children.clear(); });
    if (m_referencedByVolatileForm)
        s_volatileFormEpoch.fetch_add(1, std::memory_order_relaxed);
}

void TesselObject::init()
{
    m_values = TCDictionary();
    setInitialValues();
}

void TesselObject::setInitialValues()
{
    fillInitialValues(m_values, getType(), t_formBeingRead);
}

void TesselObject::copyOwnDataFrom(const TesselObject &) { }

void TesselObject::addToXMLDictionary(TCDictionary &) const { }

void TesselObject::readOwnDataFromXMLDictionary(const TCDictionary &) { }

// -------------------------------------------------------------------------------------------------
// Kinds

QString TesselObject::getType() const
{
    return QStringLiteral("TesselObject");
}

bool TesselObject::isOneOfTypesInArray(const QStringList &names) const
{
    const QString kind = getType();
    return std::any_of(names.begin(), names.end(), [&kind](const QString &name) { return name == kind; });
}

QString TesselObject::getSuperType() const
{
    const QString kind = getType();
    const QString base = TesselObjectKinds::baseKind(kind);
    return base.isEmpty() ? kind : base;
}

QString TesselObject::description() const
{
    const TCValue *name = m_values.find(u"name");
    if (name && name->isText())
        return name->text();
    return QStringLiteral("<%1 %2>").arg(getType(), uuid());
}

void TesselObject::log() const
{
    qCInfo(lcObjectModel).noquote()
        << QStringLiteral("TesselObject: log: %1").arg(TCValue(m_values).debugDescription());
}

// -------------------------------------------------------------------------------------------------
// Reading

TCValue TesselObject::valueForKey(QAnyStringView key) const
{
    if (key.isEmpty())
        return {};
    if (QAnyStringView::equal(key, u"dictionary"))
        return TCValue(m_values);
    if (QAnyStringView::equal(key, u"isFolded"))
        return TCValue(isFolded());
    if (QAnyStringView::equal(key, u"object") || QAnyStringView::equal(key, u"superObject")
        || QAnyStringView::equal(key, u"subObjects"))
        return {};
    const TCValue *stored = m_values.find(key);
    if (!stored)
        return {};
    if (stored->isText() && (QAnyStringView::equal(key, u"frequency") || QAnyStringView::equal(key, u"frequencyB")))
        return TCValue(TCLenientDouble(stored->textView()));
    return *stored;
}

bool TesselObject::hasValueForKey(QAnyStringView key) const
{
    if (key.isEmpty())
        return false;
    if (QAnyStringView::equal(key, u"dictionary") || QAnyStringView::equal(key, u"object")
        || QAnyStringView::equal(key, u"isFolded"))
        return true;
    if (QAnyStringView::equal(key, u"superObject"))
        return isChild();
    const TCValue *stored = m_values.find(key);
    return stored && !stored->isNull();
}

QStringList TesselObject::allKeys() const
{
    return m_values.keys();
}

TCValue TesselObject::duration() const
{
    return m_values.value(u"duration");
}

double TesselObject::end() const
{
    return TOReadReal(m_values.findKey(Keys::start())) + TOReadReal(m_values.findKey(Keys::duration()));
}

TCValue TesselObject::amplitude() const
{
    const TCValue *volume = m_values.find(u"volume");
    if (!volume || volume->isNull())
        return TCValue(0);
    return TCValue(std::pow(10.0, TOReadReal(*volume) / 20.0));
}

// -------------------------------------------------------------------------------------------------
// Writing

void TesselObject::postValueChange(const TCKey &key)
{
    TCNotificationCenter &center = TCNotificationCenter::defaultCenter();
    // The post finds the observers itself: asking first would look them up twice for each object of
    // a large edit, where a document's observers take every object's changes.
    if (center.observerCount() == 0)
        return;
    // An edit of many objects posts one key for each, and a write of one key often writes another
    // after it (a duration, then the slope that follows from it): the user infos of the last few
    // keys are made once and shared. A key held here keeps its text alive, so no other key can
    // come to share it.
    struct Made
    {
        TCKey key;
        TCDictionary info;
    };
    thread_local std::array<Made, 4> made;
    thread_local std::size_t next = 0;
    const auto found = std::find_if(made.begin(), made.end(),
        [&](const Made &entry) { return !entry.info.isEmpty() && entry.key.sharesTextWith(key); });
    Made &entry = found != made.end() ? *found : made[next++ % made.size()];
    if (found == made.end())
        entry = {key, TCDictionary{{Keys::key(), TCValue(key.string())}}};
    // A copy: an observer's own edit may post another key meanwhile.
    const TCDictionary info = entry.info;
    center.post(TesselObjectDidChangeValueNotification, this, info);
}

void TesselObject::storeAndNotify(const TCKey &key, const TCValue &value, bool changesValues)
{
    // Dropping the cached form first means the store does not have to detach storage the form shares.
    invalidateXMLCacheChangingValues(changesValues);
    if (!changesValues)
        m_derivedRevision.fetch_add(1, std::memory_order_relaxed);
    m_values.insert(key, value);
    postValueChange(key);
}

void TesselObject::storeValueDirectly(const TCKey &key, const TCValue &value)
{
    invalidateXMLCacheChangingValues(true);
    m_values.insert(key, value);
}

void TesselObject::setValueForKey(const TCValue &value, const TCKey &key)
{
    // An observer of the notifications below may drop the last reference to this object.
    const TesselObjectPtr keepAlive = weak_from_this().lock();
    setValueForKey(value, key, true);
}

void TesselObject::setValuesForKey(
    const TesselObjectList &objects, const TCKey &key, const std::function<TCValue(const TesselObject &)> &valueOf)
{
    // The keys whose write goes elsewhere, or is followed by more than the pitch slope: one by one.
    const bool storedAsGiven = !key.isEmpty() && !key.matches(u"superObject") && !key.matches(u"dictionary")
        && !key.matches(u"object") && !key.matches(u"isFolded") && !key.matches(u"frequency") && !key.matches(u"pitch")
        && !key.matches(u"pitchF") && !key.matches(u"cent") && !key.matches(u"subObjects")
        && !key.matches(u"frequencyB") && !key.matches(u"pitchRange");
    const bool isDuration = key.matches(u"duration");
    // A resizing sequence's new duration rescales its children, which the list may hold as well:
    // then each write must come after the ones before it.
    std::atomic<bool> rescales = false;
    if (storedAsGiven && isDuration && objects.size() >= TCParallelPassThreshold)
        TCParallelPass(objects.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end && !rescales.load(std::memory_order_relaxed); ++i)
                if (objects[i] && !objects[i]->m_children.empty()
                    && TOReadBool(objects[i]->m_values.find(u"resizingX")))
                    rescales = true;
        });
    if (!storedAsGiven || objects.size() < TCParallelPassThreshold || rescales) {
        for (const TesselObjectPtr &object : objects)
            if (object)
                object->setValueForKey(valueOf(*object), key);
        return;
    }
    const bool followedBySlope = isDuration || key.matches(u"glissDir");
    enum class Write : std::uint8_t { OneByOne, Stored, Refused };
    std::vector<Write> writes(objects.size(), Write::OneByOne);
    TCParallelPass(objects.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            TesselObject *object = objects[i].get();
            // A sequence's duration may rescale its children, and a slope that follows is another
            // write: those, a removal and the objects of other kinds (an automation's curve belongs
            // to one thread) are made in their turn below.
            if (!object || typeid(*object) != typeid(TesselObject) || !object->m_children.empty()
                || (followedBySlope && object->m_values.findKey(Keys::pitchSlope())))
                continue;
            const TCValue value = valueOf(*object);
            if (value.isNull())
                continue;
            const TCValue constrained = constrainValueForKey(value, key.view());
            if (constrained.isNull()) {
                writes[i] = Write::Refused;
                continue;
            }
            object->dropOwnCachedForm(true);
            object->m_values.insert(key, constrained);
            writes[i] = Write::Stored;
        }
    });
    // The parents' caches go once each, before an observer may read them.
    QSet<const TesselObject *> parents;
    std::weak_ptr<const TesselObject> lastParent;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (writes[i] != Write::Stored || objects[i]->isSubObjectOf(lastParent))
            continue;
        const TesselObjectPtr parent = objects[i]->superObject();
        lastParent = parent;
        if (parent && !parents.contains(parent.get())) {
            parents.insert(parent.get());
            parent->invalidateXMLCacheChangingValues(false);
        }
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const TesselObjectPtr &object = objects[i];
        if (writes[i] == Write::Stored)
            object->postValueChange(key);
        else if (writes[i] == Write::OneByOne && object)
            object->setValueForKey(valueOf(*object), key);
    }
}

void TesselObject::setValueForKey(const TCValue &value, const TCKey &key, bool resizeChildren)
{
    if (key.isEmpty())
        return;
    if (key.matches(u"superObject")) {
        // A value cannot carry an object; only clearing the link is expressible here.
        if (value.isNull())
            setSuperObject(nullptr);
        return;
    }
    if (key.matches(u"dictionary") || key.matches(u"object") || key.matches(u"isFolded"))
        return;
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    if (key.matches(u"frequency")) {
        setFrequency(value, true);
        return;
    }
    if (key.matches(u"pitch")) {
        setPitch(value, true);
        return;
    }
    if (key.matches(u"pitchF")) {
        setPitchF(value, true);
        return;
    }
    if (key.matches(u"cent")) {
        setCent(value, true);
        return;
    }
    // The children are objects, not values: they change through the tree operations.
    if (key.matches(u"subObjects"))
        return;

    const TCValue constrained = constrainValueForKey(value, key.view());
    if (constrained.isNull())
        return;
    const bool isDuration = key.matches(u"duration");
    if (resizeChildren && isDuration && !m_children.empty() && TOReadBool(m_values.find(u"resizingX"))) {
        const double current = TOReadReal(m_values.find(u"duration"));
        // A factor that is not finite would turn every child's times into NaN or infinity for good.
        const double factor = TOReadReal(constrained) / current;
        if (current != 0 && std::isfinite(factor))
            scaleSubObjectsOnTimeByFactor(factor);
    }
    storeAndNotify(key, constrained, !(isDuration && !m_children.empty()));

    if (key.matches(u"frequencyB")) {
        updateGlissando();
        updatePitchRange();
    } else if (key.matches(u"pitchRange")) {
        updateFrequencyB();
        if (!m_values.contains(u"glissDir"))
            updateGlissando();
    }
    if (key.matches(u"frequencyB") || key.matches(u"pitchRange") || isDuration || key.matches(u"glissDir"))
        updatePitchSlope();
}

void TesselObject::restoreValueForKey(const TCValue &value, const TCKey &key)
{
    if (key.isEmpty() || key.matches(u"superObject") || key.matches(u"dictionary") || key.matches(u"object")
        || key.matches(u"isFolded") || key.matches(u"subObjects"))
        return;
    const TesselObjectPtr keepAlive = weak_from_this().lock();
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    if (key.matches(u"frequency")) {
        setFrequency(value, false);
        return;
    }
    if (key.matches(u"pitch")) {
        setPitch(value, false);
        return;
    }
    if (key.matches(u"pitchF")) {
        setPitchF(value, false);
        return;
    }
    if (key.matches(u"cent")) {
        setCent(value, false);
        return;
    }
    const TCValue constrained = constrainValueForKey(value, key.view());
    if (constrained.isNull())
        return;
    const bool isDuration = key.matches(u"duration");
    storeAndNotify(key, constrained, !(isDuration && !m_children.empty()));
}

void TesselObject::setStartToIntegerZero()
{
    storeAndNotify(Keys::start(), TCValue(0), true);
}

void TesselObject::removeObjectForKey(const TCKey &key)
{
    if (key.isEmpty())
        return;
    const TesselObjectPtr keepAlive = weak_from_this().lock();
    invalidateXMLCacheChangingValues(true);
    if (key.matches(u"subObjects")) {
        const TesselObjectList children = std::move(m_children);
        m_children.clear();
        forgetChildSet();
        for (const TesselObjectPtr &child : children) {
            if (child->m_parent.lock().get() == this)
                child->m_parent.reset();
        }
    }
    m_values.remove(key.view());
    postValueChange(key);
}

bool TesselObject::isRangedOrTimeKey(QAnyStringView key)
{
    return QAnyStringView::equal(key, u"start") || QAnyStringView::equal(key, u"duration")
        || QAnyStringView::equal(key, u"opacity") || QAnyStringView::equal(key, u"autoExp")
        || QAnyStringView::equal(key, u"panExp");
}

TCValue TesselObject::constrainValueForKey(const TCValue &value, QAnyStringView key)
{
    if (value.isNull())
        return value;
    if (!isRangedOrTimeKey(key))
        return value;
    // Every comparison with NaN is false, so a non-finite number would pass the clamping below and
    // reach every sum over the tree: such a number is not stored at all.
    const double x = TOReadReal(value);
    if (!std::isfinite(x))
        return {};
    if (QAnyStringView::equal(key, u"start"))
        return x < 0 ? TCValue(0) : TCValue(x);
    if (QAnyStringView::equal(key, u"duration"))
        return value;
    if (QAnyStringView::equal(key, u"opacity")) {
        if (x < 0)
            return TCValue(0);
        if (x > 100)
            return TCValue(100);
        return TCValue(x);
    }
    if (QAnyStringView::equal(key, u"autoExp") || QAnyStringView::equal(key, u"panExp")) {
        if (x < 0.01)
            return TCValue(0.01);
        if (x >= 100)
            return TCValue(99.999);
        return TCValue(x);
    }
    return value;
}

// -------------------------------------------------------------------------------------------------
// Offsets and nearest values

double TesselObject::offsetForKey(QAnyStringView key) const
{
    // The sum runs from the top of the tree down, as the recursive definition adds it up.
    std::vector<TesselObjectPtr> ancestors;
    for (TesselObjectPtr parent = superObject(); parent; parent = parent->superObject())
        ancestors.push_back(parent);
    double offset = 0;
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        offset += TOReadReal((*it)->m_values.find(key));
    return offset;
}

double TesselObject::absoluteValueForKey(QAnyStringView key) const
{
    return TOReadReal(m_values.find(key)) + offsetForKey(key);
}

void TesselObject::setAbsoluteValueForKey(double value, const TCKey &key)
{
    setValueForKey(TCValue(value - offsetForKey(key.view())), key);
}

TCValue TesselObject::nearestValueForKey(QAnyStringView key) const
{
    if (hasValueForKey(key))
        return valueForKey(key);
    for (TesselObjectPtr parent = superObject(); parent; parent = parent->superObject()) {
        if (parent->hasValueForKey(key))
            return parent->valueForKey(key);
    }
    return {};
}

bool TesselObject::canCreateOffsetForKey(QAnyStringView key) const
{
    const TCValue *keys = m_values.find(u"offsetKeys");
    if (!keys || !keys->isArray())
        return false;
    for (const TCValue &entry : keys->array()) {
        if (entry.isText() && QAnyStringView::equal(entry.textView(), key))
            return true;
    }
    return false;
}

const QStringList &TesselObject::defaultOffsetKeys()
{
    static const QStringList keys{
        QStringLiteral("start"), QStringLiteral("volume"), QStringLiteral("pitch"), QStringLiteral("frequency")};
    return keys;
}

// -------------------------------------------------------------------------------------------------
// Locks

bool TesselObject::isLocked() const
{
    return TOReadBool(m_values.findKey(Keys::locked()));
}

bool TesselObject::isEffectivelyLocked() const
{
    if (isLocked())
        return true;
    for (TesselObjectPtr parent = superObject(); parent; parent = parent->superObject()) {
        if (parent->isLocked())
            return true;
    }
    return false;
}

QStringList TesselObject::ownLockedKeys() const
{
    QStringList keys;
    const TCValue *locked = m_values.findKey(Keys::lockedKeys());
    if (!locked || !locked->isArray())
        return keys;
    for (const TCValue &entry : locked->array()) {
        if (entry.isText() && !entry.textView().isEmpty())
            keys << entry.text();
    }
    return keys;
}

QStringList TesselObject::lockedKeysIncludingAncestors() const
{
    QSet<QString> all;
    for (const QString &key : ownLockedKeys())
        all.insert(key);
    for (TesselObjectPtr parent = superObject(); parent; parent = parent->superObject()) {
        for (const QString &key : parent->ownLockedKeys())
            all.insert(key);
    }
    QStringList sorted(all.begin(), all.end());
    std::sort(
        sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    return sorted;
}

QSet<QString> TesselObject::keysLockedTogetherWithKey(const QString &key)
{
    if (key.isEmpty())
        return {};
    if (isPitchFamilyKey(key))
        return {QStringLiteral("frequency"), QStringLiteral("pitch"), QStringLiteral("pitchF"), QStringLiteral("cent")};
    return {key};
}

QSet<QString> TesselObject::effectivelyLockedKeys() const
{
    QSet<QString> keys;
    auto collect = [&keys](const TesselObject &object) {
        for (const QString &key : object.ownLockedKeys())
            keys.unite(keysLockedTogetherWithKey(key));
    };
    collect(*this);
    for (TesselObjectPtr parent = superObject(); parent; parent = parent->superObject())
        collect(*parent);
    return keys;
}

bool TesselObject::isKeyEffectivelyLocked(const QString &key) const
{
    if (key.isEmpty())
        return false;
    const QSet<QString> together = keysLockedTogetherWithKey(key);
    auto locks = [&together](const TesselObject &object) {
        const QStringList own = object.ownLockedKeys();
        return std::any_of(own.begin(), own.end(), [&together](const QString &k) { return together.contains(k); });
    };
    if (locks(*this))
        return true;
    for (TesselObjectPtr parent = superObject(); parent; parent = parent->superObject()) {
        if (locks(*parent))
            return true;
    }
    return false;
}

bool TesselObject::isCoreProtectedKey(QAnyStringView key)
{
    return QAnyStringView::equal(key, u"name") || QAnyStringView::equal(key, u"type")
        || QAnyStringView::equal(key, u"start") || QAnyStringView::equal(key, u"duration");
}
