// Pitch coupling and glissando: the four coupled pitch setters against the process-wide reference
// frequency, and the operations that keep "frequencyB", "glissDir", "pitchRange" and "pitchSlope"
// consistent.

#include "TOObjectModelInternal.h"
#include "TOPitchMath.h"
#include "TOValueReading.h"
#include "TesselObject.h"

#include <atomic>
#include <cmath>

using namespace TODetail;

namespace {

// A detached tree may be worked on by another thread while the main thread changes the setting.
std::atomic<double> s_referenceFrequency{440.0};

} // namespace

double TesselObject::referenceFrequency()
{
    return s_referenceFrequency.load(std::memory_order_relaxed);
}

void TesselObject::setReferenceFrequency(double frequency)
{
    // Zero, negative, NaN and infinite values leave the previous reference in place. Pitches and
    // frequencies already stored in objects are not recomputed here; later conversions pick up the
    // new value.
    if (frequency > 0 && std::isfinite(frequency))
        s_referenceFrequency.store(frequency, std::memory_order_relaxed);
}

double TesselObject::fToMD(double frequency)
{
    return TOPitchMath::fToMD(frequency, referenceFrequency());
}

std::int64_t TesselObject::fToM(double frequency)
{
    return TOPitchMath::fToM(frequency, referenceFrequency());
}

std::int64_t TesselObject::fToC(double frequency)
{
    return TOPitchMath::fToC(frequency, referenceFrequency());
}

double TesselObject::mToF(double pitch)
{
    return TOPitchMath::mToF(pitch, referenceFrequency());
}

double TesselObject::centDifferenceBetweenFrequency(double a, double b)
{
    // An interval depends only on the ratio of the two frequencies, so the reference is not
    // passed.
    return TOPitchMath::centDifference(a, b);
}

// -------------------------------------------------------------------------------------------------
// Coupled setters. Each stores the caller's value object under its own key, notifies, and only
// then derives the rest of the family with update false.

void TesselObject::setFrequency(const TCValue &value, bool update)
{
    // Holds a strong reference for the whole call, because notified code could drop the last other
    // owner while members are still being used. It is null if no shared_ptr owns the object.
    const TesselObjectPtr keepAlive = weak_from_this().lock();
    // Null removes the stored frequency and leaves the derived values alone; the other three
    // coupled setters ignore null.
    if (value.isNull()) {
        removeObjectForKey(Keys::frequency());
        return;
    }
    storeAndNotify(Keys::frequency(), value, true);
    if (!update)
        return;
    const double f = TOReadReal(value);
    // Passing false stops each nested setter from deriving the family again, which would otherwise
    // call back into this one. updateFrequencyB() comes last because it reads the frequency stored
    // above.
    setPitch(TCValue(static_cast<long long>(fToM(f))), false);
    setCent(TCValue(static_cast<long long>(fToC(f))), false);
    setPitchF(TCValue(fToMD(f)), false);
    updateFrequencyB();
}

void TesselObject::setPitch(const TCValue &value, bool update)
{
    const TesselObjectPtr keepAlive = weak_from_this().lock();
    if (value.isNull())
        return;
    storeAndNotify(Keys::pitch(), value, true);
    if (!update)
        return;
    const double m = TOReadReal(value);
    setFrequency(TCValue(mToF(m)), false);
    // A pitch set directly has no cent offset, so cent returns to 0 and pitchF takes the same
    // value object.
    setCent(TCValue(0), false);
    setPitchF(value, false);
    updateFrequencyB();
}

void TesselObject::setCent(const TCValue &value, bool update)
{
    const TesselObjectPtr keepAlive = weak_from_this().lock();
    if (value.isNull())
        return;
    const double cents = TOReadReal(value);
    // Must precede the limit test: NaN compares false against 50 and would otherwise be stored.
    if (!std::isfinite(cents))
        return;
    // Exactly -50 and 50 are stored as they are; anything beyond is split into semitones and a
    // remainder.
    if (std::fabs(cents) > 50) {
        setCentCarrying(cents, update);
        return;
    }
    storeAndNotify(Keys::cent(), value, true);
    if (!update)
        return;
    // The offset is applied to the pitch already stored. With pitch 60 and cent 25, pitchF becomes
    // 60.25 and the frequency is that of pitch 60 times CentRatio to the power 25.
    const std::int64_t pitch = TOReadInteger(m_values.find(u"pitch"));
    const std::int64_t n = TOReadInteger(value);
    const double p = static_cast<double>(pitch);
    setFrequency(TCValue(mToF(p) * std::pow(TOPitchMath::CentRatio, static_cast<double>(n))), false);
    setPitchF(TCValue(p + 0.01 * static_cast<double>(n)), false);
    updateFrequencyB();
}

