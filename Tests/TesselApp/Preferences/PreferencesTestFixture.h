#pragma once

#include "TesselApp/Preferences/TesselPreferences.h"

#include <TesselCore/TesselUserDefaults.h>

#include "TesselTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <memory>

namespace PreferencesTesting {

/// Turns the event loop until `done` holds or the time is up.
template <typename Predicate> bool spinUntil(Predicate done, int timeoutMilliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMilliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

inline void spinFor(int milliseconds)
{
    // At least one turn, however late this thread comes to it.
    QCoreApplication::processEvents();
    spinUntil([] { return false; }, milliseconds);
}

/// Writes a binary property list with python's plistlib; `dictionary` is a Python literal.
inline void writeStoreWithPython(const QString &path, const QString &dictionary)
{
    const auto result = TesselTest::runPython(QStringLiteral(R"(
import ast, plistlib, sys
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(ast.literal_eval(sys.argv[2]), f, fmt=plistlib.FMT_BINARY)
)"),
        {path, dictionary});
    ASSERT_TRUE(result.succeeded()) << result.describe();
}

/// Every test runs over its own suite file, which is the standard store for the test's duration.
class PreferencesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        m_preferences.reset();
        // Flushes the suite while its folder still exists; nothing falls back to the real store.
        TesselUserDefaults::setStandard(nullptr);
        m_store.reset();
    }

    QString suitePath() const { return m_folder.filePath(QStringLiteral("suite.plist")); }

    /// Opens the suite (once) and makes it the standard store.
    TesselUserDefaults &store()
    {
        if (!m_store)
            m_store = TesselUserDefaults::redirectStandardToSuite(suitePath());
        return *m_store;
    }

    /// Services that make no outside calls; zsh counts as installed.
    static TesselPreferences::Services quietServices()
    {
        TesselPreferences::Services services;
        services.isZshInstalled = [] { return true; };
        return services;
    }

    TesselPreferences &create(TesselPreferences::Services services = quietServices())
    {
        m_preferences.reset();
        m_preferences = std::make_unique<TesselPreferences>(store(), std::move(services));
        return *m_preferences;
    }

    /// A second start over the same suite: the store is flushed and opened again from its file.
    TesselPreferences &restart(TesselPreferences::Services services = quietServices())
    {
        m_preferences.reset();
        TesselUserDefaults::setStandard(nullptr);
        m_store.reset();
        return create(std::move(services));
    }

    TesselTest::TemporaryFolder m_folder;
    std::shared_ptr<TesselUserDefaults> m_store;
    std::unique_ptr<TesselPreferences> m_preferences;
};

} // namespace PreferencesTesting
