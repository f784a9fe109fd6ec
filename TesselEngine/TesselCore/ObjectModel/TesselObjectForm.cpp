// The dictionary form: writing it (cached per object), choosing the kind and reading it back with
// the legacy names, and restoring children in place from a saved form.

#include "TOLegacyNames.h"
#include "TOObjectModelInternal.h"
#include "TOPreparedChildValues.h"
#include "TOValueReading.h"
#include "TesselObject.h"

#include "TesselCore/TCHeapSettings.h"
#include "TesselCore/TCIdentifier.h"
#include "TesselCore/TCNotificationCenter.h"
#include "TesselCore/TCParallelChunks.h"
#include "TesselCore/TCStackRoom.h"
#include "TesselCore/TCValueStorage.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace TODetail;

namespace {

/// How far ahead in a list of forms reading asks for the next ones.
constexpr int formsAhead = 2;

bool isOffsetKey(const TCKey &key)
{
    const QStringView text = key.view();
    return text.size() >= 6 && text.back() == u't' && keyEndsWith(key, QLatin1StringView("Offset"));
}

constexpr int nonFiniteCheckedKeyCount = 5;

/// The keys under which reading keeps the initial value in place of a number that is not finite.
const std::array<const TCKey *, nonFiniteCheckedKeyCount> &nonFiniteCheckedKeys()
{
    static const std::array<const TCKey *, nonFiniteCheckedKeyCount> keys
        = {&Keys::start(), &Keys::duration(), &Keys::opacity(), &Keys::autoExp(), &Keys::panExp()};
    return keys;
}

bool isNonFiniteCheckedKey(const TCKey &key)
{
    // Built-in keys: every key of their texts is the interned one, so identity is equality.
    const auto &keys = nonFiniteCheckedKeys();
    return std::any_of(keys.begin(), keys.end(), [&](const TCKey *checked) { return key.sharesTextWith(*checked); });
}

/// Integers, booleans and finite reals always pass: most forms hold no other value under these keys.
bool passesNonFiniteCheck(const TCValue &value)
{
    return value.isInteger() || value.isBoolean() || (value.isReal() && std::isfinite(value.realValue()));
}

bool sameKeyLayout(const TCDictionary &form, const std::vector<TCKey> &keys)
{
    if (size_t(form.size()) != keys.size())
        return false;
    const TCDictionaryEntry *entry = form.begin();
    for (const TCKey &key : keys) {
        if (!(entry++)->key.sharesTextWith(key))
            return false;
    }
    return true;
}

/// As above, by the keys' texts, which something else holds meanwhile.
bool sameKeyLayout(const TCDictionary &form, const std::vector<const TCDetail::KeyBox *> &keys)
{
    if (size_t(form.size()) != keys.size())
        return false;
    const TCDictionaryEntry *entry = form.begin();
    for (const TCDetail::KeyBox *key : keys) {
        if (TCDetail::KeyAccess::boxOf((entry++)->key) != key)
            return false;
    }
    return true;
}

/// What the key checks of the last form shared whole found: the forms of one kind mostly name the
/// same keys in the same order over the same initial values, and those checks answer the same for
/// each. Holds the keys and the initial values, so that nothing compared by identity is freed and
/// made again meanwhile.
struct SharedFormLayout
{
    std::vector<TCKey> keys;
    TCDictionary initial;
    qsizetype subObjects = -1, type = -1, offsetKeys = -1, glissandoDirection = -1;
    /// Where the keys that reading checks for non-finite numbers are.
    std::vector<qsizetype> checked;
    /// The "type" text last found to need no renaming: the forms of one kind share one text.
    TCValue keptType;
};
thread_local SharedFormLayout t_sharedFormLayout;

/// Whether both are texts of one storage.
bool sameText(const TCValue &value, const TCValue &known)
{
    const QStringView text = value.textView();
    const QStringView knownText = known.textView();
    return known.isText() && text.data() == knownText.data() && text.size() == knownText.size();
}

/// Stores the form's values into `values` (which holds the initial values) by sharing the form's
/// own dictionary, when that gives what storing them one by one gives: the form begins with the
/// initial keys in their order and holds no key the reading leaves out or renames. Forms written by
/// the model are of this kind, so most objects read cost no dictionary of their own; at most the
/// few values the reading replaces are written into a copy. Answers whether it stored them, and
/// then in `*legacyDirection` whether the form holds the legacy glissando direction.
bool overlayBySharingTheForm(TCDictionary &values, const TCDictionary &form, bool *legacyDirection)
{
    const qsizetype initial = values.size();
    const qsizetype count = form.size();
    if (count < initial)
        return false;
    SharedFormLayout &layout = t_sharedFormLayout;
    const TCDetail::DictionaryStorage *initialStorage = TCDetail::ContainerAccess::storage(values);
    if (!initialStorage || initialStorage != TCDetail::ContainerAccess::storage(layout.initial)
        || !sameKeyLayout(form, layout.keys)) {
        // The keys alone: the initial ones first, in their order, and none that the reading leaves
        // out or renames.
        qsizetype subObjects = -1, type = -1, offsetKeys = -1, glissandoDirection = -1;
        for (qsizetype i = 0; i < count; ++i) {
            const TCKey &key = form.keyAt(i);
            if (i < initial && !(key == values.keyAt(i)))
                return false;
            if (key == Keys::subObjects()) {
                // Left out of the reading: the initial placeholder stays.
                if (i >= initial)
                    return false;
                subObjects = i;
            } else if (key == Keys::type()) {
                type = i;
            } else if (key == Keys::offsetKeys()) {
                offsetKeys = i;
            } else if (key == Keys::glissandoDirection()) {
                glissandoDirection = i;
            } else if (isOffsetKey(key) || TOIsLegacyKeyName(key.view())) {
                return false;
            }
        }
        layout.keys.clear();
        layout.checked.clear();
        for (const TCDictionaryEntry &entry : form) {
            if (isNonFiniteCheckedKey(entry.key))
                layout.checked.push_back(layout.keys.size());
            layout.keys.push_back(entry.key);
        }
        layout.initial = values;
        layout.subObjects = subObjects;
        layout.type = type;
        layout.offsetKeys = offsetKeys;
        layout.glissandoDirection = glissandoDirection;
        layout.keptType = TCValue();
    }
    *legacyDirection = layout.glissandoDirection >= 0;
    struct Replacement
    {
        qsizetype position;
        TCValue value;
    };
    Replacement replacements[3];
    int replaced = 0;
    if (layout.subObjects >= 0 && !(values.valueAt(layout.subObjects) == form.valueAt(layout.subObjects)))
        replacements[replaced++] = {layout.subObjects, values.valueAt(layout.subObjects)};
    if (layout.type >= 0) {
        const TCValue &value = form.valueAt(layout.type);
        if (value.isText() && !sameText(value, layout.keptType)) {
            if (TOIsLegacyTypeName(value.textView()))
                return false;
            // One text for the many plain objects.
            if (value.textView() == plainTypeName) {
                if (value.textView().data() != plainTypeValue().textView().data())
                    replacements[replaced++] = {layout.type, plainTypeValue()};
            } else {
                layout.keptType = value;
            }
        }
    }
    if (layout.offsetKeys >= 0) {
        // Nearly every object carries the default offset keys: they share one list (an edit of an
        // object's list detaches its own copy first).
        const TCValue &value = form.valueAt(layout.offsetKeys);
        if (value.isArray() && !value.array().sharesStorageWith(defaultOffsetKeysArray())
            && value.array() == defaultOffsetKeysArray())
            replacements[replaced++] = {layout.offsetKeys, TCValue(defaultOffsetKeysArray())};
    }
    values = form;
    for (int r = 0; r < replaced; ++r)
        values.mutableValueAt(replacements[r].position) = std::move(replacements[r].value);
    return true;
}

/// The legacy glissando direction, read into "glissDir" when the form has no newer one.
void readLegacyGlissandoDirection(TCDictionary &values, const TCDictionary &form)
{
    const TCValue *legacyDirection = form.findKey(Keys::glissandoDirection());
    if (legacyDirection && legacyDirection->isNumber() && !form.contains(u"glissDir")) {
        int direction = 0;
        if (TOReadInteger(*legacyDirection) > 0)
            direction = 1;
        else if (TOReadReal(values.find(u"frequency")) != TOReadReal(values.find(u"frequencyB")))
            direction = -1;
        values.insert(Keys::glissDir(), TCValue(direction));
    }
}

/// Stores a form's values into `values` (which holds the initial values), as reading does:
/// legacy names resolved, "subObjects" and keys ending in "Offset" left out, no rules applied.
/// Answers the layout of the form when the values share it, else null.
const SharedFormLayout *overlayForm(TCDictionary &values, const TCDictionary &form)
{
    bool legacyDirection = true;
    if (overlayBySharingTheForm(values, form, &legacyDirection)) {
        if (legacyDirection)
            readLegacyGlissandoDirection(values, form);
        return &t_sharedFormLayout;
    }
    // The form's keys are distinct, so each one either replaces an initial value or comes after
    // them: no look-up among the keys stored so far. A legacy key may land on any key.
    const qsizetype initial = values.size();
    const bool keysStayDistinct = std::none_of(
        form.begin(), form.end(), [](const TCDictionaryEntry &e) { return TOIsLegacyKeyName(e.key.view()); });
    if (keysStayDistinct) {
        // One dictionary of the final size rather than a copy of the (often shared) initial one
        // that grows on each new key.
        TCDictionary sized;
        sized.reserve(initial + form.size());
        for (qsizetype i = 0; i < initial; ++i)
            sized.appendUnchecked(values.keyAt(i), values.valueAt(i));
        values = std::move(sized);
    }
    const auto store = [&](const TCKey &key, const TCValue &value) {
        if (!keysStayDistinct) {
            values.insert(key, value);
            return;
        }
        for (qsizetype i = 0; i < initial; ++i) {
            if (values.keyAt(i) == key) {
                values.mutableValueAt(i) = value;
                return;
            }
        }
        values.appendUnchecked(key, value);
    };
    for (const TCDictionaryEntry &entry : form) {
        const TCKey &key = entry.key;
        if (key == Keys::subObjects() || isOffsetKey(key))
            continue;
        if (key == Keys::type() && entry.value.isText()) {
            const QString resolved = TOResolvedLegacyTypeName(entry.value.text());
            if (resolved == plainTypeName)
                store(Keys::type(), plainTypeValue()); // one text for the many plain objects
            else
                store(Keys::type(), resolved == entry.value.textView() ? entry.value : TCValue(resolved));
            continue;
        }
        // Nearly every object carries the default offset keys: they share one list (an edit of an
        // object's list detaches its own copy first).
        if (key == Keys::offsetKeys() && entry.value.isArray() && entry.value.array() == defaultOffsetKeysArray()) {
            store(Keys::offsetKeys(), TCValue(defaultOffsetKeysArray()));
            continue;
        }
        if (TOIsLegacyKeyName(key.view()))
            store(TCKey(TOResolvedLegacyKeyName(key.string())), entry.value);
        else
            store(key, entry.value);
    }
    readLegacyGlissandoDirection(values, form);
    return nullptr;
}

/// As `TesselObject::keepInitialValuesForNonFiniteNumbers`, where the values share the form of the
/// layout: only its checked keys are looked at.
void keepInitialValuesForNonFiniteNumbersIn(
    TCDictionary &values, const TCDictionary &initial, const SharedFormLayout *layout)
{
    if (layout && std::all_of(layout->checked.begin(), layout->checked.end(), [&](qsizetype position) {
            return passesNonFiniteCheck(values.valueAt(position));
        }))
        return;
    TesselObject::keepInitialValuesForNonFiniteNumbers(values, initial);
}

/// The children's order in the form: by "start" read as a real, equal starts in list order.
std::vector<const TesselObject *> sortedByStart(const TesselObjectList &children)
{
    struct Entry
    {
        double start;
        const TesselObject *object;
    };
    // Each read misses the cache: a large sequence's are made on several threads.
    std::vector<Entry> entries(children.size());
    TCParallelPass(children.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            entries[i] = {TOReadReal(children[i]->dictionary().findKey(Keys::start())), children[i].get()};
    });
    bool sorted = true;
    for (std::size_t i = 1; i < entries.size() && sorted; ++i)
        sorted = entries[i - 1].start <= entries[i].start;
    if (!sorted)
        stableSortSafely(entries, [](const Entry &a, const Entry &b) { return a.start < b.start; });
    std::vector<const TesselObject *> order;
    order.reserve(entries.size());
    for (const Entry &entry : entries)
        order.push_back(entry.object);
    return order;
}

} // namespace

