#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QString>

#include <optional>

/// The reader of sequence files: one object's dictionary form written as a property list (the
/// export function writes XML; every form is read). The file and every object dictionary in it
/// are checked before the object model sees them, and anything else is refused with a message
/// that names the file and says what is wrong. Stateless; any thread may call it.
class TesselSequenceFile
{
public:
    /// The whole message the user sees, as its only text.
    class Refusal : public TesselUserError
    {
    public:
        using TesselUserError::TesselUserError;
    };

    /// 1 GiB: exactly that size is still read.
    static constexpr qint64 maximumFileSize = qint64(1) << 30;
    /// Objects below the root (level 0) may sit at most this many levels deep.
    static constexpr int maximumObjectLevel = 255;

    /// The object tree of the file at `path`, owned by no document and without a parent; throws a
    /// Refusal for anything that is not a readable sequence file.
    static TesselObjectPtr read(const QString &path);

    /// The size step of `read` on its own, so the exact limit is testable without a GiB of bytes.
    static bool fitsSizeLimit(qint64 bytes) { return bytes <= maximumFileSize; }

private:
    /// The first problem of an object dictionary and its children, depth first in list order.
    static std::optional<QString> problem(const TCDictionary &object, int depth);
    /// Whether the object model reads the dictionary's "type" (legacy names resolved) as one of its kinds.
    static bool isKnownType(const TCDictionary &object);
};
