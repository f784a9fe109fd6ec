/*
 * Produces audio by calling the host's `process` from the caller's own loop, with no device
 * setting the pace. `open` has to come before `start`, which succeeds only once a host is stored,
 * and `render` does nothing until both have happened. `close` forgets the host but leaves the
 * captured samples in place.
 */
#include "TesselPlayback/OfflineBackend.h"

#include "TesselPlayback/TesselAudioHost.h"

#include <algorithm>

OfflineBackend::OfflineBackend(double sampleRate, int channels)
    : m_sampleRate(sampleRate)
    , m_channels(std::max(1, channels))
    , m_block(static_cast<std::size_t>(m_channels))
    , m_pointers(static_cast<std::size_t>(m_channels))
    , m_captured(static_cast<std::size_t>(m_channels))
{ }

bool OfflineBackend::open(const StreamRequest &, TesselAudioHost &host, TesselError *)
{
    m_host = &host;
    return true;
}

bool OfflineBackend::start(TesselError *)
{
    m_running = m_host != nullptr;
    return m_running;
}

void OfflineBackend::close()
{
    m_running = false;
    m_host = nullptr;
}

void OfflineBackend::clearCaptured()
{
    for (std::vector<float> &channel : m_captured)
        channel.clear();
}

void OfflineBackend::render(qint64 frames, int blockFrames)
{
    if (!m_running || m_host == nullptr || blockFrames < 1)
        return;
    // Resizing may move a buffer, so its pointer is taken again on each call.
    for (std::size_t c = 0; c < m_block.size(); ++c) {
        m_block[c].resize(static_cast<std::size_t>(blockFrames));
        m_pointers[c] = m_block[c].data();
    }
    for (qint64 done = 0; done < frames;) {
        // The last block is shortened: 600 frames in blocks of 256 run as 256, 256 and 88.
        const int n = static_cast<int>(std::min<qint64>(blockFrames, frames - done));
        m_host->process(n, m_pointers.data(), m_channels);
        if (m_capturing)
            for (std::size_t c = 0; c < m_block.size(); ++c)
                m_captured[c].insert(m_captured[c].end(), m_block[c].begin(), m_block[c].begin() + n);
        done += n;
    }
}