// -------------------------------------------------------------------------------------------------
// Writing

bool TesselObject::cachedFormIsCurrent() const
{
    if (!m_hasCachedForm)
        return false;
    return !m_cachedFormVolatile || m_cachedFormEpoch == s_volatileFormEpoch.load(std::memory_order_relaxed);
}

void TesselObject::writeForm(TCDictionary &form) const
{
    m_cachedFormEpoch = s_volatileFormEpoch.load(std::memory_order_relaxed);
    bool formIsVolatile = isFormVolatile();
    // A leaf's form is its value dictionary: sharing the storage costs nothing until a write.
    form = m_values;
    // By key objects: their hashes are made once, and a cold save asks this of every object.
    static const TCKey xmlDictionaryKey(u"xmlDictionary");
    static const TCKey sourceIDKey(u"_sourceID");
    if (form.findKey(xmlDictionaryKey))
        form.remove(u"xmlDictionary");
    if (form.findKey(sourceIDKey))
        form.remove(u"_sourceID");
    if (m_children.empty()) {
        const TCValue *placeholder = form.findKey(Keys::subObjects());
        if (!placeholder || !placeholder->isArray() || !placeholder->array().isEmpty())
            form.insert(Keys::subObjects(), TCValue(TCArray()));
    } else {
        const std::vector<const TesselObject *> ordered = sortedByStart(m_children);
        // A plain leaf's form touches that leaf alone: those of a large sequence are written in
        // chunks at once, every other kind in its turn below.
        std::vector<TCDictionary> leafForms;
        if (ordered.size() >= TCParallelPassThreshold) {
            leafForms.resize(ordered.size());
            TCParallelPass(ordered.size(), [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    if (ordered[i]->m_children.empty() && typeid(*ordered[i]) == typeid(TesselObject))
                        leafForms[i] = ordered[i]->xmlDictionary();
            });
        }
        TCArray children;
        children.reserve(qsizetype(ordered.size()));
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            const TesselObject *child = ordered[i];
            const bool written
                = !leafForms.empty() && child->m_children.empty() && typeid(*child) == typeid(TesselObject);
            children.append(TCValue(
                written ? std::move(leafForms[i]) : TCStackRoom::withRoom([child] { return child->xmlDictionary(); })));
            formIsVolatile = formIsVolatile || child->m_cachedFormVolatile;
        }
        form.insert(Keys::subObjects(), TCValue(std::move(children)));
    }
    addToXMLDictionary(form);
    m_cachedFormVolatile = formIsVolatile;
}

TCDictionary TesselObject::xmlDictionary() const
{
    if (!cachedFormIsCurrent()) {
        TCDictionary form;
        writeForm(form);
        m_cachedForm = std::move(form);
        m_hasCachedForm = true;
    }
    // Copy-on-write: the caller's edits detach its copy and never reach the cache.
    return m_cachedForm;
}

// -------------------------------------------------------------------------------------------------
// Reading

