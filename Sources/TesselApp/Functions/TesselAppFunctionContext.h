#pragma once

#include "TesselApp/Functions/TesselErrorReportingFunctionContext.h"

#include <TesselCore/ProgressThrottle.h>

#include <QtCore/QHash>
#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <optional>

/// The context of one function run: it shows the run's progress as one entry of the progress list,
/// collects what the function reports and answers file and folder requests through the panels.
/// The lists, the entry id and the last task are touched by the performing thread while it
/// performs and by the main thread before and after, so they have no lock.
class BatchExports;

class TesselAppFunctionContext : public TesselErrorReportingFunctionContext
{
public:
    TesselAppFunctionContext();
    ~TesselAppFunctionContext() override;

    /// Proposed in the save panel and the title of the progress entry ("Function" when none).
    std::optional<QString> suggestedName;
    /// Present during a batch run: file and folder requests are answered by it, with no panel.
    std::shared_ptr<BatchExports> batchExports;
    /// Per input purpose, the timeline time from which that input's "start" values are measured.
    QHash<QString, double> timelineOffsets;
    /// While set, endProgress leaves the entry up until the run is taken in.
    bool holdsProgressUntilFinished = false;

    TesselObjectPtr makeObjectOfType(const QString &type) override;
    void reportProgress(double fraction, const QString &task) override;
    void reportIndeterminateTask(const QString &task) override;
    void endProgress() override;
    /// A null message is ignored.
    void reportError(const QString &message) override;
    /// A null message is ignored.
    void reportNotice(const QString &message) override;
    std::optional<QString> requestOutputFileOfType(const QString &extension) override;
    std::optional<QString> requestOutputDirectory() override;
    std::optional<double> timelineOffsetForInputPurpose(const QString &purpose) override;

    QStringList reportedErrors() const override { return m_reportedErrors; }
    QStringList reportedNotices() const { return m_reportedNotices; }
    const std::optional<QUuid> &progressID() const { return m_progressID; }

    /// The entry shows the task, indeterminate; nothing without an open entry.
    void continueProgress(const QString &task);

    /// A folder chooser (folders only, may create them, one choice) at the default directory;
    /// main thread. None when cancelled or when no panels are installed.
    static std::optional<QString> chooseOutputDirectory(const std::optional<QString> &message = std::nullopt);
    /// The folder of the open document's file; none while it is unsaved or none is open.
    static std::optional<QString> defaultDirectory();
    /// Where defaultDirectory looks; the document controller points it at the open document.
    static std::function<std::optional<QString>()> &documentFileLocator();
    /// Runs `body` on the main thread, blocking the caller until it has run there.
    static void onMain(const std::function<void()> &body);

    /// completed = round(value × 1000), halves away from zero, not limited; none for a value that is
    /// not finite.
    static std::optional<qint64> completedUnits(double value);

private:
    void openEntry(const QString &message);

    QStringList m_reportedErrors;
    QStringList m_reportedNotices;
    std::optional<QUuid> m_progressID;
    ProgressThrottle m_progressThrottle{0.05};
    std::optional<QString> m_lastProgressTask;
};
