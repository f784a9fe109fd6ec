// Assignment: write-back, the velocity pair, hand-overs, the outside-change handler and the store of
// the moment.
#include "PreferencesTestFixture.h"

#include <QtCore/QFile>

#include <cmath>
#include <limits>

namespace {

using namespace PreferencesTesting;

const QString floorKey = QStringLiteral("pref.midiVelocityFloorDB");
const QString ceilingKey = QStringLiteral("pref.midiVelocityCeilingDB");
constexpr double infinity = std::numeric_limits<double>::infinity();

class Writing : public PreferencesTest
{
protected:
    /// Counts the store's change announcements from now on (earlier ones are delivered first).
    int *countStoreChanges()
    {
        // The store announces its changes through the event loop. Without this, announcements of
        // writes made before the call would arrive later and be counted.
        QCoreApplication::processEvents();
        // Ownership is shared between the connection and the fixture, so the counter outlives this
        // function and the plain pointer returned stays valid for the whole test.
        auto counter = std::make_shared<int>(0);
        m_counters.push_back(counter);
        QObject::connect(&store(), &TesselUserDefaults::changed, [counter] { ++*counter; });
        return counter.get();
    }

    std::vector<std::shared_ptr<int>> m_counters;
};

TEST_F(Writing, EveryAssignmentWritesAndAnnouncesEvenWithoutAChange)
{
    TesselPreferences &p = create();
    QStringList announced;
    QObject::connect(&p, &TesselPreferences::preferenceChanged, [&](const QString &key) { announced.append(key); });
    int *changes = countStoreChanges();
    // 2048 is already the fallback, so neither assignment changes the value, yet both write and
    // both announce.
    p.setDefaultFFTSize(2048);
    p.setDefaultFFTSize(2048);
    EXPECT_EQ(store().value(QStringLiteral("pref.defaultFFTSize")), TCValue(2048));
    EXPECT_EQ(announced, (QStringList{"pref.defaultFFTSize", "pref.defaultFFTSize"}));
    // preferenceChanged arrives during the assignment, but the store's announcements come later
    // and need the event loop to run.
    spinFor(50);
    EXPECT_EQ(*changes, 2);
}

// This preference differs from the others: an answer equal to the stored one is announced by the
// object but not written again.
TEST_F(Writing, TheSameUpdateAnswerTwiceWritesOnce)
{
    TesselPreferences &p = create();
    int announced = 0;
    QObject::connect(&p, &TesselPreferences::preferenceChanged, [&] { ++announced; });
    int *changes = countStoreChanges();
    p.setUpdateCheck(UpdateCheckSetting::on);
    p.setUpdateCheck(UpdateCheckSetting::on);
    spinFor(50);
    EXPECT_EQ(*changes, 1);
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(store().value(QStringLiteral("pref.updateCheck")), TCValue(QStringLiteral("on")));

    // Another part of the program answering in the same store reaches the property, and nothing is
    // written back.
    store().setString(QStringLiteral("pref.updateCheck"), QStringLiteral("off"));
    ASSERT_TRUE(spinUntil([&] { return p.updateCheck() == UpdateCheckSetting::off; }));
    spinFor(50);
    // One change is the object's own write and one the outside write. A third would mean that the
    // object had echoed "off" back into the store.
    EXPECT_EQ(*changes, 2);
    store().setString(QStringLiteral("pref.updateCheck"), QStringLiteral("sometimes"));
    ASSERT_TRUE(spinUntil([&] { return p.updateCheck() == UpdateCheckSetting::notAsked; }));
    // An unknown answer is treated differently from "off": it becomes notAsked, and that value
    // does replace the text in the store.
    EXPECT_EQ(store().value(QStringLiteral("pref.updateCheck")), TCValue(QStringLiteral("notAsked")));
}

// The floor stays between -200 and 1 dB below the ceiling, and the ceiling between 1 dB above the
// floor and 0. Only the bound being assigned is corrected, and the other one stays where it is.
TEST_F(Writing, TheVelocityBoundsStayOrderedOnAssignment)
{
    struct Case
    {
        double floor; ///< assigned first
        double ceiling; ///< assigned second
        double assigned;
        bool toFloor;
        double stored;
    };
    // In the first row a floor of -10 would lie above the ceiling of -20 and becomes -21. A
    // ceiling of -70 under a floor of -50 becomes -49. Infinities end at the nearest permitted
    // value, so an infinite floor under a ceiling of 0 becomes -1.
    const std::vector<Case> cases{
        {-80, -20, -10, true, -21},
        {-80, 0, 6, false, 0},
        {-80, 0, -300, true, -200},
        {-80, 0, -200, true, -200},
        {-80, 0, infinity, true, -1},
        {-80, 0, -infinity, true, -200},
        {-80, 0, infinity, false, 0},
        {-50, 0, -infinity, false, -49},
        {-50, 0, -70, false, -49},
        {-80, 0, -40, true, -40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.floor << " " << c.ceiling << " " << c.assigned << " " << c.toFloor);
        TesselPreferences &p = create();
        // The store is not emptied between rows, so this floor first meets the ceiling of the row
        // before. The second row with a floor of -50 meets a ceiling of -49, which just leaves
        // room for it.
        p.setMidiVelocityFloorDB(c.floor);
        p.setMidiVelocityCeilingDB(c.ceiling);
        // Counting starts after the two bounds are set up, so only the assignment under test is
        // counted.
        int announced = 0;
        QObject::connect(&p, &TesselPreferences::preferenceChanged, [&] { ++announced; });
        if (c.toFloor)
            p.setMidiVelocityFloorDB(c.assigned);
        else
            p.setMidiVelocityCeilingDB(c.assigned);
        EXPECT_EQ(c.toFloor ? p.midiVelocityFloorDB() : p.midiVelocityCeilingDB(), c.stored);
        EXPECT_EQ(store().value(c.toFloor ? floorKey : ceilingKey), TCValue(c.stored));
        // A value kept as given is announced once, a corrected one twice. So -200 gives 1, while
        // -300, stored as -200, gives 2.
        EXPECT_EQ(announced, c.stored == c.assigned ? 1 : 2);
    }
}

// Assigning NaN used to re-assign without end: neither correction moves NaN, and NaN never equals
// the value just assigned. It is refused now.
TEST_F(Writing, NotANumberIsRefusedForEitherVelocityBound)
{
    for (const bool toFloor : {true, false}) {
        SCOPED_TRACE(toFloor ? "floor" : "ceiling");
        TesselPreferences &p = create();
        p.setMidiVelocityFloorDB(-70);
        p.setMidiVelocityCeilingDB(-3);
        // The whole store is compared, so a write to either bound or to any other key would show.
        const TCDictionary before = store().dictionaryRepresentation();
        int *changes = countStoreChanges();
        if (toFloor)
            p.setMidiVelocityFloorDB(std::numeric_limits<double>::quiet_NaN());
        else
            p.setMidiVelocityCeilingDB(std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(p.midiVelocityFloorDB(), -70);
        EXPECT_EQ(p.midiVelocityCeilingDB(), -3);
        EXPECT_EQ(store().dictionaryRepresentation(), before);
        // A late announcement gets time to arrive, since a count of 0 taken at once would prove
        // nothing.
        spinFor(30);
        EXPECT_EQ(*changes, 0);
    }
}

// None is stored as a missing key and not as a special value, so the next creation finds nothing
// to read.
TEST_F(Writing, AnOptionalThatIsNoneRemovesItsKey)
{
    TesselPreferences &p = create();
    p.setOutputDeviceUID(QStringLiteral("jack:system"));
    p.setOutputDeviceName(QStringLiteral("System"));
    p.setAudioBufferSize(512);
    // The bits 0xDEADBEEF are -559038737 as a signed 32-bit number. That negative number is what
    // the store holds, and it must survive a restart unchanged.
    p.setMidiDestinationID(static_cast<qint32>(0xDEADBEEFu));
    EXPECT_EQ(store().value(QStringLiteral("pref.midiDestinationID")),
        TCValue(static_cast<long long>(static_cast<qint32>(0xDEADBEEFu))));
    EXPECT_EQ(restart().midiDestinationID(), std::optional<qint32>(static_cast<qint32>(0xDEADBEEFu)));
    // The test goes on with the object that restart() left in the fixture, because p refers to the
    // one from before.
    TesselPreferences &again = *m_preferences;
    again.setOutputDeviceUID(std::nullopt);
    again.setOutputDeviceName(std::nullopt);
    again.setAudioBufferSize(std::nullopt);
    again.setMidiDestinationID(std::nullopt);
    for (const char *key :
        {"pref.outputDeviceUID", "pref.outputDeviceName", "pref.audioBufferSize", "pref.midiDestinationID"})
        EXPECT_FALSE(store().contains(QString::fromLatin1(key))) << key;
}

TEST_F(Writing, HandOversRunOnceAtCreationAndOnTheirAssignments)
{
    QStringList calls;
    TesselPreferences::Services services = quietServices();
    services.setBackgroundTexture = [&](bool enabled, double opacity) {
        calls.append(QStringLiteral("texture %1 %2").arg(enabled).arg(opacity));
    };
    services.setTooltipsEnabled = [&](bool enabled) { calls.append(QStringLiteral("tooltips %1").arg(enabled)); };
    services.setReferenceFrequency = [&](double hertz) { calls.append(QStringLiteral("tuning %1").arg(hertz)); };
    // Both values are stored before creation, so the first calls show that stored values are
    // handed over and not the fallbacks.
    store().setBool(QStringLiteral("pref.showTooltips"), false);
    store().setReal(QStringLiteral("pref.referenceTuningHz"), 415.0);

    TesselPreferences &p = create(std::move(services));
    // The order is part of the check: texture, tooltips, tuning, each exactly once.
    EXPECT_EQ(calls, (QStringList{"texture 1 0.06", "tooltips 0", "tuning 415"}));
    calls.clear();
    p.setShowTooltips(true);
    p.setReferenceTuningHz(442);
    // Neither this preference nor the next has a service behind it, so they add no calls and do
    // not repeat the earlier ones.
    p.setShowGuides(false);
    p.setUseCustomSelectionColour(true);
    EXPECT_EQ(calls, (QStringList{"tooltips 1", "tuning 442"}));
}

TEST_F(Writing, WritesGoToTheStandardStoreOfTheMoment)
{
    TesselPreferences &p = create();
    TesselTest::TemporaryFolder elsewhere;
    // The store is exchanged while p already exists. The writes below can reach the new one only
    // if the standard store is looked up at each write and not remembered from creation.
    auto redirected = TesselUserDefaults::redirectStandardToSuite(elsewhere.filePath(QStringLiteral("other.plist")));
    p.setDefaultOSCPort(57120);
    p.setCsoundPreferredVersion(7);
    // The static function has no object to take a store from, and it follows the redirection as
    // well.
    TesselPreferences::rememberRouting({3, 4});
    EXPECT_EQ(redirected->value(QStringLiteral("pref.defaultOSCPort")), TCValue(57120));
    EXPECT_EQ(redirected->value(QStringLiteral("pref.csoundVersion")), TCValue(7));
    EXPECT_TRUE(redirected->contains(QStringLiteral("pref.outputRoutingByChannels")));
    EXPECT_FALSE(m_store->contains(QStringLiteral("pref.defaultOSCPort")));
    EXPECT_FALSE(m_store->contains(QStringLiteral("pref.outputRoutingByChannels")));
    // The preferences are destroyed while the redirected store is still the standard one. After
    // that the standard is reset, before the local store and its folder go out of scope.
    m_preferences.reset();
    TesselUserDefaults::setStandard(nullptr);
}

TEST_F(Writing, ComputedValues)
{
    TesselPreferences &p = create();
    p.setInactiveLayerDimPercent(20);
    // The opacity is 1 minus the percentage over 100: 20 gives 0.8, and 150 gives -0.5.
    EXPECT_DOUBLE_EQ(p.inactiveLayerOpacity(), 0.8);
    p.setInactiveLayerDimPercent(150);
    EXPECT_DOUBLE_EQ(p.inactiveLayerOpacity(), -0.5) << "not clamped";
    p.setDimInactiveLayers(false);
    // With dimming switched off the percentage is ignored, even though 150 is still set.
    EXPECT_EQ(p.inactiveLayerOpacity(), 1.0);

    const TesselColour custom{0.2, 0.4, 0.6, 0.8};
    p.setCustomSelectionColour(custom);
    // Setting a custom colour is not enough. It is kept but unused until its switch is turned on.
    EXPECT_EQ(p.selectionColour(), TesselPreferences::tesselDefaultSelectionColour());
    p.setUseCustomSelectionColour(true);
    EXPECT_EQ(p.selectionColour(), custom);
}

} // namespace
