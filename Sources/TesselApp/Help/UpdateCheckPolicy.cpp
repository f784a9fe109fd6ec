/*
 * Decides whether the update check may run, whether it is due and what a fetched version means.
 * The functions keep no state and get environment, time and versions as arguments, so the same
 * input gives the same answer.
 */
#include "TesselApp/Help/UpdateCheckPolicy.h"

#include "TesselApp/Help/ReleaseVersion.h"

bool UpdateCheckPolicy::isSuppressed(const QProcessEnvironment &environment, bool scriptingEnabled)
{
    // The first variable counts by its value, so "0" or "true" suppresses nothing; the last counts
    // by its presence, even when empty.
    return environment.value(QStringLiteral("TESSEL_NO_UPDATE_CHECK")) == u"1" || scriptingEnabled
        || environment.contains(QStringLiteral("XCTestConfigurationFilePath"));
}

bool UpdateCheckPolicy::isDue(const std::optional<QDateTime> &lastCheck, const QDateTime &now)
{
    if (!lastCheck || !lastCheck->isValid())
        return true;
    const qint64 elapsed = lastCheck->secsTo(now);
    // 86400 seconds are due, 86399 are not. A negative value means the clock was set back; without
    // that case no check would be due until the clock caught up.
    return elapsed >= checkIntervalSeconds || elapsed < 0;
}

UpdateCheckPolicy::Outcome UpdateCheckPolicy::outcome(
    const QString &running, const QString &latest, const std::optional<QString> &skipped, bool manual)
{
    const std::optional<ReleaseVersion> newest = ReleaseVersion::parse(latest);
    const std::optional<ReleaseVersion> current = ReleaseVersion::parse(running);
    // A version that cannot be parsed, on either side, counts as up to date, so it never leads to
    // an offer.
    if (!newest || !current || !(*current < *newest))
        return Outcome::upToDate;
    if (manual || !skipped)
        return Outcome::newer;
    const std::optional<ReleaseVersion> skip = ReleaseVersion::parse(*skipped);
    // Compared as versions, not as text: a skipped "2.1" also silences "v2.1.0". A skip that
    // cannot be parsed silences nothing.
    return skip && ReleaseVersion::same(*skip, *newest) ? Outcome::skipped : Outcome::newer;
}

QString UpdateCheckPolicy::word(Outcome outcome)
{
    switch (outcome) {
    case Outcome::newer:
        return QStringLiteral("newer");
    case Outcome::upToDate:
        return QStringLiteral("upToDate");
    case Outcome::skipped:
        break;
    }
    return QStringLiteral("skipped");
}
