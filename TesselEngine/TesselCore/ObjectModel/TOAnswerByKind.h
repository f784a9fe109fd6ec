#pragma once

#include "TesselCore/ObjectModel/TesselObject.h"

#include <typeinfo>

/// `Test(object)`, for a test whose answer follows from the object's kind alone, asked of many
/// objects in a row (mostly of one kind): the answer for the last kind asked is kept, per thread,
/// so a large tree costs one cast per change of kind rather than one per object.
template <bool (*Test)(const TesselObject &)> bool TOAnswerByKind(const TesselObject &object)
{
    thread_local const std::type_info *lastType = nullptr;
    thread_local bool lastAnswer = false;
    const std::type_info &type = typeid(object);
    if (&type != lastType) {
        lastType = &type;
        lastAnswer = Test(object);
    }
    return lastAnswer;
}
