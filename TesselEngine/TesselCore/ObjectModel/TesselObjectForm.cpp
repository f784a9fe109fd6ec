// The dictionary form: writing it (cached per object), choosing the kind and reading it back with
// the legacy names, and restoring children in place from a saved form.

#include "TOLegacyNames.h"
#include "TOObjectModelInternal.h"
#include "TOValueReading.h"
#include "TesselObject.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

using namespace TODetail;

namespace {

const TCValue &plainTypeValue()
{
    static const TCValue value(QStringLiteral("TesselObject"));
    return value;
}

/// Stores a form's values into `values` (which holds the initial values), as reading does:
/// legacy names resolved, "subObjects" and keys ending in "Offset" left out, no rules applied.
void overlayForm(TCDictionary &values, const TCDictionary &form)
{
    for (const TCDictionaryEntry &entry : form) {
        const TCKey &key = entry.key;
        if (key.matches(u"subObjects") || keyEndsWith(key, QLatin1StringView("Offset")))
            continue;
        if (key.matches(u"type") && entry.value.isText()) {
            const QString resolved = TOResolvedLegacyTypeName(entry.value.text());
            if (resolved == u"TesselObject")
                values.insert(Keys::type(), plainTypeValue()); // one text for the many plain objects
            else
                values.insert(Keys::type(), resolved == entry.value.textView() ? entry.value : TCValue(resolved));
            continue;
        }
        // Nearly every object carries the default offset keys: they share one list (an edit of an
        // object's list detaches its own copy first).
        if (key.matches(u"offsetKeys") && entry.value.isArray() && entry.value.array() == defaultOffsetKeysArray()) {
            values.insert(Keys::offsetKeys(), TCValue(defaultOffsetKeysArray()));
            continue;
        }
        const QString resolved = TOResolvedLegacyKeyName(key.string());
        if (resolved == key.view())
            values.insert(key, entry.value);
        else
            values.insert(TCKey(resolved), entry.value);
    }
    const TCValue *legacyDirection = form.find(u"glissandoDirection");
    if (legacyDirection && legacyDirection->isNumber() && !form.contains(u"glissDir")) {
        int direction = 0;
        if (TOReadInteger(*legacyDirection) > 0)
            direction = 1;
        else if (TOReadReal(values.find(u"frequency")) != TOReadReal(values.find(u"frequencyB")))
            direction = -1;
        values.insert(Keys::glissDir(), TCValue(direction));
    }
}

/// The children's order in the form: by "start" read as a real, equal starts in list order.
std::vector<const TesselObject *> sortedByStart(const TesselObjectList &children)
{
    struct Entry
    {
        double start;
        const TesselObject *object;
    };
    std::vector<Entry> entries;
    entries.reserve(children.size());
    bool sorted = true;
    for (const TesselObjectPtr &child : children) {
        const double start = TOReadReal(child->dictionary().find(u"start"));
        if (!entries.empty() && !(entries.back().start <= start))
            sorted = false;
        entries.push_back({start, child.get()});
    }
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
    if (form.contains(u"xmlDictionary"))
        form.remove(u"xmlDictionary");
    if (form.contains(u"_sourceID"))
        form.remove(u"_sourceID");
    if (m_children.empty()) {
        const TCValue *placeholder = form.find(u"subObjects");
        if (!placeholder || !placeholder->isArray() || !placeholder->array().isEmpty())
            form.insert(Keys::subObjects(), TCValue(TCArray()));
    } else {
        TCArray children;
        children.reserve(qsizetype(m_children.size()));
        for (const TesselObject *child : sortedByStart(m_children)) {
            children.append(TCValue(child->xmlDictionary()));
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
    const TCValue *type = form.find(u"type");
    if (type && type->isText()) {
        const TesselObjectKinds::Kind *kind = TesselObjectKinds::find(TOResolvedLegacyTypeName(type->text()));
        if (kind && kind->factory && TesselObjectKinds::kindDerivesFrom(kind->name, u"TesselObject"))
            return kind->factory(&form);
    }
    return makeFromXMLDictionary<TesselObject>(form);
}

TCDictionary TesselObject::valuesFromXMLDictionary(const TCDictionary &form)
{
    TCDictionary values;
    fillInitialValues(values, QStringLiteral("TesselObject"), &form);
    overlayForm(values, form);
    return values;
}

void TesselObject::readXMLDictionary(const TCDictionary &form)
{
    overlayForm(m_values, form);
    const TCValue *children = form.find(u"subObjects");
    if (children && children->isArray()) {
        const TCArray &list = children->array();
        m_children.reserve(std::size_t(list.size()));
        for (const TCValue &element : list) {
            if (!element.isDictionary())
                continue;
            addSubObject(objectFromXMLDictionary(element.dictionary()), false);
        }
    }
    readOwnDataFromXMLDictionary(form);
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
    const TCValue *storedValue = form.find(u"subObjects");
    const TCArray stored = storedValue && storedValue->isArray() ? storedValue->array() : TCArray();
    if (std::size_t(stored.size()) != m_children.size())
        return false;

    QHash<QString, const TesselObject *> live;
    live.reserve(qsizetype(m_children.size()));
    for (const TesselObjectPtr &child : m_children) {
        if (child->getType() != u"TesselObject")
            return false;
        const QString id = child->uuid();
        if (id.isEmpty() || live.contains(id))
            return false;
        live.insert(id, child.get());
    }

    // Every stored entry must name a different live child: with equal counts that makes the
    // entries a permutation of the children, so restoring neither lists one twice nor drops one.
    QSet<QString> seen;
    for (const TCValue &entry : stored) {
        if (!entry.isDictionary())
            return false;
        const TCDictionary &dictionary = entry.dictionary();
        const TCValue *id = dictionary.find(u"id");
        if (!id || !id->isText())
            return false;
        const auto match = live.constFind(id->text());
        if (match == live.constEnd())
            return false;
        if (seen.contains(id->text()))
            return false;
        seen.insert(id->text());
        const TCValue *type = dictionary.find(u"type");
        if (type && (!type->isText() || type->textView() != u"TesselObject"))
            return false;
        if (!(*match)->canRestoreChildrenInPlaceFrom(dictionary))
            return false;
    }
    return true;
}

bool TesselObject::restoreChildrenInPlaceFromXMLDictionary(const TCDictionary &form)
{
    if (!canRestoreChildrenInPlaceFrom(form))
        return false;
    QHash<QString, TesselObjectPtr> live;
    for (const TesselObjectPtr &child : m_children)
        live.insert(child->uuid(), child);

    TesselObjectList order;
    order.reserve(m_children.size());
    const TCArray stored = form.value(u"subObjects").array();
    for (const TCValue &entry : stored) {
        const TCDictionary &dictionary = entry.dictionary();
        const TesselObjectPtr child = live.value(dictionary.value(u"id").text());
        TCDictionary withoutChildren = dictionary;
        withoutChildren.remove(u"subObjects");
        const TCDictionary probe = valuesFromXMLDictionary(withoutChildren);

        bool changed = false;
        TCDictionary &values = child->m_values;
        const QStringList keys = values.keys();
        for (const QString &key : keys) {
            if (key != u"subObjects" && !probe.contains(key)) {
                values.remove(key);
                changed = true;
            }
        }
        for (const TCDictionaryEntry &probeEntry : probe) {
            if (probeEntry.key.matches(u"subObjects"))
                continue;
            const TCValue *current = values.find(probeEntry.key.view());
            if (!current || !current->isEquivalent(probeEntry.value)) {
                values.insert(probeEntry.key, probeEntry.value);
                changed = true;
            }
        }
        if (changed)
            child->invalidateXMLCacheChangingValues(true);
        child->restoreChildrenInPlaceFromXMLDictionary(dictionary);
        order.push_back(child);
    }
    TesselObjectList &children = mutableSubObjects();
    if (children != order)
        children = std::move(order);
    return true;
}
