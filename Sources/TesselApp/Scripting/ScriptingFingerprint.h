#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringList>

/// The canonical text of a property-list value: compact, dictionaries in key order, numbers to ten
/// significant digits (so values that differ beyond the tenth digit read the same), data by its
/// hash. Equal values give equal texts whatever order their dictionaries hold their keys in. Pure;
/// any thread.
class ScriptingFingerprint
{
public:
    /// The canonical text as UTF-8; a null value gives "null".
    static QByteArray canonical(const TCValue &value);
    static void appendCanonical(QByteArray &out, const TCValue &value);
    /// "[" + the canonical texts of the objects' saved forms, joined by "," + "]"; each form scrubbed
    /// first when asked.
    static QByteArray savedForms(const TesselObjectList &objects, bool scrub);
    /// `hash(savedForms(objects, scrub))`, without holding the whole text.
    static QString savedFormsHash(const TesselObjectList &objects, bool scrub);
    /// The pool one value to a line, "<path> <key> = <canonical text>", keys in order, each object's
    /// lines ended by "<path> children = n"; paths are built of names ("?" for none), children in
    /// the objects' own order. "date" and "subObjects" are left out.
    static QStringList dumpLines(const TesselObjectList &roots);
    /// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
    static QString hash(QByteArrayView bytes);
};