TesselObjectPtr TesselObject::objectFromXMLDictionary(const TCDictionary &form)
{
    const TCValue *type = form.findKey(Keys::type());
    // Most objects are plain ones: no look-up in the kinds table for them.
    if (type && type->isText() && type->textView() != plainTypeName) {
        // The sealed table never changes, and the objects of one kind mostly come together: the
        // last kind found is answered without its look-ups.
        struct FoundKind
        {
            TCValue type;
            const TesselObjectKinds::Kind *kind = nullptr;
        };
        thread_local FoundKind last;
        // The forms of one file share one text per kind: mostly no characters are compared.
        if (last.kind && (sameText(*type, last.type) || type->textView() == last.type.textView()))
            return last.kind->factory(&form);
        const TesselObjectKinds::Kind *kind = TesselObjectKinds::find(TOResolvedLegacyTypeName(type->text()));
        if (kind && kind->factory && TesselObjectKinds::kindDerivesFrom(kind->name, u"TesselObject")) {
            last = {*type, kind};
            return kind->factory(&form);
        }
    }
    return makeFromXMLDictionary<TesselObject>(form);
}

TCDictionary TesselObject::valuesFromXMLDictionary(const TCDictionary &form)
{
    TCDictionary values;
    fillInitialValues(values, QStringLiteral("TesselObject"), &form);
    const TCDictionary initial = values;
    const SharedFormLayout *layout = overlayForm(values, form);
    keepInitialValuesForNonFiniteNumbersIn(values, initial, layout);
    return values;
}

namespace {

thread_local std::vector<TesselObject::ReplacedNonFiniteNumber> *t_replacedNonFiniteNumbers = nullptr;

QString nameOrIDIn(const TCDictionary &values)
{
    if (const TCValue *name = values.find(u"name"); name && name->isText())
        return name->text();
    if (const TCValue *id = values.find(u"id"); id && id->isText())
        return id->text();
    return QString();
}

} // namespace

void TesselObject::noteReplacedNonFiniteNumbersIn(std::vector<ReplacedNonFiniteNumber> *log)
{
    t_replacedNonFiniteNumbers = log;
}

void TesselObject::keepInitialValuesForNonFiniteNumbers(TCDictionary &values, const TCDictionary &initial)
{
    const bool anyToCheck = std::any_of(values.begin(), values.end(), [&](const TCDictionaryEntry &entry) {
        return !passesNonFiniteCheck(entry.value) && isNonFiniteCheckedKey(entry.key);
    });
    if (!anyToCheck)
        return;
    for (const TCKey *key : nonFiniteCheckedKeys()) {
        const TCValue *stored = values.findKey(*key);
        if (!stored || passesNonFiniteCheck(*stored) || !constrainValueForKey(*stored, key->view()).isNull())
            continue;
        if (t_replacedNonFiniteNumbers)
            t_replacedNonFiniteNumbers->push_back({nameOrIDIn(values), key->string(), stored->realValue()});
        if (const TCValue *first = initial.findKey(*key))
            values.insert(*key, *first);
        else
            values.remove(key->view());
    }
}

void TesselObject::readXMLDictionary(const TCDictionary &form)
{
    const TCDictionary initial = m_values;
    const SharedFormLayout *layout = overlayForm(m_values, form);
    keepInitialValuesForNonFiniteNumbersIn(m_values, initial, layout);
    // A shared layout holds the form's keys: it knows where the children are.
    const TCValue *children = !layout ? form.findKey(Keys::subObjects())
        : layout->subObjects >= 0     ? &form.valueAt(layout->subObjects)
                                      : nullptr;
    if (children && children->isArray() && !children->array().isEmpty()) {
        const TCArray &list = children->array();
        m_children.reserve(std::size_t(list.size()));
        const TesselObjectPtr self = shared_from_this();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.size() - i > formsAhead)
                TCDetail::ContainerAccess::prefetchDictionary(list.at(i + formsAhead));
            const TCValue &element = list.at(i);
            if (element.isDictionary())
                addReadSubObject(objectFromXMLDictionary(element.dictionary()), self);
        }
    }
    readOwnDataFromXMLDictionary(form);
}

void TesselObject::addReadSubObject(const TesselObjectPtr &child, const TesselObjectPtr &self)
{
    // As addSubObject does, without its scan of every earlier child (quadratic in a long
    // sequence): a child made just now has no parent yet, so it is in no list, and one
    // that an observer attached here meanwhile has this object as its parent.
    if (!child || child.get() == this || child->m_parent.lock() == self || child->isSuperOf(this))
        return;
    mutableSubObjects().push_back(child);
    child->m_parent = self;
    TCNotificationCenter::defaultCenter().post(TesselObjectDidAddSubObjectNotification, this, TCDictionary(), child);
}

namespace {

/// The initial keys of a plain object, in the order its values hold them.
const TCKey *const *initialKeys()
{
    static const TCKey *const keys[] = {&Keys::id(), &Keys::type(), &Keys::name(), &Keys::date(), &Keys::duration(),
        &Keys::start(), &Keys::volume(), &Keys::compatible(), &Keys::subObjects(), &Keys::offsetKeys()};
    return keys;
}
constexpr int initialKeyCount = 10;
constexpr int subObjectsPosition = 8;
constexpr int offsetKeysPosition = 9;

/// What reading makes of a key met in a plain object's form: the place of an initial key among the
/// values (0 to 9), a key kept after them, or one that only the general reading handles (a key left
/// out or renamed, the legacy glissando direction).
constexpr std::int8_t otherKeyRole = -1, generalKeyRole = -2;

struct KeyRole
{
    const TCDetail::KeyBox *box = nullptr;
    std::int8_t role = otherKeyRole;
    bool checked = false; // reading checks its value for a non-finite number
    bool held = false; // the roles hold the key's text until the reading ends
};

KeyRole roleOfKey(const TCKey &key)
{
    KeyRole made{TCDetail::KeyAccess::boxOf(key), otherKeyRole, isNonFiniteCheckedKey(key)};
    // Form keys of these texts are the interned ones.
    const TCKey *const *initial = initialKeys();
    for (int k = 0; k < initialKeyCount; ++k) {
        if (key.sharesTextWith(*initial[k])) {
            made.role = std::int8_t(k);
            return made;
        }
    }
    if (isOffsetKey(key) || TOIsLegacyKeyName(key.view()) || key == Keys::glissandoDirection())
        made.role = generalKeyRole;
    return made;
}

/// The roles of the keys one reading has met, by the identity of their texts: the keys of one file
/// share their texts, so each is looked at once however many objects name it. Holds the keys that
/// are not interned, so that no text is freed and another made at its address meanwhile.
class KeyRoles
{
public:
    const KeyRole &of(const TCKey &key)
    {
        const TCDetail::KeyBox *box = TCDetail::KeyAccess::boxOf(key);
        if (m_slots.empty())
            m_slots.resize(256);
        size_t mask = m_slots.size() - 1;
        size_t i = slotOf(box, mask);
        for (; m_slots[i].box; i = (i + 1) & mask) {
            if (m_slots[i].box == box)
                return m_slots[i];
        }
        if (!box || m_count >= roleLimit) {
            // The empty key (no text to hold), or a file of ever new keys: looked at each time.
            m_unkept = roleOfKey(key);
            m_unkept.held = !box;
            return m_unkept;
        }
        if ((m_count + 1) * 2 > m_slots.size()) {
            grow();
            mask = m_slots.size() - 1;
            i = slotOf(box, mask);
            while (m_slots[i].box)
                i = (i + 1) & mask;
        }
        if (!key.isInterned())
            m_held.push_back(key);
        ++m_count;
        m_slots[i] = roleOfKey(key);
        m_slots[i].held = true;
        return m_slots[i];
    }

    void forget()
    {
        m_slots.clear();
        m_held.clear();
        m_count = 0;
    }

private:
    static constexpr size_t roleLimit = 8192;

    static size_t slotOf(const TCDetail::KeyBox *box, size_t mask) noexcept
    {
        return size_t((reinterpret_cast<std::uintptr_t>(box) >> 4) * 0x9E3779B97F4A7C15ull >> 32) & mask;
    }

