#pragma once

#include "TesselCore/TCValue.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

/// The value dictionaries the child entries of one sequence form give plain leaves that are
/// restored in place from it (`TesselObject::restoreChildrenInPlaceFromXMLDictionary`), read ahead
/// from the form alone. Reading an entry is most of the cost of restoring a large sequence, and the
/// form of an undo step is there long before the step is undone: read on a worker meanwhile, the
/// restore only compares each child's values with its prepared ones and takes them whole. What it
/// replaces is left here, so that it is freed where these are, off the restoring thread.
///
/// Any thread may read one: the form is a snapshot (its containers copy on write) that nothing
/// writes. It is then handed to the restoring thread and used there by one restore at a time.
class TOPreparedChildValues
{
public:
    /// The values of every child entry of `form` that is a plain leaf with an id and a date (the
    /// entries whose reading gives the same values on any thread at any time); none when `form`
    /// holds too few children to be worth it, or once `cancelled` is set.
    static std::shared_ptr<TOPreparedChildValues> read(
        const TCDictionary &form, const std::atomic<bool> *cancelled = nullptr);

    /// Whether these were read from this very form (the same storage, not merely equal values).
    bool isOf(const TCDictionary &form) const { return m_form.sharesStorageWith(form); }
    std::size_t size() const { return m_values.size(); }
    /// The values of the entry at `place`, when it was read ahead.
    TCDictionary *valuesAt(std::size_t place)
    {
        std::optional<TCDictionary> &values = m_values[place];
        return values ? &*values : nullptr;
    }

private:
    TCDictionary m_form;
    std::vector<std::optional<TCDictionary>> m_values;
};

/// While alive, a restore in place on this thread from the form `prepared` was read from takes the
/// prepared values (the innermost such scope counts).
class TOPreparedChildValuesInUse
{
public:
    explicit TOPreparedChildValuesInUse(TOPreparedChildValues &prepared);
    ~TOPreparedChildValuesInUse();
    TOPreparedChildValuesInUse(const TOPreparedChildValuesInUse &) = delete;
    TOPreparedChildValuesInUse &operator=(const TOPreparedChildValuesInUse &) = delete;

    /// The prepared values of the innermost scope alive on this thread, if any.
    static TOPreparedChildValues *current();

private:
    TOPreparedChildValues *m_previous;
};
