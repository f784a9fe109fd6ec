/*
 * Creates and owns the preferences store and publishes a plain pointer to it, through which the
 * static accessors reach it until the owner is destroyed.
 */
#include "TesselApp/Shell/ApplicationPreferences.h"

#include <TesselCore/TesselUserDefaults.h>

namespace {
TesselPreferences *&current()
{
    static TesselPreferences *preferences = nullptr;
    return preferences;
}
} // namespace

ApplicationPreferences::ApplicationPreferences(TesselPreferences::Services services)
{
    // Checked before the store is made, since a second owner would replace the published pointer.
    Q_ASSERT_X(current() == nullptr, "ApplicationPreferences", "the application has one preferences store");
    m_preferences = std::make_unique<TesselPreferences>(TesselUserDefaults::standard(), std::move(services));
    current() = m_preferences.get();
}

ApplicationPreferences::~ApplicationPreferences()
{
    if (current() == m_preferences.get())
        current() = nullptr;
}

TesselPreferences &ApplicationPreferences::shared()
{
    Q_ASSERT_X(current() != nullptr, "ApplicationPreferences", "no preferences store was made");
    // Callers must know that a store exists; where that is uncertain, instance() can be tested for
    // null.
    return *current();
}

TesselPreferences *ApplicationPreferences::instance()
{
    return current();
}
