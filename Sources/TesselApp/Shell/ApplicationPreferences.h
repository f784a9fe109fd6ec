#pragma once

#include "TesselApp/Preferences/TesselPreferences.h"

#include <memory>

/// The application's one preferences store, over the standard settings store. main.cpp makes it on
/// the main thread before the first window and keeps it until the windows are gone.
class ApplicationPreferences
{
public:
    explicit ApplicationPreferences(TesselPreferences::Services services);
    ~ApplicationPreferences();
    ApplicationPreferences(const ApplicationPreferences &) = delete;
    ApplicationPreferences &operator=(const ApplicationPreferences &) = delete;

    /// The store; only while one exists.
    static TesselPreferences &shared();
    /// The store, or null when none was made (the tests of single views).
    static TesselPreferences *instance();

private:
    std::unique_ptr<TesselPreferences> m_preferences;
};
