#pragma once

#include "TesselApp/Help/UpdateAlerts.h"

/// The update check's alerts as modal message boxes over the active window.
class MessageBoxUpdateAlerts final : public UpdateAlerts
{
public:
    bool askFirstRun(const QString &message, const QString &informative) override;
    OfferChoice offer(const QString &message, const QString &informative) override;
    void sayUpToDate(const QString &message) override;
    void sayFailed(const QString &message, const QString &informative) override;
    void openPage(const QUrl &page) override;
};
