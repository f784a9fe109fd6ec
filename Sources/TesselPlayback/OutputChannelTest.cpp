/*
 * Steps a noise burst through a list of bus channels, one fixed-length step per channel. `start`
 * builds a new source and attaches it to the host, whose render calls then advance the sequence by
 * frame position alone. The level is shared through one atomic amplitude, so `setLevelDB` also
 * changes a test that is already sounding. After the last step the source adds nothing more, but
 * it stays attached until `stop`.
 */
#include "TesselPlayback/OutputChannelTest.h"

#include "TesselPlayback/TesselAudioHost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/// The burst sequence on the audio thread. Positions count from the first engine frame it renders.
class OutputChannelTest::Source : public RenderSource
{
public:
    Source(std::vector<int> channels, double rate, std::shared_ptr<std::atomic<float>> amplitude)
        : m_channels(std::move(channels))
        , m_step(static_cast<qint64>(std::floor(rate * stepDuration)))
        , m_burst(static_cast<qint64>(std::floor(rate * burstDuration)))
        , m_ramp(std::max<qint64>(1, static_cast<qint64>(std::floor(rate * 0.01))))
        , m_total(m_step * static_cast<qint64>(m_channels.size()))
        , m_amplitude(std::move(amplitude))
    { }

    void render(qint64 firstFrame, int frames, float *const *bus, int busChannels) override
    {
        // The first frame rendered becomes position 0, so the sequence starts at its beginning
        // whatever the engine's frame count is by then.
        if (m_origin < 0)
            m_origin = firstFrame;
        const float a = m_amplitude->load(std::memory_order_relaxed);
        const qint64 position = firstFrame - m_origin;
        for (int i = 0; i < frames; ++i) {
            const qint64 g = position + i;
            if (g >= m_total || m_step <= 0)
                break;
            // At 48000 Hz a step is 33600 frames and a burst 24000, so position 40000 is frame
            // 6400 of the second channel's burst.
            const qint64 m = g % m_step;
            if (m >= m_burst)
                continue;
            const int channel = m_channels[static_cast<std::size_t>(g / m_step)];
            if (channel < 0 || channel >= busChannels)
                continue;
            // A xorshift generator: a non-zero state never becomes zero, so the noise cannot get
            // stuck.
            m_noise ^= m_noise << 13;
            m_noise ^= m_noise >> 17;
            m_noise ^= m_noise << 5;
            const double u = static_cast<double>(m_noise) / 4294967296.0;
            // The distance to the nearer end of the burst drives both fades, so the first and last
            // frames have gain 0 and there is no click.
            const qint64 d = std::min(m_burst - 1 - m, m);
            const double gain = d < m_ramp ? static_cast<double>(d) / static_cast<double>(m_ramp) : 1.0;
            bus[channel][i] += static_cast<float>(a * (2 * u - 1) * gain);
        }
    }

private:
    const std::vector<int> m_channels;
    const qint64 m_step;
    const qint64 m_burst;
    const qint64 m_ramp;
    const qint64 m_total;
    const std::shared_ptr<std::atomic<float>> m_amplitude;
    qint64 m_origin = -1;
    std::uint32_t m_noise = 0x9e3779b9u;
};

OutputChannelTest::OutputChannelTest(TesselAudioHost &host)
    : m_host(host)
    , m_amplitude(std::make_shared<std::atomic<float>>(amplitude(defaultLevelDB)))
{ }

OutputChannelTest::~OutputChannelTest()
{
    stop();
}

float OutputChannelTest::clampedLevel(float levelDB)
{
    // Clamping would let NaN through, because every comparison with it is false.
    if (std::isnan(levelDB))
        return defaultLevelDB;
    return std::clamp(levelDB, minimumLevelDB, maximumLevelDB);
}

double OutputChannelTest::duration(qint64 channelCount)
{
    return static_cast<double>(std::max<qint64>(0, channelCount)) * stepDuration;
}

float OutputChannelTest::amplitude(float levelDB)
{
    // Uniform noise between −A and A has an RMS of A/√3, hence the factor √3; −30 dB gives about
    // 0.055.
    return static_cast<float>(std::pow(10.0, static_cast<double>(levelDB) / 20) * 1.7320508);
}

void OutputChannelTest::setLevelDB(float levelDB)
{
    m_levelDB = clampedLevel(levelDB);
    m_amplitude->store(amplitude(m_levelDB), std::memory_order_relaxed);
}

bool OutputChannelTest::start(const std::vector<int> &channels, float levelDB)
{
    stop();
    setLevelDB(levelDB);
    const double rate = m_host.sampleRate();
    if (!(rate > 0) || !m_host.isRunning())
        return false;
    m_source = std::make_shared<Source>(channels, rate, m_amplitude);
    m_host.attach(m_source);
    return true;
}

void OutputChannelTest::stop()
{
    if (!m_source)
        return;
    m_host.detach(m_source.get());
    m_source.reset();
}
