#pragma once

// What the sequence-file and listing exports share: the file form of an object, atomic writes,
// and the one-line text of a listed value.

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QString>

/// Writes the object's dictionary form as an XML property list to `path`, atomically. On failure
/// `reason` receives the system's description (possibly empty).
bool TOWriteSequenceFile(const QString &path, const TesselObject &object, QString *reason);

/// Writes UTF-8 text atomically, the same way.
bool TOWriteTextFile(const QString &path, const QString &text, QString *reason);

/// A value as one listing line: text as is, numbers in their shortest form, other values by their
/// description, nothing as "". Every line break the value list reader splits at (CR, LF, VT, FF,
/// U+0085, U+2028, U+2029) becomes a blank, so that one value stays one line.
QString TOListingLine(const TCValue &value);

/// A file name's base from an object name: "/" and NUL become "_", and the name is cut to at most
/// 200 UTF-8 bytes on a character boundary.
QString TOSafeFileBaseName(const QString &name);
