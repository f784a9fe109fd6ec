/*
 * Holds an envelope's samples as packed 32-bit floats in a byte block beside the keyed values, and
 * reduces them to coarser windows. Reading an XML form moves samples from older or list-shaped
 * keys into the block, and writing one leaves those keys out. Since the block lies outside the
 * dictionary, copying has to carry it over explicitly. Resampling keeps the maximum of each group
 * of samples and then updates the keys that describe the window, so samples and keys have to
 * change together.
 */
#include "Envelope.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCBase64.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

TESSEL_REGISTER_OBJECT_KIND(Envelope, "TesselObject")

std::optional<QByteArray> TODecodeStrictBase64(QByteArrayView text)
{
    // Line breaks or absent padding are not tolerated: a length that is no multiple of 4 is
    // refused at once. Empty text is valid and gives an empty array, which differs from the
    // nullopt of a failure.
    const qsizetype size = text.size();
    if (size % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    // At most two trailing "=" count as padding. Any other one reaches the digit lookup like an
    // ordinary character.
    if (size > 0 && text[size - 1] == '=')
        padding = size > 1 && text[size - 2] == '=' ? 2 : 1;
    QByteArray out;
    out.reserve(size / 4 * 3);
    for (qsizetype i = 0; i < size; i += 4) {
        const bool last = i + 4 == size;
        std::uint32_t group = 0;
        for (qsizetype j = 0; j < 4; ++j) {
            const char c = text[i + j];
            const bool paddingSlot = last && j >= 4 - padding;
            if (paddingSlot) {
                if (c != '=')
                    return std::nullopt;
                // Zero bits fill the padded place, so the digits before it keep their position in
                // the 24-bit group.
                group <<= 6;
                continue;
            }
            const int digit = TCBase64DigitValue(static_cast<unsigned char>(c));
            if (digit < 0)
                return std::nullopt;
            group = (group << 6) | static_cast<std::uint32_t>(digit);
        }
        // Padding shortens the last group alone: "TQ==" has digits 19 and 16, whose top eight bits
        // are 77, and yields the single byte "M".
        out.append(static_cast<char>((group >> 16) & 0xff));
        if (!last || padding < 2)
            out.append(static_cast<char>((group >> 8) & 0xff));
        if (!last || padding < 1)
            out.append(static_cast<char>(group & 0xff));
    }
    return out;
}

void Envelope::init()
{
    TesselObject::init();
    // Put straight into the dictionary rather than through setValueForKey, after the base class
    // has set up its own data.
    dictionary().insert(TCKey("nonStandardReadIn"), TCValue(true));
}

void Envelope::copyOwnDataFrom(const TesselObject &source)
{
    TesselObject::copyOwnDataFrom(source);
    // The samples are not a keyed value, so the base copy does not bring them. A source of another
    // kind leaves the present samples alone.
    if (const auto *envelope = dynamic_cast<const Envelope *>(&source))
        m_sampleData = envelope->m_sampleData;
}

void Envelope::addToXMLDictionary(TCDictionary &form) const
{
    // The base runs first, so that whatever it adds under these keys is removed again.
    TesselObject::addToXMLDictionary(form);
    form.remove(u"envelope");
    form.remove(u"source");
    form.remove(u"sampleDataBase64");
}

void Envelope::readOwnDataFromXMLDictionary(const TCDictionary &form)
{
    TesselObject::readOwnDataFromXMLDictionary(form);
    if (const TCValue *legacy = dictionary().find(u"sampleDataBase64"); legacy && legacy->isText()) {
        const std::optional<QByteArray> bytes = TODecodeStrictBase64(legacy->text().toLatin1());
        // Text that fails to decode, or decodes to nothing, leaves the samples as they were; the
        // key is removed in either case. `legacy` points into the dictionary, so it must not be
        // used after that removal.
        if (bytes && !bytes->isEmpty())
            m_sampleData = TCByteBlock::fromByteArray(*bytes);
        removeObjectForKey(TCKey("sampleDataBase64"));
    }
    // Kinds derived from Envelope that report another type keep their "envelope" list as a keyed
    // value.
    if (getType() != u"Envelope")
        return;
    // Frames held as a list are never written to the form: they become the samples, which the
    // object data cache keeps, read the way every frame reader reads them.
    const TCValue *frames = dictionary().find(u"envelope");
    if (!frames || !frames->isArray())
        return;
    // Samples already present, such as those just decoded above, win over the list, which is then
    // dropped unread.
    if (m_sampleData.isEmpty() && !frames->array().isEmpty()) {
        // Straight into the samples: a list of reals in between would cost as much as the read.
        const TCArray &list = frames->array();
        // The buffer may start uninitialized because each list element fills exactly four bytes of
        // it.
        QByteArray bytes(list.size() * 4, Qt::Uninitialized);
        char *out = bytes.data();
        for (const TCValue &frame : list) {
            const float sample = static_cast<float>(TOReadReal(frame));
            std::memcpy(out, &sample, sizeof sample);
            out += sizeof sample;
        }
        m_sampleData = TCByteBlock::fromByteArray(std::move(bytes));
    }
    // Comes last because `frames` and `list` refer to the value being removed.
    removeObjectForKey(TCKey("envelope"));
}

float Envelope::sampleAtIndex(std::uint64_t index) const
{
    // Reading past the end answers 0, so callers may probe an index without checking the count.
    if (index >= sampleCount())
        return 0;
    float value;
    // Copied bytewise, as a byte buffer promises no alignment for a float.
    std::memcpy(&value, m_sampleData.data() + index * 4, sizeof value);
    return value;
}

void Envelope::setSamplesFromArray(const TCArray &values)
{
    QByteArray bytes(values.size() * 4, Qt::Uninitialized);
    char *out = bytes.data();
    for (const TCValue &value : values) {
        // Narrowing to float loses precision, so samplesAsArray may not return exactly the numbers
        // given here.
        const float sample = static_cast<float>(value.realValue());
        std::memcpy(out, &sample, sizeof sample);
        out += sizeof sample;
    }
    m_sampleData = TCByteBlock::fromByteArray(std::move(bytes));
}

TCArray Envelope::samplesAsArray() const
{
    TCArray values;
    const std::uint64_t count = sampleCount();
    values.reserve(static_cast<qsizetype>(count));
    for (std::uint64_t i = 0; i < count; ++i)
        values.append(TCValue(sampleAtIndex(i)));
    return values;
}

TCValue Envelope::inheritedValueForKey(QAnyStringView key) const
{
    // Looks one level up. A parent that is an envelope decides alone: if it has no value, this
    // object's own is not consulted.
    const TesselObjectPtr parent = superObject();
    if (parent && dynamic_cast<const Envelope *>(parent.get()))
        return parent->valueForKey(key);
    return valueForKey(key);
}

void Envelope::setEnvelope(const TCArray &frames)
{
    // Sets the keyed list and does not touch the packed samples, unlike setSamplesFromArray.
    setValueForKey(TCValue(frames), TCKey("envelope"));
}

double Envelope::windowDuration() const
{
    const double rate = sampleRate().realValue();
    // Avoids a division by zero; otherwise 441 samples at a rate of 44100 give 0.01 seconds.
    if (rate == 0)
        return 0;
    return samplesPerWindow().realValue() / rate;
}

std::int32_t Envelope::samplesPerWindowCount() const
{
    // A 32-bit reading, as the platform's int conversion gives it (wrapping, not saturating).
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(samplesPerWindow().integerValue()));
}