    void grow()
    {
        std::vector<KeyRole> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, KeyRole());
        const size_t mask = m_slots.size() - 1;
        for (const KeyRole &slot : old) {
            if (!slot.box)
                continue;
            size_t i = slotOf(slot.box, mask);
            while (m_slots[i].box)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<KeyRole> m_slots;
    std::vector<TCKey> m_held;
    size_t m_count = 0;
    KeyRole m_unkept;
};

/// How the values of a plain object are made from its form, found from the form's keys in one
/// pass: as reading key by key stores them, the initial keys first, in their order (the form's
/// value where it has one, the initial value where it has none), then its other keys in form order.
struct FormPlan
{
    static constexpr std::int8_t childrenEntry = -1, typeEntry = -2, offsetKeysEntry = -3;
    /// What each of the form's entries becomes: the place of its value among the values (of the
    /// entry whole past the initial keys), or one of the entries read otherwise.
    std::int8_t destinations[TCDetail::ContainerAccess::maximumReorderedEntries];
    /// The form's entry of each initial key, or -1.
    std::int8_t initialAt[initialKeyCount];
    /// The values: the initial keys and the form's others.
    int size = 0;
    /// Whether the form carries every initial key (then its own storage becomes the values, reordered).
    bool complete = false;
    /// Where the keys that reading checks for non-finite numbers land among the values.
    std::uint8_t checkedPositions[nonFiniteCheckedKeyCount];
    int checkedCount = 0;
    /// Whether the key roles hold every key of the form: then its layout is known by their texts.
    bool keysHeld = true;
};

/// What the plain forms of one reading mostly share: their key layout, with the order it gives and
/// where the keys reading checks for non-finite numbers land, the "type" text of plain objects and
/// a list of offset keys equal to the default one. Kept (with references to the keys and texts, so
/// that nothing compared by identity is freed and made again meanwhile) until the reading ends.
struct PlainFormMemo
{
    /// The texts of the last complete layout's keys, which `roles` holds.
    std::vector<const TCDetail::KeyBox *> keys;
    std::uint32_t order[TCDetail::ContainerAccess::maximumReorderedEntries];
    bool keepsOrder = false;
    std::uint8_t checkedPositions[nonFiniteCheckedKeyCount];
    int checkedCount = 0;
    TCArray defaultOffsetKeys;
    TCValue plainType;
    int readings = 0;
    /// When the reading began (asked first): the date of the objects whose forms carry none.
    std::optional<TCDate> readingDate;

    /// Forms of other writers carry only some keys, mostly in many layouts: each key is looked at
    /// once, and the plan of the last layout that lacked initial keys is kept with its keys' texts.
    KeyRoles roles;
    std::vector<const TCDetail::KeyBox *> partialKeys;
    FormPlan partialPlan;

    void forget()
    {
        keys.clear();
        roles.forget();
        partialKeys.clear();
        defaultOffsetKeys = TCArray();
        plainType = TCValue();
        readingDate.reset();
    }
};
thread_local PlainFormMemo t_plainForms;

/// Whether the value is the "type" text of plain objects: the same text as the one last found to be.
bool isPlainType(PlainFormMemo &memo, const TCValue &type)
{
    if (!type.isText())
        return false;
    const QStringView text = type.textView();
    const QStringView known = memo.plainType.textView();
    if (text.data() == known.data() && text.size() == known.size() && !memo.plainType.isNull())
        return true;
    if (text != plainTypeName)
        return false;
    memo.plainType = type;
    return true;
}

/// Whether the list holds the default offset keys: the same texts as the list last found to.
bool isDefaultOffsetKeys(PlainFormMemo &memo, const TCArray &list)
{
    const TCArray &known = memo.defaultOffsetKeys;
    if (!known.isEmpty() && list.sharesStorageWith(known))
        return true;
    if (!known.isEmpty() && list.size() == known.size()) {
        bool same = true;
        for (qsizetype i = 0; i < list.size() && same; ++i) {
            const QStringView text = list.at(i).textView();
            const QStringView knownText = known.at(i).textView();
            same = list.at(i).isText() && text.data() == knownText.data() && text.size() == knownText.size();
        }
        if (same) {
            // The lists of one level are mostly one shared list: the next is answered by identity.
            memo.defaultOffsetKeys = list;
            return true;
        }
    }
    if (list != defaultOffsetKeysArray())
        return false;
    memo.defaultOffsetKeys = list;
    return true;
}

/// The plan of a plain object's form, from the roles of its keys. False when the form is of another
/// kind, too large, or when reading it would do more than place its values (a key left out or
/// renamed, the legacy glissando direction): the general reading takes it then.
bool planForm(PlainFormMemo &memo, const TCDictionary &form, FormPlan &plan)
{
    const qsizetype count = form.size();
    if (count > TCDetail::ContainerAccess::maximumReorderedEntries)
        return false;
    std::fill(std::begin(plan.initialAt), std::end(plan.initialAt), std::int8_t(-1));
    int others = initialKeyCount;
    // The initial keys reading checks sit at their places whether the form carries them or not.
    static const std::vector<std::uint8_t> initialChecked = [] {
        std::vector<std::uint8_t> positions;
        for (int k = 0; k < initialKeyCount; ++k) {
            if (isNonFiniteCheckedKey(*initialKeys()[k]))
                positions.push_back(std::uint8_t(k));
        }
        return positions;
    }();
    plan.checkedCount = int(initialChecked.size());
    std::copy(initialChecked.begin(), initialChecked.end(), plan.checkedPositions);
    const TCDictionaryEntry *const entries = form.begin();
    plan.keysHeld = true;
    for (qsizetype i = 0; i < count; ++i) {
        const KeyRole &role = memo.roles.of(entries[i].key);
        if (role.role == generalKeyRole)
            return false;
        plan.keysHeld = plan.keysHeld && role.held;
        if (role.role == otherKeyRole) {
            if (role.checked)
                plan.checkedPositions[plan.checkedCount++] = std::uint8_t(others);
            plan.destinations[i] = std::int8_t(others++);
            continue;
        }
        const int k = role.role;
        plan.initialAt[k] = std::int8_t(i);
        plan.destinations[i] = k == 1 ? FormPlan::typeEntry
            : k == subObjectsPosition ? FormPlan::childrenEntry
            : k == offsetKeysPosition ? FormPlan::offsetKeysEntry
                                      : std::int8_t(k);
    }
    // A form of another kind is read by its kind.
    if (plan.initialAt[1] >= 0 && !isPlainType(memo, form.valueAt(plan.initialAt[1])))
        return false;
    plan.size = others;
    plan.complete
        = std::none_of(std::begin(plan.initialAt), std::end(plan.initialAt), [](std::int8_t at) { return at < 0; });
    return true;
}

/// Where each entry of a complete plan's form goes when the form's own storage becomes the values,
/// learnt as the memo's layout: the initial keys first, in their order, then the others in form order.
void learnAdoptionOrder(PlainFormMemo &memo, const TCDictionary &form, const FormPlan &plan, std::uint32_t *order)
{
    const qsizetype count = form.size();
    for (int k = 0; k < initialKeyCount; ++k)
        order[k] = std::uint32_t(plan.initialAt[k]);
    for (qsizetype i = 0; i < count; ++i) {
        if (plan.destinations[i] >= initialKeyCount)
            order[plan.destinations[i]] = std::uint32_t(i);
    }
    memo.keys.clear();
    if (plan.keysHeld) {
        for (const TCDictionaryEntry &entry : form)
            memo.keys.push_back(TCDetail::KeyAccess::boxOf(entry.key));
    }
    std::copy_n(order, count, memo.order);
    memo.keepsOrder = true;
    for (qsizetype i = 0; i < count; ++i)
        memo.keepsOrder = memo.keepsOrder && order[i] == std::uint32_t(i);
    memo.checkedCount = plan.checkedCount;
    std::copy_n(plan.checkedPositions, plan.checkedCount, memo.checkedPositions);
}

} // namespace

namespace TODetail {

TCDate dateOfFormsWithoutOne()
{
    // Reading the clock for each object took a seventh of opening a file of such forms.
    PlainFormMemo &memo = t_plainForms;
    if (memo.readings == 0)
        return TCDate::now();
    if (!memo.readingDate)
        memo.readingDate = TCDate::now();
    return *memo.readingDate;
}

qsizetype plainFormCapacity(const TCKey *keys, qsizetype count)
{
    if (count > TCDetail::ContainerAccess::maximumReorderedEntries)
        return count;
    // Asked for every layout the document's reader meets: keys are compared by identity (keys of
    // these texts are the interned ones; one that is not asks for an entry more than it takes).
    const TCKey *const *initial = initialKeys();
    qsizetype carried = 0;
    for (qsizetype i = 0; i < count; ++i) {
        carried += std::any_of(initial, initial + initialKeyCount,
            [&](const TCKey *initialKey) { return keys[i].sharesTextWith(*initialKey); });
    }
    return carried > 0 && carried < initialKeyCount ? initialKeyCount + count - carried : count;
}

/// Builds the objects of forms the caller gives up. One is open per outermost reading; the forms
/// read meanwhile share what the memo learns of their layout.
class PlainFormReader
{
public:
    PlainFormReader()
        : m_memo(t_plainForms)
    {
        ++m_memo.readings;
    }
    ~PlainFormReader()
    {
        if (--m_memo.readings == 0)
            m_memo.forget();
    }
    PlainFormReader(const PlainFormReader &) = delete;
    PlainFormReader &operator=(const PlainFormReader &) = delete;

