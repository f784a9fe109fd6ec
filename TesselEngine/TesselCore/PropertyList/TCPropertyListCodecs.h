#pragma once

#include <TesselCore/TCPropertyList.h>
#include <TesselCore/TCValue.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QByteArrayView>

namespace TCPropertyListInternal {

/// UTF-8 XML; the caller has handled byte-order marks of other encodings. `shape`, where given, is
/// filled in by a successful reading.
TCValue readXMLPropertyList(
    QByteArrayView bytes, TesselError *error, int maximumDepth, TCPropertyListShape *shape = nullptr);
/// Writes the whole document (header, DOCTYPE, <plist>). `textsEndAtNUL`: see `TCPropertyListWriteOptions`.
bool writeXMLPropertyList(const TCValue &value, QByteArray *out, TesselError *error, bool textsEndAtNUL = false);

/// `options.maximumDepth` is at least 1.
TCValue readBinaryPropertyList(QByteArrayView bytes, TesselError *error, const TCPropertyListReadOptions &options);
/// `textsEndAtNUL`: see `TCPropertyListWriteOptions`.
bool writeBinaryPropertyList(const TCValue &value, QByteArray *out, TesselError *error, bool textsEndAtNUL = false);

} // namespace TCPropertyListInternal