std::uint64_t Envelope::resampleStepForWindowDuration(double seconds) const
{
    const double rate = sampleRate().realValue();
    const std::int32_t window = samplesPerWindowCount();
    // 0 tells the callers that no step can be worked out; the negated test also catches a NaN
    // rate.
    if (!(rate > 0) || window < 1)
        return 0;
    // Rounds to the nearest whole number of windows, with halves going down. For windows of 0.01
    // seconds, 0.025 is 2.5 windows and gives 2, while 0.026 gives 3. The 1e-9 keeps rounding
    // noise just above a half from tipping it upwards.
    const double step = std::ceil(rate * seconds / window - 0.5 - 1e-9);
    // NaN and requests shorter than a window end here, so windows are never made finer.
    if (!(step > 1))
        return 1;
    // From 2 to the 64th upwards the cast below would be undefined, so the step saturates.
    if (step >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(step);
}

double Envelope::windowDurationAfterResamplingTo(double seconds) const
{
    return static_cast<double>(resampleStepForWindowDuration(seconds)) * windowDuration();
}

void Envelope::resampleForWindowDuration(double seconds)
{
    const std::uint64_t count = sampleCount();
    if (count == 0)
        return;
    const std::uint64_t step = resampleStepForWindowDuration(seconds);
    if (step == 0)
        return;
    // Both are read before the keys are rewritten below, as the new window is computed from the
    // old one.
    const double window = samplesPerWindow().realValue();
    const double rate = sampleRate().realValue();

    // Rounds up without adding to `count`, which could overflow: 10 samples with a step of 4 make
    // 3 outputs, the last from 2 samples.
    const std::uint64_t outputs = count / step + (count % step ? 1 : 0);
    QByteArray bytes(static_cast<qsizetype>(outputs * 4), Qt::Uninitialized);
    char *out = bytes.data();
    for (std::uint64_t k = 0; k < outputs; ++k) {
        // A group made up of NaN alone keeps this starting value as its output.
        float best = -FLT_MAX;
        // Compares what remains instead of computing k * step + step first, which could wrap for a
        // very large step.
        const std::uint64_t end = count - k * step > step ? k * step + step : count;
        for (std::uint64_t i = k * step; i < end; ++i) {
            const float sample = sampleAtIndex(i);
            // A NaN compares false, so it never replaces the running maximum.
            if (sample > best)
                best = sample;
        }
        std::memcpy(out + k * 4, &best, sizeof best);
    }
    // Replaced after the loop, since sampleAtIndex reads the old block until then.
    m_sampleData = TCByteBlock::fromByteArray(std::move(bytes));
    // Each output now spans `step` old windows: 512 with a step of 3 becomes 1536. A step of 1
    // keeps the size but still marks the envelope as resampled.
    const double newWindow = window * static_cast<double>(step);
    setValueForKey(TCValue(newWindow), TCKey("samplesPerWindow"));
    setValueForKey(TCValue(newWindow / rate), TCKey("windowDuration"));
    setValueForKey(TCValue(true), TCKey("resampled"));
}

std::shared_ptr<Envelope> Envelope::resampleCopyForWindowDuration(double seconds) const
{
    // The work is done on the copy, so this envelope keeps its samples and keys. The answer is
    // null if the copy is not an Envelope.
    auto resampled = std::dynamic_pointer_cast<Envelope>(copy());
    if (resampled)
        resampled->resampleForWindowDuration(seconds);
    return resampled;
}