    TesselObjectPtr read(TCDictionary &&form);
    /// Reads each dictionary of the `count` forms into the object of its place, on this thread
    /// alone, or (`atOnce`) in chunks of at least `grain` forms on several threads.
    void readEach(TCValue *forms, std::size_t count, TesselObjectPtr *objects, bool atOnce, std::size_t grain);

private:
    TesselObjectPtr readGeneral(TCDictionary &form);
    TesselObjectPtr adopt(TCDictionary &form, const std::uint32_t *order);
    TesselObjectPtr readPartial(TCDictionary &form, const FormPlan &plan);
    void readChildren(TesselObject &object, const TesselObjectPtr &self, TCArray &forms);

    PlainFormMemo &m_memo;
};

TesselObjectPtr PlainFormReader::read(TCDictionary &&form)
{
    // The keys of the last complete layout in the same order: "type" is where it was.
    if (!m_memo.keys.empty() && sameKeyLayout(form, m_memo.keys)) {
        if (!isPlainType(m_memo, form.valueAt(m_memo.order[1])))
            return readGeneral(form);
        return adopt(form, m_memo.order);
    }
    // The last layout that lacked initial keys: its plan holds but for the "type" value.
    if (!m_memo.partialKeys.empty() && sameKeyLayout(form, m_memo.partialKeys)) {
        const std::int8_t typeAt = m_memo.partialPlan.initialAt[1];
        if (typeAt >= 0 && !isPlainType(m_memo, form.valueAt(typeAt)))
            return readGeneral(form);
        return readPartial(form, m_memo.partialPlan);
    }
    FormPlan plan;
    if (!planForm(m_memo, form, plan))
        return readGeneral(form);
    if (plan.complete) {
        std::uint32_t order[TCDetail::ContainerAccess::maximumReorderedEntries];
        learnAdoptionOrder(m_memo, form, plan, order);
        return adopt(form, order);
    }
    m_memo.partialKeys.clear();
    if (!plan.keysHeld)
        return readPartial(form, plan);
    for (const TCDictionaryEntry &entry : form)
        m_memo.partialKeys.push_back(TCDetail::KeyAccess::boxOf(entry.key));
    m_memo.partialPlan = plan;
    return readPartial(form, m_memo.partialPlan);
}

TesselObjectPtr PlainFormReader::readGeneral(TCDictionary &form)
{
    // The form is this reading's own: its default offset keys become the shared list here,
    // so that the values can share the form whole instead of a copy with that one change.
    // Its children are taken out first and read as forms given up too, after the object's own
    // reading: with no observer, nothing can tell that order from reading them within it.
    const bool takesChildren = TCNotificationCenter::defaultCenter().observerCount() == 0;
    TCValue children;
    qsizetype offsetKeysAt = -1, subObjectsAt = -1;
    const TCDictionaryEntry *const entries = form.begin();
    for (qsizetype i = 0, count = form.size(); i < count && (offsetKeysAt < 0 || subObjectsAt < 0); ++i) {
        // Form keys of these texts are the interned ones.
        if (offsetKeysAt < 0 && entries[i].key.sharesTextWith(Keys::offsetKeys()))
            offsetKeysAt = i;
        else if (subObjectsAt < 0 && entries[i].key.sharesTextWith(Keys::subObjects()))
            subObjectsAt = i;
    }
    if (offsetKeysAt >= 0) {
        const TCValue &offsetKeys = form.valueAt(offsetKeysAt);
        if (offsetKeys.isArray() && !offsetKeys.array().sharesStorageWith(defaultOffsetKeysArray())
            && isDefaultOffsetKeys(m_memo, offsetKeys.array()))
            form.mutableValueAt(offsetKeysAt) = TCValue(defaultOffsetKeysArray());
    }
    if (takesChildren && subObjectsAt >= 0) {
        TCValue &list = form.mutableValueAt(subObjectsAt);
        if (list.isArray() && !list.array().isEmpty()) {
            children = std::move(list);
            list = TCValue(TCArray());
        }
    }
    TesselObjectPtr object = TesselObject::objectFromXMLDictionary(form);
    if (object && children.isArray())
        readChildren(*object, object, children.mutableArray());
    return object;
}

/// A plain object whose form carries every initial key: the form's own storage becomes its values,
/// its entries put in `order`.
TesselObjectPtr PlainFormReader::adopt(TCDictionary &form, const std::uint32_t *order)
{
    // What `init` gives a plain object whose form carries "id" and "date", as this one (with every
    // initial key) does.
    TesselObjectPtr object = TesselObject::construct<TesselObject>();
    if (!m_memo.keepsOrder)
        TCDetail::ContainerAccess::reorderDictionary(form, order);
    // The children are read from the form's list; the values keep the empty placeholder.
    TCValue children = std::move(form.mutableValueAt(subObjectsPosition));
    form.mutableValueAt(subObjectsPosition) = TCValue(TCArray());
    // One text for the many plain objects (each thread's own), and one list for the default offset keys.
    form.mutableValueAt(1) = threadPlainInitialValues().valueAt(1);
    TCValue &offsetKeys = form.mutableValueAt(initialKeyCount - 1);
    if (offsetKeys.isArray() && !offsetKeys.array().sharesStorageWith(defaultOffsetKeysArray())
        && isDefaultOffsetKeys(m_memo, offsetKeys.array()))
        offsetKeys = TCValue(defaultOffsetKeysArray());
    object->m_values = std::move(form);
    // The layout says where the checked keys are: most forms hold finite numbers there.
    const TCDictionary &values = object->m_values;
    if (std::any_of(m_memo.checkedPositions, m_memo.checkedPositions + m_memo.checkedCount,
            [&](std::uint8_t position) { return !passesNonFiniteCheck(values.valueAt(position)); }))
        TesselObject::keepInitialValuesForNonFiniteNumbers(object->m_values, plainInitialValues());

    if (children.isArray() && !children.array().isEmpty())
        readChildren(*object, object, children.mutableArray());
    return object;
}

/// A plain object from a form that lacks some initial keys (as other writers make them), by its
/// plan: the values are made in one pass in their final order, in the form's own storage where it
/// has room for them (the document's reader leaves it), where reading them over the initial values
/// looks each key up. The form's "type", where it has one, is the plain objects' one.
TesselObjectPtr PlainFormReader::readPartial(TCDictionary &form, const FormPlan &plan)
{
    // Entries are owning pointers: they are moved by their bytes, and each is then either placed
    // or destroyed once.
    alignas(TCDictionaryEntry) unsigned char
        movedBytes[TCDetail::ContainerAccess::maximumReorderedEntries * sizeof(TCDictionaryEntry)];
    auto *const moved = reinterpret_cast<TCDictionaryEntry *>(movedBytes);
    const qsizetype count = form.size();
    TCDetail::DictionaryStorage *storage = TCDetail::ContainerAccess::takeEntries(form, moved);
    const size_t size = size_t(plan.size);
    if (!storage || storage->entries.capacity() < size) {
        if (storage)
            TCDetail::DictionaryStorage::free(storage);
        storage = TCDetail::DictionaryStorage::make(size);
    }
    TCDictionaryEntry *const values = storage->entries.data();
    const auto relocate = [](void *to, const void *from, size_t bytes) { std::memcpy(to, from, bytes); };
    // The model's initial keys (interned: no count to keep), with the initial values of the keys
    // the form lacks, but a fresh identifier and the reading's date, as `init` gives; the children's
    // empty placeholder and the one "type" text of plain objects in any case.
    const TCKey *const *initial = initialKeys();
    const TCDictionary &initialValues = threadPlainInitialValues();
    for (int k = 0; k < initialKeyCount; ++k) {
        std::construct_at(&values[k].key, *initial[k]);
        const bool fromForm = plan.initialAt[k] >= 0 && k != 1 && k != subObjectsPosition;
        if (fromForm)
            continue;
        if (k == 0)
            std::construct_at(&values[0].value, TCMakeIdentifier());
        else if (k == 3)
            std::construct_at(&values[3].value, dateOfFormsWithoutOne());
        else
            std::construct_at(&values[k].value, initialValues.valueAt(k));
    }
    TCValue children;
    for (qsizetype i = 0; i < count; ++i) {
        TCDictionaryEntry &entry = moved[i];
        const std::int8_t destination = plan.destinations[i];
        if (destination >= initialKeyCount) {
            relocate(&values[destination], &entry, sizeof(TCDictionaryEntry));
            continue;
        }
        if (destination >= 0) {
            // The model's own key is in place.
            relocate(&values[destination].value, &entry.value, sizeof(TCValue));
            entry.key.~TCKey();
            continue;
        }
        if (destination == FormPlan::childrenEntry) {
            // The children are read from the form's list; the values keep the empty placeholder.
            children = std::move(entry.value);
        } else if (destination == FormPlan::offsetKeysEntry) {
            // Nearly every object carries the default offset keys: they share one list.
            if (!entry.value.isArray() || !isDefaultOffsetKeys(m_memo, entry.value.array())) {
                relocate(&values[offsetKeysPosition].value, &entry.value, sizeof(TCValue));
                entry.key.~TCKey();
                continue;
            }
            std::construct_at(&values[offsetKeysPosition].value, defaultOffsetKeysArray());
        }
        // "type": the plain objects' one text is in place.
        entry.~TCDictionaryEntry();
    }
    storage->entries.countBuilt(size);
    TCDictionary made = TCDetail::ContainerAccess::adoptDictionaryStorage(storage);
    if (std::any_of(plan.checkedPositions, plan.checkedPositions + plan.checkedCount,
            [&](std::uint8_t position) { return !passesNonFiniteCheck(made.valueAt(position)); }))
        TesselObject::keepInitialValuesForNonFiniteNumbers(made, plainInitialValues());

    TesselObjectPtr object = TesselObject::construct<TesselObject>();
    object->m_values = std::move(made);
    if (children.isArray() && !children.array().isEmpty())
        readChildren(*object, object, children.mutableArray());
    return object;
}

void PlainFormReader::readEach(
    TCValue *forms, std::size_t count, TesselObjectPtr *objects, bool atOnce, std::size_t grain)
{
    const auto readRange = [&](PlainFormReader &reader, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (end - i > std::size_t(formsAhead))
                TCDetail::ContainerAccess::prefetchDictionary(forms[i + formsAhead]);
            if (forms[i].isDictionary())
                objects[i]
                    = TCStackRoom::withRoom([&] { return reader.read(std::move(forms[i].mutableDictionary())); });
        }
    };
    if (!atOnce) {
        readRange(*this, 0, count);
        return;
    }
    // Each thread reads with a memo of its own, but the reading stays one: every object it dates is
    // dated alike, and the numbers it replaces are noted in the order of the forms.
    const TCDate date = dateOfFormsWithoutOne();
    std::vector<TesselObject::ReplacedNonFiniteNumber> *const log = t_replacedNonFiniteNumbers;
    std::mutex logsLock;
    std::vector<std::pair<std::size_t, std::vector<TesselObject::ReplacedNonFiniteNumber>>> logs;
    TCParallelChunks(count, grain, [&](std::size_t begin, std::size_t end) {
        PlainFormReader reader;
        if (!reader.m_memo.readingDate)
            reader.m_memo.readingDate = date;
        std::vector<TesselObject::ReplacedNonFiniteNumber> chunkLog;
        struct Noted
        {
            std::vector<TesselObject::ReplacedNonFiniteNumber> *outer;
            ~Noted() { t_replacedNonFiniteNumbers = outer; }
        } noted{std::exchange(t_replacedNonFiniteNumbers, log ? &chunkLog : nullptr)};
        readRange(reader, begin, end);
        if (!chunkLog.empty()) {
            const std::lock_guard lock(logsLock);
            logs.emplace_back(begin, std::move(chunkLog));
        }
    }, std::size_t(TCHeapSettings::arenaCount));
    std::sort(logs.begin(), logs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &[begin, chunkLog] : logs)
        log->insert(log->end(), chunkLog.begin(), chunkLog.end());
}

void PlainFormReader::readChildren(TesselObject &object, const TesselObjectPtr &self, TCArray &forms)
{
    const TCNotificationCenter &center = TCNotificationCenter::defaultCenter();
    // The forms of a long list are read on several threads when nobody can watch the adds: a child
    // made just now is met by nothing but this reading.
    if (std::size_t(forms.size()) >= TCParallelPassThreshold && center.observerCount() == 0) {
        std::vector<TesselObjectPtr> made(std::size_t(forms.size()));
        readEach(forms.mutableBegin(), made.size(), made.data(), true, TCParallelPassGrain);
        object.m_children.reserve(made.size());
        std::uint64_t added = 0;
        // The children were made on other threads: each is asked for ahead of its parent link, so
        // that the link (which counts a reference of this object's, a locked step that waits for
        // every store before it) does not wait for the child's line to come over.
        constexpr std::size_t childrenAhead = 8;
        for (std::size_t i = 0; i < std::min(childrenAhead, made.size()); ++i) {
            if (made[i])
                TCDetail::prefetchForWriting(&made[i]->m_parent);
        }
        for (std::size_t i = 0; i < made.size(); ++i) {
            TesselObjectPtr &child = made[i];
            if (i + childrenAhead < made.size() && made[i + childrenAhead])
                TCDetail::prefetchForWriting(&made[i + childrenAhead]->m_parent);
            if (!child)
                continue;
            child->m_parent = self;
            object.m_children.push_back(std::move(child));
            ++added;
        }
        if (added > 0) {
            object.m_subtreeRevision.fetch_add(added - 1, std::memory_order_relaxed);
            object.forgetChildSet();
            object.childListForEditing();
        }
        return;
    }
    TCValue *const end = forms.mutableEnd();
    // Short lists (the points of a curve) are most of some documents: their first forms are asked
    // for too, before the list's room is made.
    for (TCValue *element = forms.mutableBegin(); element != end && element - forms.mutableBegin() < formsAhead;
         ++element)
        TCDetail::ContainerAccess::prefetchDictionary(*element);
    object.m_children.reserve(std::size_t(forms.size()));
    std::uint64_t added = 0;
    for (TCValue *element = forms.mutableBegin(); element != end; ++element) {
        if (end - element > formsAhead)
            TCDetail::ContainerAccess::prefetchDictionary(element[formsAhead]);
        if (!element->isDictionary())
            continue;
        TesselObjectPtr child = TCStackRoom::withRoom([&] { return read(std::move(element->mutableDictionary())); });
        // With no observer, nothing but this reading has met the child or this object yet: the
        // checks of a general add all answer no, and its post would call nobody.
        if (child && center.observerCount() == 0) {
            child->m_parent = self;
            object.m_children.push_back(std::move(child));
            ++added;
        } else {
            object.addReadSubObject(child, self);
        }
    }
    // What the adds give: the placeholder, the invalidation and a revision step each (the object has
    // no parent yet).
    if (added > 0) {
        object.m_subtreeRevision.fetch_add(added - 1, std::memory_order_relaxed);
        object.forgetChildSet();
        object.childListForEditing();
    }
}

} // namespace TODetail

