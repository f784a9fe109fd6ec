#pragma once

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

/// An automation curve's warm-up as an entry of the application's long tasks. A warm-up that starts
/// again finishes the entry it had; the entry is finished when this goes away, so none is left behind
/// by a layer removed, a strip deleted or a document closed mid-warm-up.
class AutomationWarmUpProgress
{
public:
    static QString message() { return QStringLiteral("Preparing automation curve\u2026"); }

    AutomationWarmUpProgress() = default;
    AutomationWarmUpProgress(const AutomationWarmUpProgress &) = delete;
    AutomationWarmUpProgress &operator=(const AutomationWarmUpProgress &) = delete;
    ~AutomationWarmUpProgress();

    /// `done` 0 begins an entry named `name` ("Automation" when empty) of `total` steps; a later
    /// `done` sets the entry's count.
    void progress(int done, int total, const QString &name);
    void finish();
    const std::optional<QUuid> &entry() const { return m_entry; }

private:
    std::optional<QUuid> m_entry;
};
