#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <algorithm>
#include <cstddef>

/// Visits many objects whose values lie cold in memory, a group at a time: the values of a group are
/// fetched first, reads the processor overlaps, then visited in place. One object after another,
/// each missed the cache in turn.
template <class Visit> void visitFetchingAhead(const TesselObjectList &objects, std::size_t group, const Visit &visit)
{
    for (std::size_t first = 0; first < objects.size(); first += group) {
        const std::size_t last = std::min(objects.size(), first + group);
        for (std::size_t i = first; i < last; ++i) {
            const TCDictionary &values = objects[i]->dictionary();
            const auto *end = reinterpret_cast<const char *>(values.end());
            for (const auto *line = reinterpret_cast<const char *>(values.begin()); line < end; line += 64)
                __builtin_prefetch(line);
        }
        for (std::size_t i = first; i < last; ++i)
            visit(objects[i]);
    }
}