TesselObjectPtr TesselObject::objectFromOwnedXMLDictionary(TCDictionary &&form)
{
    PlainFormReader reader;
    return reader.read(std::move(form));
}

namespace {

/// Whether the forms and the forms below them hold at least `enough` objects.
bool holdsAtLeast(const TCValue *forms, std::size_t count, std::size_t enough)
{
    std::size_t held = 0;
    std::vector<std::pair<const TCValue *, std::size_t>> lists{{forms, count}};
    while (!lists.empty() && held < enough) {
        const auto [list, size] = lists.back();
        lists.pop_back();
        held += size;
        for (std::size_t i = 0; i < size && held < enough; ++i) {
            if (!list[i].isDictionary())
                continue;
            const TCValue *children = list[i].dictionary().findKey(Keys::subObjects());
            if (children && children->isArray() && !children->array().isEmpty())
                lists.emplace_back(children->array().begin(), std::size_t(children->array().size()));
        }
    }
    return held >= enough;
}

} // namespace

TesselObjectList TesselObject::objectsFromOwnedXMLDictionaries(TCArray &forms)
{
    PlainFormReader reader;
    const std::size_t count = std::size_t(forms.size());
    // The top-level objects are independent trees: where they hold many objects between them, and
    // nobody can watch the adds, each is read on a thread of its own.
    const bool atOnce = count > 1 && TCNotificationCenter::defaultCenter().observerCount() == 0
        && holdsAtLeast(forms.begin(), count, TCParallelPassThreshold);
    std::vector<bool> areForms(count);
    for (std::size_t i = 0; i < count; ++i)
        areForms[i] = forms.at(qsizetype(i)).isDictionary();
    std::vector<TesselObjectPtr> made(count);
    reader.readEach(forms.mutableBegin(), count, made.data(), atOnce, 1);
    TesselObjectList objects;
    objects.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (areForms[i])
            objects.push_back(std::move(made[i]));
    }
    return objects;
}

