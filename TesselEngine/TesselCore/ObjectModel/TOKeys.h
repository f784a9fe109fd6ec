/*
 * Generates one inline accessor per key from a macro, each returning a reference to a key that is
 * built on the first call and then kept for the rest of the program. Because the functions are
 * inline with external linkage, the source files that include this share the same static key, and
 * the language makes its first construction safe across threads.
 */
#pragma once

#include "TesselCore/TCKey.h"

/// Keys the model and its readers spell out, each made (and interned) once: a dictionary finds
/// them by identity, without hashing or comparing their text.
namespace TOKeys {
// The paste puts a u prefix on the literal to make it UTF-16, so the text argument must be a plain
// quoted string.
#define TO_KEY(name, text)                                                                                             \
    inline const TCKey &name()                                                                                         \
    {                                                                                                                  \
        static const TCKey key = TCKey::intern(u##text);                                                               \
        return key;                                                                                                    \
    }
// Accessor name and key text are spelled alike throughout the list.
TO_KEY(id, "id")
TO_KEY(type, "type")
TO_KEY(name, "name")
TO_KEY(date, "date")
TO_KEY(start, "start")
TO_KEY(duration, "duration")
TO_KEY(volume, "volume")
TO_KEY(compatible, "compatible")
TO_KEY(subObjects, "subObjects")
TO_KEY(offsetKeys, "offsetKeys")
TO_KEY(frequency, "frequency")
TO_KEY(frequencyB, "frequencyB")
TO_KEY(pitch, "pitch")
TO_KEY(pitchF, "pitchF")
TO_KEY(cent, "cent")
TO_KEY(glissDir, "glissDir")
TO_KEY(pitchRange, "pitchRange")
TO_KEY(pitchSlope, "pitchSlope")
TO_KEY(key, "key")
TO_KEY(sourceID, "sourceID")
TO_KEY(sourceKey, "sourceKey")
TO_KEY(glissandoDirection, "glissandoDirection")
TO_KEY(parameters, "parameters")
TO_KEY(objects, "objects")
TO_KEY(opacity, "opacity")
TO_KEY(autoExp, "autoExp")
TO_KEY(panExp, "panExp")
TO_KEY(colour, "colour")
TO_KEY(muted, "muted")
TO_KEY(locked, "locked")
TO_KEY(lockedKeys, "lockedKeys")
TO_KEY(audioFile, "audioFile")
TO_KEY(videoFile, "videoFile")
TO_KEY(filePath, "filePath")
#undef TO_KEY
} // namespace TOKeys
