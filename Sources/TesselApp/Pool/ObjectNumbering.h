#pragma once

#include <QtCore/QString>

class TesselDocument;

namespace ObjectNumbering {

/// The document's next free object number, advancing it (session value "nextTesselNumber").
qint64 claimTesselNumber(TesselDocument &document);
/// The largest number that follows `prefix` in an object name ("+5" counts, "-3" does not
/// raise it above 0); 0 when there is none.
qint64 highestExistingNumber(const TesselDocument &document, const QString &prefix);

} // namespace ObjectNumbering
