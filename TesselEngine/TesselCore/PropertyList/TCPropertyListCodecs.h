#pragma once

#include <TesselCore/TCValue.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QByteArrayView>

namespace TCPropertyListInternal {

/// UTF-8 XML; the caller has handled byte-order marks of other encodings.
TCValue readXMLPropertyList(QByteArrayView bytes, TesselError *error, int maximumDepth);
/// Writes the whole document (header, DOCTYPE, <plist>).
bool writeXMLPropertyList(const TCValue &value, QByteArray *out, TesselError *error);

TCValue readBinaryPropertyList(QByteArrayView bytes, TesselError *error, int maximumDepth);
bool writeBinaryPropertyList(const TCValue &value, QByteArray *out, TesselError *error);

} // namespace TCPropertyListInternal
