#pragma once

#include "TesselApp/Document/TesselDocument.h"

#include "TesselTestSupport.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace DocumentTesting {

inline TesselObjectPtr makeObject(const QString &id, const QString &name = {})
{
    TesselObjectPtr object = TesselObject::make<TesselObject>();
    object->adoptIdentity(id);
    if (!name.isEmpty())
        object->setValueForKey(TCValue(name), TCKey("name"));
    return object;
}

inline TCDictionary linkValue(const QString &sourceID, const QString &sourceKey)
{
    return TCDictionary{{TCKey("sourceID"), TCValue(sourceID)}, {TCKey("sourceKey"), TCValue(sourceKey)}};
}

/// Runs the event loop for about `milliseconds`, and at least once: a thread held up past the time
/// before its first turn still handles what was posted.
inline void spin(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (timer.elapsed() < milliseconds);
}

/// Every test gets its own settings store, so the "pref." keys start absent.
class DocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_defaults = TesselUserDefaults::redirectStandardToSuite(m_folder.filePath(QStringLiteral("defaults.plist")));
    }
    void TearDown() override { TesselUserDefaults::setStandard(nullptr); }

    TesselTest::TemporaryFolder m_folder;
    std::shared_ptr<TesselUserDefaults> m_defaults;
};

} // namespace DocumentTesting