TesselObjectPtr TesselObject::makeForKindFromForm(TesselObjectPtr (*construct)(), const TCDictionary *form)
{
    TesselObjectPtr object = construct();
    const TCDictionary *outer = t_formBeingRead;
    t_formBeingRead = form;
    static_cast<TesselObject *>(object.get())->init();
    t_formBeingRead = outer;
    if (form)
        object->readXMLDictionary(*form);
    return object;
}

// -------------------------------------------------------------------------------------------------
// In-place restoration

bool TesselObject::canRestoreChildrenInPlaceFrom(const TCDictionary &form) const
{
    return canRestoreChildrenInPlaceFrom(form, nullptr);
}

bool TesselObject::canRestoreChildrenInPlaceFrom(const TCDictionary &form, bool *entriesInPlace) const
{
    if (entriesInPlace)
        *entriesInPlace = false;
    const TCValue *storedValue = form.findKey(Keys::subObjects());
    const TCArray stored = storedValue && storedValue->isArray() ? storedValue->array() : TCArray();
    if (std::size_t(stored.size()) != m_children.size())
        return false;
    if (m_children.empty())
        return true;

    // Views of the children's own id texts: a large sequence copies none of them.
    const auto idOf = [](const TCDictionary &values) -> QStringView {
        const TCValue *id = values.findKey(Keys::id());
        return id && id->isText() ? id->textView() : QStringView();
    };
    const auto entryFits = [](const TCDictionary &dictionary, const TesselObject &child) {
        const TCValue *type = dictionary.findKey(Keys::type());
        return (!type || (type->isText() && type->textView() == u"TesselObject"))
            && child.canRestoreChildrenInPlaceFrom(dictionary);
    };
    // Values edited in place leave each entry naming the child in its place: then the entries are
    // the children themselves, in order, and no hash of every id is needed to see it. What the walk
    // finds is decided by the first place that is not such an entry (a refusal, or the end of the
    // entries in place): a large sequence is walked in chunks at once, each up to its first one.
    enum class Place : std::uint8_t { Fits, Refused, Elsewhere };
    const auto firstOther = [&](std::size_t begin, std::size_t end) -> std::pair<std::size_t, Place> {
        for (std::size_t place = begin; place < end; ++place) {
            const TCValue &entry = stored.at(qsizetype(place));
            const TesselObject &child = *m_children[place];
            if (!entry.isDictionary() || child.getType() != u"TesselObject")
                return {place, Place::Refused};
            const QStringView id = idOf(child.m_values);
            const TCValue *storedID = entry.dictionary().findKey(Keys::id());
            if (!storedID || !storedID->isText())
                return {place, Place::Refused};
            if (id.isEmpty() || storedID->textView() != id)
                return {place, Place::Elsewhere};
            if (!entryFits(entry.dictionary(), child))
                return {place, Place::Refused};
        }
        return {end, Place::Fits};
    };
    std::pair<std::size_t, Place> first{m_children.size(), Place::Fits};
    std::mutex earliest;
    TCParallelPass(m_children.size(), [&](std::size_t begin, std::size_t end) {
        const std::pair<std::size_t, Place> found = firstOther(begin, end);
        if (found.second == Place::Fits)
            return;
        const std::lock_guard lock(earliest);
        if (found.first < first.first)
            first = found;
    });
    if (first.second == Place::Refused)
        return false;
    if (first.second == Place::Fits) {
        if (entriesInPlace)
            *entriesInPlace = true;
        return true;
    }

    std::vector<QStringView> ids;
    ids.reserve(m_children.size());
    QHash<QStringView, std::size_t> live;
    live.reserve(qsizetype(m_children.size()));
    for (std::size_t place = 0; place < m_children.size(); ++place) {
        const TesselObject &child = *m_children[place];
        if (child.getType() != u"TesselObject")
            return false;
        const QStringView id = idOf(child.m_values);
        if (id.isEmpty() || live.contains(id))
            return false;
        live.insert(id, place);
        ids.push_back(id);
    }

    // Every stored entry must name a different live child: with equal counts that makes the
    // entries a permutation of the children, so restoring neither lists one twice nor drops one.
    // Values edited in place leave the entries in the children's order: matched by place first.
    std::vector<bool> seen(m_children.size());
    std::size_t place = 0;
    for (const TCValue &entry : stored) {
        if (!entry.isDictionary())
            return false;
        const TCDictionary &dictionary = entry.dictionary();
        const TCValue *id = dictionary.findKey(Keys::id());
        if (!id || !id->isText())
            return false;
        std::size_t match = place;
        if (place >= ids.size() || ids[place] != id->textView()) {
            const auto found = live.constFind(id->textView());
            if (found == live.constEnd())
                return false;
            match = *found;
        }
        ++place;
        if (seen[match])
            return false;
        seen[match] = true;
        if (!entryFits(dictionary, *m_children[match]))
            return false;
    }
    return true;
}

bool TesselObject::canRestoreInPlaceFrom(const TCDictionary &form) const
{
    const TCValue *id = form.findKey(Keys::id());
    const TCValue *type = form.findKey(Keys::type());
    const TCValue *ownID = m_values.findKey(Keys::id());
    return getType() == u"TesselObject" && id && id->isText()
        && id->textView() == (ownID ? ownID->textView() : QStringView())
        && (!type || (type->isText() && type->textView() == u"TesselObject")) && canRestoreChildrenInPlaceFrom(form);
}

