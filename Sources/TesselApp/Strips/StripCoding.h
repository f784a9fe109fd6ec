#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace StripCoding {

/// Where a session record's strips fail to read: "strip N, key \"K\"" (N counted from 1), or
/// "no strips" when the record has no readable strip list; none when the strips read.
std::optional<QString> firstFault(const QByteArray &sessionRecord);

} // namespace StripCoding
