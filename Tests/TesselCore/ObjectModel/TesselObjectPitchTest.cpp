#include "ObjectModelTestSupport.h"

#include <TesselCore/ObjectModel/TOPitchMath.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace ObjectModelTest;

namespace {

/// Restores the reference frequency a test changed.
struct ReferenceGuard
{
    double saved = TesselObject::referenceFrequency();
    ~ReferenceGuard() { TesselObject::setReferenceFrequency(saved); }
};

TEST(TesselObjectPitch, ArithmeticAndItsBounds)
{
    EXPECT_EQ(TOPitchMath::CentRatio, 1.0005777895065548);
    EXPECT_EQ(TOPitchMath::SemitoneRatio, 1.0594630943592953);
    EXPECT_EQ(TOPitchMath::WholeToneFraction, 0.12246204830937302);
    EXPECT_EQ(TesselObject::referenceFrequency(), 440.0);
    EXPECT_EQ(TesselObject::fToM(450), 69); // 69.389... truncated
    EXPECT_EQ(TesselObject::fToM(0), 0);
    EXPECT_EQ(TesselObject::fToMD(0), 0.0);
    EXPECT_EQ(TesselObject::fToMD(-5), 0.0);
    EXPECT_EQ(TesselObject::fToC(430), 60);
    EXPECT_EQ(TesselObject::fToC(0), 0);
    EXPECT_EQ(TesselObject::mToF(2000), TesselObject::mToF(1499));
    EXPECT_TRUE(std::isfinite(TesselObject::mToF(2000)));
    EXPECT_EQ(TesselObject::mToF(0), 0.0);
    EXPECT_EQ(TesselObject::mToF(-12), 0.0);
    EXPECT_DOUBLE_EQ(TesselObject::mToF(81), 880.0);
    EXPECT_NEAR(TesselObject::centDifferenceBetweenFrequency(440, 880), 1200.0, 1e-9);
    EXPECT_NEAR(TesselObject::centDifferenceBetweenFrequency(880, 440), 1200.0, 1e-9);
    // Saturating, never undefined: an infinite frequency has a bounded pitch.
    EXPECT_EQ(TesselObject::fToM(INFINITY), INT64_MAX);
    EXPECT_EQ(TesselObject::fToC(INFINITY), 0);

    ReferenceGuard guard;
    TesselObject::setReferenceFrequency(0);
    TesselObject::setReferenceFrequency(-415);
    EXPECT_EQ(TesselObject::referenceFrequency(), 440.0);
    TesselObject::setReferenceFrequency(415);
    EXPECT_EQ(TesselObject::fToM(415), 69);
    EXPECT_DOUBLE_EQ(TesselObject::mToF(69), 415.0);
}

TEST(TesselObjectPitch, FrequencyTable)
{
    struct Case
    {
        double frequency;
        TCValue pitch;
        TCValue cent;
        double pitchF;
    };
    const Case cases[] = {
        {440, TCValue(69), TCValue(0), 69.0},
        {450, TCValue(69), TCValue(38), 69.0 + 12 * std::log2(450.0 / 440)},
        {460, TCValue(70), TCValue(-24.0), 69.0 + 12 * std::log2(460.0 / 440)},
        {466.16, TCValue(70), TCValue(-1.0), 69.0 + 12 * std::log2(466.16 / 440)},
        {430, TCValue(69), TCValue(-40.0), 69.0 + 12 * std::log2(430.0 / 440)},
    };
    for (const Case &c : cases) {
        TesselObjectPtr event = TesselObject::make();
        event->setValueForKey(TCValue(c.frequency), "frequency");
        EXPECT_EQ(event->valueForKey("frequency"), TCValue(c.frequency));
        EXPECT_EQ(event->valueForKey("pitch"), c.pitch) << c.frequency;
        EXPECT_EQ(event->valueForKey("cent"), c.cent) << c.frequency;
        EXPECT_DOUBLE_EQ(realValue(*event, "pitchF"), c.pitchF) << c.frequency;
        // With no pitch range the glissando end follows the frequency.
        EXPECT_DOUBLE_EQ(realValue(*event, "frequencyB"), c.frequency);
    }
    TesselObjectPtr event = TesselObject::make();
    event->setValueForKey(TCValue(460), "frequency");
    EXPECT_NEAR(realValue(*event, "pitchF"), 69.77, 0.005);
}

TEST(TesselObjectPitch, NotificationsOfTheFrequencySetterInOrder)
{
    TesselObjectPtr event = TesselObject::make();
    NotificationRecorder recorder(event.get());
    event->setValueForKey(TCValue(466.16), "frequency");
    // The carry of the cent setter moves the pitch a second time.
    EXPECT_EQ(recorder.changedKeys(), QStringList({"frequency", "pitch", "pitch", "cent", "pitchF", "frequencyB"}));
    const auto revision = event->valueRevision();
    recorder.clear();
    event->setFrequency(TCValue(300), false);
    EXPECT_EQ(recorder.changedKeys(), QStringList({"frequency"}));
    EXPECT_EQ(event->valueRevision(), revision + 1);
    EXPECT_EQ(event->valueForKey("pitch"), TCValue(70));

    // Text is stored as given and read as a number.
    event->setValueForKey(TCValue("440"), "frequency");
    EXPECT_EQ(event->dictionary().value("frequency"), TCValue("440"));
    EXPECT_EQ(event->valueForKey("pitch"), TCValue(69));
    recorder.clear();
    event->setFrequency(TCValue(), true);
    EXPECT_FALSE(event->hasValueForKey("frequency"));
    EXPECT_EQ(recorder.changedKeys(), QStringList({"frequency"}));
}

TEST(TesselObjectPitch, CentAndCarry)
{
    struct Case
    {
        TCValue cent;
        TCValue pitch;
        TCValue storedCent;
        double frequency;
        double pitchF;
    };
    const Case cases[] = {
        {TCValue(49), TCValue(60), TCValue(49), TesselObject::mToF(60) * std::pow(TOPitchMath::CentRatio, 49), 60.49},
        {TCValue(51), TCValue(61), TCValue(-49.0), TesselObject::mToF(61) * std::pow(TOPitchMath::CentRatio, -49),
            60.51},
        {TCValue(-151), TCValue(58), TCValue(49.0), TesselObject::mToF(58) * std::pow(TOPitchMath::CentRatio, 49),
            58.49},
        {TCValue(70), TCValue(61), TCValue(-30.0), TesselObject::mToF(61) * std::pow(TOPitchMath::CentRatio, -30),
            60.7},
        {TCValue(50), TCValue(60), TCValue(50), TesselObject::mToF(60) * std::pow(TOPitchMath::CentRatio, 50), 60.5},
    };
    for (const Case &c : cases) {
        TesselObjectPtr event = TesselObject::make();
        event->setValueForKey(TCValue(60), "pitch");
        event->setValueForKey(c.cent, "cent");
        EXPECT_EQ(event->valueForKey("pitch"), c.pitch) << c.cent.debugDescription().toStdString();
        EXPECT_EQ(event->valueForKey("cent"), c.storedCent);
        EXPECT_NEAR(realValue(*event, "frequency"), c.frequency, 1e-9);
        EXPECT_NEAR(realValue(*event, "pitchF"), c.pitchF, 1e-12);
        EXPECT_NEAR(realValue(*event, "frequencyB"), c.frequency, 1e-9);
    }
    // Not finite, huge and null cents: nothing, a bounded carry, nothing.
    TesselObjectPtr event = TesselObject::make();
    event->setValueForKey(TCValue(60), "pitch");
    event->setCent(TCValue(NAN), true);
    event->setCent(TCValue(INFINITY), true);
    event->setCent(TCValue(), true);
    EXPECT_EQ(event->valueForKey("cent"), TCValue(0));
    event->setCent(TCValue(1e300), false);
    EXPECT_LE(std::fabs(realValue(*event, "cent")), 50.0);
    EXPECT_EQ(event->valueForKey("pitch"), TCValue(static_cast<long long>(INT64_MAX)));
}

TEST(TesselObjectPitch, PitchAndPitchF)
{
    TesselObjectPtr event = TesselObject::make();
    event->setValueForKey(TCValue(440), "frequency");
    event->setValueForKey(TCValue(2), "pitchRange"); // frequencyB now two semitones up
    const TCValue frequencyB = event->valueForKey("frequencyB");

    event->setValueForKey(TCValue(60.7), "pitchF");
    EXPECT_EQ(event->valueForKey("pitch"), TCValue(61));
    EXPECT_EQ(event->valueForKey("cent"), TCValue(-30.0));
    EXPECT_DOUBLE_EQ(realValue(*event, "frequency"), TesselObject::mToF(60.7));
    EXPECT_EQ(event->valueForKey("pitchF"), TCValue(60.7));
    EXPECT_EQ(event->valueForKey("frequencyB"), frequencyB); // pitchF leaves it

    event->setValueForKey(TCValue(62.5), "pitch");
    EXPECT_EQ(event->valueForKey("pitch"), TCValue(62.5)); // kept as given
    EXPECT_EQ(event->valueForKey("cent"), TCValue(0));
    EXPECT_EQ(event->valueForKey("pitchF"), TCValue(62.5));
    EXPECT_DOUBLE_EQ(realValue(*event, "frequency"), TesselObject::mToF(62.5));
    EXPECT_DOUBLE_EQ(
        realValue(*event, "frequencyB"), TesselObject::mToF(62.5) * std::pow(TOPitchMath::SemitoneRatio, 2));

    event->setPitch(TCValue(), true);
    EXPECT_EQ(event->valueForKey("pitch"), TCValue(62.5));
}

TEST(TesselObjectPitch, WorkedGlissandoExample)
{
    TesselObjectPtr event = TesselObject::make();
    event->setValueForKey(TCValue(2), "duration");
    event->setValueForKey(TCValue(440), "frequency");
    event->setValueForKey(TCValue(2), "pitchRange");
    event->removeObjectForKey("frequencyB");
    event->removeObjectForKey("glissDir");
    event->setValueForKey(TCValue(0.0), "pitchSlope");

    NotificationRecorder recorder(event.get());
    event->setValueForKey(TCValue(400), "frequencyB");

    EXPECT_EQ(event->valueForKey("frequency"), TCValue(400));
    EXPECT_EQ(event->valueForKey("frequencyB"), TCValue(440));
    EXPECT_EQ(event->valueForKey("glissDir"), TCValue(-1));
    const double range = std::fabs(TesselObject::fToMD(400) - TesselObject::fToMD(440));
    EXPECT_DOUBLE_EQ(realValue(*event, "pitchRange"), range);
    const double slope = -(TesselObject::fToMD(440) - realValue(*event, "pitchF")) / 2;
    EXPECT_DOUBLE_EQ(realValue(*event, "pitchSlope"), slope);
    EXPECT_LT(slope, 0);
    EXPECT_DOUBLE_EQ(realValue(*event, "pitchF"), TesselObject::fToMD(400));
    // The write; the lower frequency with its coupling; the upper one with its follow-ups; the
    // direction; and last the outer write's range (whose slope write notifies; the final slope
    // check finds nothing to change).
    EXPECT_EQ(recorder.changedKeys(),
        QStringList({"frequencyB", "frequency", "pitch", "cent", "pitchF", "frequencyB", "frequencyB", "glissDir",
            "pitchSlope", "pitchRange", "pitchSlope", "glissDir", "pitchSlope", "pitchRange", "pitchSlope"}));
}

TEST(TesselObjectPitch, GlissandoOperations)
{
    {
        // pitchRange 12 at 220 Hz without glissDir: one octave up, upwards.
        TesselObjectPtr event = TesselObject::make();
        event->setValueForKey(TCValue(220), "frequency");
        event->setValueForKey(TCValue(12), "pitchRange");
        EXPECT_DOUBLE_EQ(realValue(*event, "frequencyB"), 440.0);
        EXPECT_EQ(event->valueForKey("glissDir"), TCValue(1));
    }
    {
        // switchGlissandoDirection twice on a flat event at 440 Hz.
        TesselObjectPtr event = TesselObject::make();
        event->setValueForKey(TCValue(440), "frequency");
        event->makeGlissandoFlat();
        EXPECT_EQ(event->valueForKey("glissDir"), TCValue(0));
        event->switchGlissandoDirection();
        EXPECT_NEAR(realValue(*event, "frequencyB"), 493.8833, 1e-4);
        EXPECT_DOUBLE_EQ(realValue(*event, "frequencyB"), 440 + 440 * TOPitchMath::WholeToneFraction);
        EXPECT_EQ(event->valueForKey("glissDir"), TCValue(1));
        const double b = realValue(*event, "frequencyB");
        event->switchGlissandoDirection();
        EXPECT_DOUBLE_EQ(realValue(*event, "frequencyB"), b);
        EXPECT_EQ(event->valueForKey("glissDir"), TCValue(-1));
    }
    {
        // updatePitchSlope creates nothing; updatePitchRange does.
        TesselObjectPtr event = TesselObject::make();
        event->setValueForKey(TCValue(1), "duration");
        event->setValueForKey(TCValue(440), "frequency");
        event->updatePitchSlope();
        EXPECT_FALSE(event->hasValueForKey("pitchSlope"));
        event->updatePitchRange();
        EXPECT_TRUE(event->hasValueForKey("pitchSlope"));
        // Without a glissando end the slope goes; duration 0 makes it 0.
        event->dictionary().remove("frequencyB");
        event->updatePitchSlope();
        EXPECT_FALSE(event->hasValueForKey("pitchSlope"));
        EXPECT_EQ(event->computedPitchSlope(), 0.0);
    }
    {
        // An edited slope sets the range, the end and the direction.
        TesselObjectPtr event = TesselObject::make();
        event->setValueForKey(TCValue(2), "duration");
        event->setValueForKey(TCValue(440), "frequency");
        event->dictionary().insert("pitchSlope", TCValue(-3.0));
        event->applyEditedPitchSlope();
        EXPECT_DOUBLE_EQ(realValue(*event, "pitchRange"), 6.0);
        EXPECT_DOUBLE_EQ(realValue(*event, "frequencyB"), 440 * std::pow(TOPitchMath::SemitoneRatio, 6));
        EXPECT_EQ(event->valueForKey("glissDir"), TCValue(-1));
    }
    {
        TesselObjectPtr event = TesselObject::make();
        event->createFreqBEntry();
        EXPECT_FALSE(event->hasValueForKey("frequencyB"));
        event->createFreqEntry();
        EXPECT_EQ(event->valueForKey("frequency"), TCValue(781));
        EXPECT_EQ(event->valueForKey("pitch"), TCValue(79)); // 78 and 93 cents, carried
        EXPECT_EQ(event->valueForKey("cent"), TCValue(-7.0));
        event->createFreqBEntry();
        EXPECT_EQ(event->valueForKey("frequencyB"), TCValue(781));
    }
}

} // namespace
