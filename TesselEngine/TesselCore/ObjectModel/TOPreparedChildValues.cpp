/*
 * Reads the children of a large form ahead of time and lets code on a thread find the result
 * through a thread-local pointer. The read fills a slot only for entries that pass readsAlike; a
 * scope object then publishes the whole set until it ends. That scope keeps a bare pointer, so the
 * prepared values must outlive it.
 */
#include "TOPreparedChildValues.h"

#include "TOKeys.h"
#include "TesselObject.h"

#include "TesselCore/TCParallelChunks.h"

namespace {

thread_local TOPreparedChildValues *t_preparedChildValues = nullptr;

/// A plain leaf's entry that names its id and date: reading it needs no fresh identifier or clock.
bool readsAlike(const TCDictionary &entry)
{
    const TCValue *type = entry.findKey(TOKeys::type());
    if (type && !(type->isText() && type->textView() == u"TesselObject"))
        return false;
    const TCValue *children = entry.findKey(TOKeys::subObjects());
    if (children && !(children->isArray() && children->array().isEmpty()))
        return false;
    const TCValue *id = entry.findKey(TOKeys::id());
    return id && id->isText() && entry.findKey(TOKeys::date());
}

} // namespace

std::shared_ptr<TOPreparedChildValues> TOPreparedChildValues::read(
    const TCDictionary &form, const std::atomic<bool> *cancelled)
{
    const TCValue *stored = form.findKey(TOKeys::subObjects());
    if (!stored || !stored->isArray() || std::size_t(stored->array().size()) < TCParallelPassThreshold)
        return nullptr;
    const TCArray entries = stored->array();
    auto prepared = std::make_shared<TOPreparedChildValues>();
    // Holding the form keeps alive the storage that isOf() compares against.
    prepared->m_form = form;
    prepared->m_values.resize(std::size_t(entries.size()));
    for (qsizetype place = 0; place < entries.size(); ++place) {
        // Polled at places 0, 256, 512 and so on; cancelling discards the partial result.
        if (place % 256 == 0 && cancelled && cancelled->load(std::memory_order_relaxed))
            return nullptr;
        const TCValue &entry = entries.at(place);
        // Other entries keep an empty slot, so indexes still match places in the form.
        if (entry.isDictionary() && readsAlike(entry.dictionary()))
            prepared->m_values[std::size_t(place)] = TesselObject::valuesFromXMLDictionary(entry.dictionary());
    }
    return prepared;
}

TOPreparedChildValuesInUse::TOPreparedChildValuesInUse(TOPreparedChildValues &prepared)
    : m_previous(t_preparedChildValues)
{
    t_preparedChildValues = &prepared;
}

TOPreparedChildValuesInUse::~TOPreparedChildValuesInUse()
{
    // Putting back the earlier pointer lets scopes nest, provided they end in reverse order.
    t_preparedChildValues = m_previous;
}

TOPreparedChildValues *TOPreparedChildValuesInUse::current()
{
    return t_preparedChildValues;
}