namespace {

/// Restores each child from its entry of a checked form and puts the children in the entries'
/// order. Values edited in place leave the children in their order: they are matched by place, and
/// the ids of all of them hashed only once one stands elsewhere.
template <class Restore, class Editable>
void restoreChildrenInOrder(const TesselObjectList &children, const TCDictionary &form, const Restore &restore,
    const Editable &editable, bool entriesInPlace = false)
{
    const TCValue *storedValue = form.findKey(Keys::subObjects());
    const TCArray stored = storedValue && storedValue->isArray() ? storedValue->array() : TCArray();
    // A leaf (most of a large restore): nothing to put in order.
    if (stored.isEmpty() && children.empty())
        return;
    // The check found every entry naming the child in its place: their ids are not compared again.
    if (entriesInPlace && std::size_t(stored.size()) == children.size()) {
        for (std::size_t place = 0; place < children.size(); ++place)
            restore(*children[place], stored.at(qsizetype(place)).dictionary());
        return;
    }
    std::optional<QHash<QString, TesselObjectPtr>> live;
    // The children in the entries' order, made only once one stands elsewhere than its entry.
    std::optional<TesselObjectList> order;
    const auto ownID = [](const TesselObject &child) {
        const TCValue *id = child.dictionary().findKey(Keys::id());
        return id ? id->textView() : QStringView();
    };
    std::size_t place = 0;
    for (const TCValue &entry : stored) {
        const TCDictionary &dictionary = entry.dictionary();
        const QStringView id = dictionary.findKey(Keys::id())->textView();
        if (!live && place < children.size() && ownID(*children[place]) == id) {
            restore(*children[place], dictionary);
            ++place;
            continue;
        }
        if (!live) {
            live.emplace();
            live->reserve(qsizetype(children.size()));
            for (const TesselObjectPtr &each : children)
                live->insert(each->uuid(), each);
            order.emplace(children.cbegin(), children.cbegin() + std::ptrdiff_t(place));
            order->reserve(children.size());
        }
        TesselObjectPtr child = live->value(id.toString());
        ++place;
        restore(*child, dictionary);
        order->push_back(std::move(child));
    }
    if (!order && place < children.size())
        order.emplace(children.cbegin(), children.cbegin() + std::ptrdiff_t(place));
    // Only a changed order is written: asking for the list to edit lets go of its set of children.
    if (order && *order != children)
        editable() = std::move(*order);
}

} // namespace

namespace {

/// Puts the values a form reads into (`probe`, what `valuesFromXMLDictionary` gives for it) in
/// place of an object's own, leaving its children; answers whether any value changed. Taken whole
/// where that gives what the writes would, the replaced values are then left in `probe`.
bool takeValues(TCDictionary &values, TCDictionary &probe)
{
    // The values the form was written from, untouched since: nothing to restore.
    if (probe.sharesStorageWith(values))
        return false;

    bool changed = false;
    // Mostly the same keys in the same order (an edit changed values, not keys): compared place by
    // place, with no look-up by name, which gives what the general pass below gives.
    const qsizetype count = probe.size();
    bool sameKeys = count == values.size();
    for (qsizetype i = 0; sameKeys && i < count; ++i)
        sameKeys = probe.keyAt(i) == values.keyAt(i);
    if (sameKeys) {
        // Where every value kept is the probe's own, the probe is what the writes would make: it
        // is taken whole, sharing the form's storage, rather than written into a copy.
        bool probeWhole = true;
        for (qsizetype i = 0; i < count; ++i) {
            const TCValue &current = values.valueAt(i);
            const TCValue &wanted = probe.valueAt(i);
            // Equal values are equivalent too: most of them are only compared once.
            if (current == wanted)
                continue;
            if (current.isEquivalent(wanted)) {
                probeWhole = false;
                continue;
            }
            if (probe.keyAt(i) == Keys::subObjects()) {
                probeWhole = false;
                continue;
            }
            changed = true;
        }
        if (changed && probeWhole) {
            std::swap(values, probe);
        } else if (changed) {
            for (qsizetype i = 0; i < count; ++i) {
                const TCValue &wanted = probe.valueAt(i);
                if (probe.keyAt(i) == Keys::subObjects() || values.valueAt(i).isEquivalent(wanted))
                    continue;
                values.mutableValueAt(i) = wanted;
            }
        }
        return changed;
    }

    QList<TCKey> gone;
    for (const TCDictionaryEntry &entry : std::as_const(values))
        if (!entry.key.matches(u"subObjects") && !probe.contains(entry.key.view()))
            gone.append(entry.key);
    for (const TCKey &key : std::as_const(gone)) {
        values.remove(key.view());
        changed = true;
    }
    for (const TCDictionaryEntry &probeEntry : std::as_const(probe)) {
        if (probeEntry.key.matches(u"subObjects"))
            continue;
        const TCValue *current = values.find(probeEntry.key.view());
        if (!current || !current->isEquivalent(probeEntry.value)) {
            values.insert(probeEntry.key, probeEntry.value);
            changed = true;
        }
    }
    return changed;
}

} // namespace

void TesselObject::restoreValuesInPlace(const TCDictionary &form)
{
    // Reading leaves "subObjects" out (the probe holds the placeholder there), so the form is read
    // as it is: a copy without it would also lose the layout the form shares with the values.
    TCDictionary probe = valuesFromXMLDictionary(form);
    if (takeValues(m_values, probe))
        invalidateXMLCacheChangingValues(true);
    // The check covered every level below: the children are not checked again.
    restoreChildrenInOrder(
        m_children, form, [](TesselObject &child, const TCDictionary &entry) { child.restoreValuesInPlace(entry); },
        [this]() -> TesselObjectList & { return mutableSubObjects(); });
}

bool TesselObject::restoreInPlaceFromXMLDictionary(const TCDictionary &form)
{
    if (!canRestoreInPlaceFrom(form))
        return false;
    restoreValuesInPlace(form);
    return true;
}

bool TesselObject::restoreChildrenInPlaceFromXMLDictionary(const TCDictionary &form, double *latestChildEnd)
{
    bool entriesInPlace = false;
    if (!canRestoreChildrenInPlaceFrom(form, &entriesInPlace))
        return false;
    // The children's latest end is read while each one is at hand: a pass of its own over a large
    // sequence costs as much as a tenth of the restore.
    double latest = -1;
    // Each child of a large sequence whose entries stand in place is restored by itself, in chunks
    // at once; the sequence's own caches are dropped once after, where each child's restore would
    // have dropped them. (A reading that notes replaced numbers keeps to this thread.)
    if (entriesInPlace && m_children.size() >= TCParallelPassThreshold && !t_replacedNonFiniteNumbers) {
        const TCArray stored = form.findKey(Keys::subObjects())->array();
        // The entries' values read ahead, where they were read from this form.
        TOPreparedChildValues *ahead = TOPreparedChildValuesInUse::current();
        if (ahead && !(ahead->isOf(form) && ahead->size() == m_children.size()))
            ahead = nullptr;
        std::mutex merged;
        bool changed = false;
        TCParallelPass(m_children.size(), [&](std::size_t begin, std::size_t end) {
            const TOCachesKeptAbove kept(*this);
            double chunkLatest = -1;
            bool chunkChanged = false;
            for (std::size_t place = begin; place < end; ++place) {
                TesselObject &child = *m_children[place];
                const std::uint64_t before = child.subtreeRevision();
                if (TCDictionary *values = ahead ? ahead->valuesAt(place) : nullptr;
                    values && child.m_children.empty()) {
                    if (takeValues(child.m_values, *values))
                        child.invalidateXMLCacheChangingValues(true);
                } else {
                    child.restoreValuesInPlace(stored.at(qsizetype(place)).dictionary());
                }
                chunkChanged = chunkChanged || child.subtreeRevision() != before;
                chunkLatest = std::max(chunkLatest, child.end());
            }
            const std::lock_guard lock(merged);
            latest = std::max(latest, chunkLatest);
            changed = changed || chunkChanged;
        });
        if (changed)
            invalidateXMLCacheChangingValues(false);
    } else {
        restoreChildrenInOrder(
            m_children, form,
            [&latest](TesselObject &child, const TCDictionary &entry) {
                child.restoreValuesInPlace(entry);
                latest = std::max(latest, child.end());
            },
            [this]() -> TesselObjectList & { return mutableSubObjects(); }, entriesInPlace);
    }
    if (latestChildEnd)
        *latestChildEnd = latest;
    return true;
}
