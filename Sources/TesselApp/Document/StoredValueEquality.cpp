/*
 * Settles presence first, so that values are compared only when both sides hold one.
 */
#include "TesselApp/Document/StoredValueEquality.h"

bool sameStoredValue(const std::optional<TCValue> &a, const std::optional<TCValue> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->isEquivalent(*b);
}