void TesselObject::setCentCarrying(double cents, bool update)
{
    // The remainder always lies within -50 ... +50, so the nested call never carries again.
    const TOPitchMath::CentCarry carry = TOPitchMath::carryCents(cents);
    const double pitch = static_cast<double>(TOReadInteger(m_values.find(u"pitch")));
    // The pitch goes first, since setCent() reads it back to derive frequency and pitchF. For
    // pitch 60 and 130 cents this stores pitch 61 and cent 30. With update false, only these two
    // keys are written.
    setPitch(TCValue(static_cast<long long>(TCSaturatingInteger(pitch + carry.semitones))), false);
    setCent(TCValue(carry.remainder), update);
}

void TesselObject::setPitchF(const TCValue &value, bool update)
{
    const TesselObjectPtr keepAlive = weak_from_this().lock();
    if (value.isNull())
        return;
    storeAndNotify(Keys::pitchF(), value, true);
    if (!update)
        return;
    const double d = TOReadReal(value);
    const std::int64_t i = TOReadInteger(value);
    // Pitch must be stored before cent, because a cent value beyond 50 carries into the stored
    // pitch even with update false. For example, 60.75 ends as pitch 61 and cent -25, while 60.25
    // gives 60 and 25. The frequency comes from the unrounded value.
    setPitch(TCValue(static_cast<long long>(i)), false);
    setCent(TCValue(static_cast<long long>(TCSaturatingInteger((d - static_cast<double>(i)) * 100.0))), false);
    setFrequency(TCValue(mToF(d)), false);
}

// -------------------------------------------------------------------------------------------------
// Glissando

void TesselObject::updateGlissando()
{
    const TCValue *storedF = m_values.find(u"frequency");
    if (!storedF)
        return;
    // Copies: the writes below replace the stored values.
    const TCValue f = *storedF;
    const TCValue *storedB = m_values.find(u"frequencyB");
    if (!storedB) {
        // With no end frequency yet, the glissando starts out flat; the direction is not written
        // directly on this path.
        setValueForKey(f, Keys::frequencyB());
        return;
    }
    const TCValue b = *storedB;
    const double fr = TOReadReal(f);
    const double br = TOReadReal(b);
    // Keeps the lower value in frequency and the higher in frequencyB, with the direction carried
    // by glissDir alone. Frequency 440 with frequencyB 330 becomes 330 and 440 with glissDir -1.
    // The direction is written last so that it overrides whatever the follow-ups of the swap left
    // there.
    if (fr > br) {
        setValueForKey(b, Keys::frequency());
        setValueForKey(f, Keys::frequencyB());
        setValueForKey(TCValue(-1), Keys::glissDir());
    } else if (fr < br) {
        setValueForKey(TCValue(1), Keys::glissDir());
    } else {
        setValueForKey(TCValue(0), Keys::glissDir());
    }
}

void TesselObject::updatePitchRange()
{
    const TCValue *f = m_values.find(u"frequency");
    const TCValue *b = m_values.find(u"frequencyB");
    if (!f || !b)
        return;
    // The distance in semitones, without sign: 440 against 880 gives 12. The slope is recomputed
    // afterwards.
    const double range = std::fabs(fToMD(TOReadReal(*f)) - fToMD(TOReadReal(*b)));
    storeAndNotify(Keys::pitchRange(), TCValue(range), true);
    setValueForKey(TCValue(computedPitchSlope()), Keys::pitchSlope());
}

void TesselObject::updateFrequencyB()
{
    const TCValue *f = m_values.find(u"frequency");
    if (!f)
        return;
    const double range = TOReadReal(m_values.find(u"pitchRange"));
    // Keeps the interval when the base frequency moves: 440 with a range of 12 gives 880, and a
    // range of 0 gives the frequency itself.
    storeAndNotify(Keys::frequencyB(), TCValue(TOReadReal(*f) * std::pow(TOPitchMath::SemitoneRatio, range)), true);
}

