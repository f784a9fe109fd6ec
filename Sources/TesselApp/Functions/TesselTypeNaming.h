#pragma once

#include <QtCore/QString>

/// How object types read in the function sheet.
namespace TesselTypeNaming {

/// "source (Sequence)": the purpose and the type's display name ("Sequence" for any object).
QString inputRowLabel(const QString &purpose, const QString &type);

} // namespace TesselTypeNaming
