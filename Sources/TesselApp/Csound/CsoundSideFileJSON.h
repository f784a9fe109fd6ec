#pragma once

#include <TesselCore/TCValue.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

/// The JSON of the patch's side files (names, p-field matrix, look). Integers stay apart from reals
/// on reading, which the side files need: a fractional instrument number fails, a look number is
/// never a flag. Writing is pretty-printed with two-space indentation, " : " between key and value,
/// keys sorted at every level and "/" escaped as "\/".
namespace CsoundSideFileJSON {

inline constexpr int maximumDepth = 64;

/// The value of a JSON text; none (with `error` set) for malformed text or nesting beyond
/// `maximumDepth`.
std::optional<TCValue> read(const QByteArray &text, QString *error = nullptr);
/// The text of `value`; none (with `error` set) for a non-finite number or a value JSON has no form for.
std::optional<QByteArray> write(const TCValue &value, QString *error = nullptr);
/// As `write`, without indentation or line breaks and with members in their stored order.
std::optional<QByteArray> writeCompact(const TCValue &value, QString *error = nullptr);

} // namespace CsoundSideFileJSON
