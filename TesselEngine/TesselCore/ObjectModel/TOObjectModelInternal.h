#pragma once

// Shared between the object model's source files; not installed for other modules.

#include "TOKeys.h"
#include "TesselObject.h"

#include "TesselCore/TCValue.h"

#include <QtCore/QLatin1StringView>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace TODetail {

/// Inside the model the keys go by this shorter name.
namespace Keys = ::TOKeys;

/// The innermost `TOCachesKeptAbove` alive on this thread, if any.
extern thread_local const TOCachesKeptAbove *t_cachesKeptAbove;

/// The form a kind's `init` is running for (so that it need not make values the form replaces).
extern thread_local const TCDictionary *t_formBeingRead;

const TCArray &defaultOffsetKeysArray();
/// The "type" text of plain objects, one storage for all of them.
const TCValue &plainTypeValue();
/// Compared with the type of every object read: its length is counted once, when this is compiled.
constexpr QStringView plainTypeName = u"TesselObject";
void fillInitialValues(TCDictionary &values, const QString &type, const TCDictionary *form);
/// The initial values of a plain object read from a form that carries "id" and "date": one shared
/// dictionary, which the form's values replace.
const TCDictionary &plainInitialValues();
/// The same values with texts of the calling thread's own: what readers give each object they make,
/// so that readers on several threads never count references in one shared text.
const TCDictionary &threadPlainInitialValues();
/// The date of an object made from a form that carries none: within a reading of forms given up
/// (a document's), when that reading began, so that its objects share one; else the clock's.
TCDate dateOfFormsWithoutOne();
/// The entries a plain object's values hold when read from a form of these keys that names some of
/// the initial keys but not all (as other writers make them): its own and the initial keys it
/// lacks. Other forms answer their count. The document's reader makes the forms with this room, so
/// that their values are completed where they are.
qsizetype plainFormCapacity(const TCKey *keys, qsizetype count);
bool keyEndsWith(const TCKey &key, QLatin1StringView suffix);
bool isPitchFamilyKey(QAnyStringView key);

/// A stable merge sort of `items` that stays in bounds whatever `less` answers (comparisons that
/// mix kinds, or NaN, need not be a strict weak order; std::stable_sort's behaviour is undefined then).
template <class T, class Less> void stableSortSafely(std::vector<T> &items, Less less)
{
    const std::size_t n = items.size();
    if (n < 2)
        return;
    std::vector<T> buffer(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            const std::size_t mid = std::min(left + width, n);
            const std::size_t right = std::min(left + 2 * width, n);
            std::size_t i = left, j = mid, k = left;
            while (i < mid && j < right) {
                // Take from the right run only when it is strictly less: equal items keep their order.
                if (less(items[j], items[i]))
                    buffer[k++] = std::move(items[j++]);
                else
                    buffer[k++] = std::move(items[i++]);
            }
            while (i < mid)
                buffer[k++] = std::move(items[i++]);
            while (j < right)
                buffer[k++] = std::move(items[j++]);
        }
        items.swap(buffer);
    }
}

} // namespace TODetail
