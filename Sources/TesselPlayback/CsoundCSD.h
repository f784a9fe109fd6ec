#pragma once

#include <QtCore/QString>

#include <optional>
#include <utility>

/// The sections of a .csd document: the instruments a patch file of that kind holds, and the
/// document written from options, orchestra and score.
namespace CsoundCSD {

inline constexpr const char *fileExtension = "csd";

bool isCSD(const QString &fileLocation);
/// Between the instrument tags, tags excluded; none when either tag is missing.
std::optional<std::pair<qsizetype, qsizetype>> instrumentsRange(const QString &csd);
std::optional<QString> instruments(const QString &csd);
std::optional<QString> replacingInstruments(const QString &csd, const QString &instruments);
QString document(const QString &options, const QString &orchestra, const QString &score);

} // namespace CsoundCSD
