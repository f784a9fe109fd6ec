#pragma once

#include "TesselApp/Help/UpdateChecker.h"

#include <QtCore/QFuture>

#include <atomic>

/// The host of the update server.
namespace TesselUpdateServer {
inline constexpr char host[] = "tessel.dravolt.de";
} // namespace TesselUpdateServer

/// The update check until the real one comes: it asks nothing (it counts the questions asked) and
/// every check fails on a worker thread, so scripts can drive the status through its states.
class StandInUpdateChecker final : public UpdateChecker
{
public:
    ~StandInUpdateChecker() override;

    void askFirstRunQuestionNow() override { ++m_questionsAsked; }
    void checkNowForTester(bool automatic) override;
    QUrl url() const override;

    int questionsAsked() const { return m_questionsAsked.load(); }
    /// The last check's worker (tests wait for it).
    QFuture<void> lastCheck() const { return m_lastCheck; }

private:
    std::atomic<int> m_questionsAsked{0};
    QFuture<void> m_lastCheck;
};
