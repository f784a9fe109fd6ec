#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <optional>

/// The update check's decisions, without network, alerts or settings.
namespace UpdateCheckPolicy {
enum class Outcome { newer, upToDate, skipped };

inline constexpr qint64 checkIntervalSeconds = 86400;

/// TESSEL_NO_UPDATE_CHECK exactly "1", a scripted run, or a unit-test runner's variable.
bool isSuppressed(const QProcessEnvironment &environment, bool scriptingEnabled);
/// The automatic check is due: never checked, a day or more ago, or a last check in the future.
bool isDue(const std::optional<QDateTime> &lastCheck, const QDateTime &now);
/// What a fetched version file means: a skip silences only that version, and only automatic checks.
Outcome outcome(const QString &running, const QString &latest, const std::optional<QString> &skipped, bool manual);
/// "newer", "upToDate" or "skipped", as the scripting status reads.
QString word(Outcome outcome);
} // namespace UpdateCheckPolicy
