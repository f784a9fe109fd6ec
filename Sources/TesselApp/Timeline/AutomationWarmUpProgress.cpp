/*
 * Shows a warm-up among the long tasks: step 0 opens an entry, later steps update it, and finish()
 * or destruction closes it.
 */
#include "TesselApp/Timeline/AutomationWarmUpProgress.h"

#include "TesselApp/Document/DocumentLoadProgress.h"

AutomationWarmUpProgress::~AutomationWarmUpProgress()
{
    finish();
}

void AutomationWarmUpProgress::progress(int done, int total, const QString &name)
{
    DocumentLoadProgress &tasks = DocumentLoadProgress::shared();
    if (done == 0) {
        finish();
        m_entry = tasks.begin(name.isEmpty() ? QStringLiteral("Automation") : name, message());
        tasks.update(*m_entry, std::nullopt, std::nullopt, total);
        return;
    }
    // Without an open entry, a later step is dropped.
    if (m_entry)
        tasks.update(*m_entry, std::nullopt, done, std::nullopt);
}

void AutomationWarmUpProgress::finish()
{
    if (!m_entry)
        return;
    DocumentLoadProgress::shared().finish(*m_entry);
    // Cleared so that a second finish() does nothing.
    m_entry.reset();
}