double TesselObject::computedPitchSlope() const
{
    const TCValue *b = m_values.find(u"frequencyB");
    if (!b)
        return 0;
    const double duration = TOReadReal(m_values.find(u"duration"));
    if (duration == 0)
        return 0;
    // Semitones per unit of duration, measured from pitchF, which therefore has to be current. An
    // end pitch of 72 over a pitchF of 60 with duration 2 gives 6, or -6 when glissDir is
    // negative.
    double slope = (fToMD(TOReadReal(*b)) - TOReadReal(m_values.find(u"pitchF"))) / duration;
    if (TOReadInteger(m_values.find(u"glissDir")) < 0)
        slope = -slope;
    return slope;
}

void TesselObject::updatePitchSlope()
{
    // Every edit of a duration asks: by key object, an event without a slope answers at once.
    const TCValue *stored = m_values.findKey(Keys::pitchSlope());
    if (!stored)
        return;
    // A slope has no meaning without an end frequency, so the key is removed instead of being set
    // to 0.
    if (!m_values.findKey(Keys::frequencyB())) {
        removeObjectForKey(Keys::pitchSlope());
        return;
    }
    const double slope = computedPitchSlope();
    // The tolerance keeps rounding noise from causing a store and a notification.
    if (std::fabs(TOReadReal(*stored) - slope) >= 1e-12)
        storeAndNotify(Keys::pitchSlope(), TCValue(slope), true);
}

void TesselObject::applyEditedPitchSlope()
{
    const TCValue *slopeValue = m_values.find(u"pitchSlope");
    const double duration = TOReadReal(m_values.find(u"duration"));
    // Written as a negation so that a NaN duration is refused along with zero and negative ones.
    if (!m_values.contains(u"frequencyB") || !(duration > 0) || !slopeValue)
        return;
    const double slope = TOReadReal(*slopeValue);
    // Reverses computedPitchSlope(): slope -3 over duration 2 gives a range of 6 and glissDir -1.
    // The range is stored before updateFrequencyB(), which reads it; the sign survives only in
    // glissDir.
    storeAndNotify(Keys::pitchRange(), TCValue(duration * std::fabs(slope)), true);
    updateFrequencyB();
    setValueForKey(TCValue(slope > 0 ? 1 : (slope < 0 ? -1 : 0)), Keys::glissDir());
}

void TesselObject::switchGlissandoDirection()
{
    const TCValue *storedF = m_values.find(u"frequency");
    if (!storedF)
        return;
    const double f = TOReadReal(*storedF);
    const TCValue *storedB = m_values.find(u"frequencyB");
    const double b = storedB ? TOReadReal(*storedB) : f;
    // The writes below move "glissDir" through their follow-ups: the switch is against the old one.
    const std::int64_t previousDirection = TOReadInteger(m_values.find(u"glissDir"));
    // The new end always lies above a positive frequency at the same distance in hertz: 440 with
    // 330 gives 550. When both are equal or no end is stored, a step of WholeToneFraction opens an
    // interval, so there is something to switch.
    const double newB = b != f ? f + std::fabs(b - f) : f + f * TOPitchMath::WholeToneFraction;
    setValueForKey(TCValue(newB), Keys::frequencyB());
    // A flat or unset direction becomes 1, as does a falling one; only a rising one turns to -1.
    setValueForKey(TCValue(previousDirection > 0 ? -1 : 1), Keys::glissDir());
}

void TesselObject::makeGlissandoFlat()
{
    const TCValue *storedF = m_values.find(u"frequency");
    if (!storedF)
        return;
    const TCValue f = *storedF;
    setValueForKey(f, Keys::frequencyB());
    // Follows the frequencyB write, whose follow-ups may move glissDir, so the direction ends at
    // 0.
    setValueForKey(TCValue(0), Keys::glissDir());
}

void TesselObject::createFreqEntry()
{
    setValueForKey(TCValue(781), Keys::frequency());
}

void TesselObject::createFreqBEntry()
{
    const TCValue *storedF = m_values.find(u"frequency");
    if (!storedF)
        return;
    // Copied before the write, as a pointer into the stored values may not survive it. Without a
    // frequency no entry is created.
    const TCValue f = *storedF;
    setValueForKey(f, Keys::frequencyB());
}
