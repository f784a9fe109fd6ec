/*
 * Checks that numeric preferences accept stored reals and integers only, using a temporary
 * defaults store.
 */
#include <TesselPlugins/Conventions/TesselNumericPreferences.h>

#include <TesselCore/TesselUserDefaults.h>

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

TEST(TesselPluginsPreferences, OnlyNumbersCount)
{
    TesselTest::TemporaryFolder folder;
    // Must precede the reads, which go through the standard store.
    const auto store = TesselUserDefaults::redirectStandardToSuite(folder.filePath("defaults.plist"));
    store->setReal("pref.midiVelocityFloorDB", -60.5);
    store->setInteger("pref.midiVelocityCeilingDB", -3);
    store->setString("pref.asText", "4");
    store->setBool("pref.asBool", true);

    EXPECT_EQ(TesselNumericPreferences::value("pref.midiVelocityFloorDB"), -60.5);
    EXPECT_EQ(TesselNumericPreferences::value("pref.midiVelocityCeilingDB"), -3.0);
    // Text that looks like a number and a boolean both count as absent, so the fallback applies.
    for (const char *absent : {"pref.asText", "pref.asBool", "pref.missing"}) {
        EXPECT_FALSE(TesselNumericPreferences::value(absent)) << absent;
        EXPECT_EQ(TesselNumericPreferences::valueOr(absent, -80), -80) << absent;
    }
    // Ends the redirection before the temporary folder goes.
    TesselUserDefaults::setStandard(nullptr);
}
