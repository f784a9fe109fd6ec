/*
 * Words the messages of the update check, while showing them is left to the class that implements
 * the abstract calls. The text functions are static and depend on their arguments alone, so
 * `UpdateChecker` can build a message and hand it to whichever implementation is set.
 */
#include "TesselApp/Help/UpdateAlerts.h"

UpdateAlerts::~UpdateAlerts() = default;

QString UpdateAlerts::questionMessage()
{
    return QStringLiteral("Check for new versions of Tessel automatically?");
}

QString UpdateAlerts::questionInformative(const QString &host)
{
    // "At most once a day" goes with `UpdateCheckPolicy::checkIntervalSeconds`; change the two
    // together.
    return QStringLiteral("Tessel would look at ") + host
        + QStringLiteral(" at most once a day. It sends nothing but an ordinary web request; the server sees your "
                         "address, as with any web page. You can change this in Preferences \u25B8 Updates.");
}

QString UpdateAlerts::offerMessage(const QString &latest)
{
    return QStringLiteral("Tessel ") + latest + QStringLiteral(" is available");
}

QString UpdateAlerts::offerInformative(const QString &running)
{
    return QStringLiteral("You have ") + running + u'.';
}

QString UpdateAlerts::upToDateMessage(const QString &running)
{
    return QStringLiteral("Tessel ") + running + QStringLiteral(" is the newest version.");
}

QString UpdateAlerts::failedMessage()
{
    return QStringLiteral("Couldn't check for updates");
}

QString UpdateAlerts::failedInformative(const QString &host, const QString &errorDescription)
{
    // The empty line sets the fixed advice apart from the reason of this one failure, such as "The
    // request timed out."
    return QStringLiteral("Tessel could not read ") + host
        + QStringLiteral(". Check the internet connection and try again.\n\n") + errorDescription;
}
