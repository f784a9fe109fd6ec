#include "TesselPlayback/StreamResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>

StreamResampler::StreamResampler(int channels, double inputRate, double outputRate)
    : m_channels(channels)
    , m_planes(static_cast<std::size_t>(channels > 0 ? channels : 0))
{
    if (channels <= 0 || !(inputRate > 0) || !(outputRate > 0)) {
        m_valid = false;
        return;
    }
    const long in = std::lround(inputRate);
    const long out = std::lround(outputRate);
    if (in == out)
        return;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    int rc = swr_alloc_set_opts2(&m_swr, &layout, AV_SAMPLE_FMT_FLTP, static_cast<int>(out), &layout,
        AV_SAMPLE_FMT_FLTP, static_cast<int>(in), 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (rc >= 0)
        rc = av_opt_set(m_swr, "resampler", "soxr", 0);
    if (rc >= 0)
        rc = swr_init(m_swr);
    if (rc < 0) {
        swr_free(&m_swr);
        m_valid = false;
    }
}

StreamResampler::~StreamResampler()
{
    swr_free(&m_swr);
}

bool StreamResampler::convert(const float *const *input, int frames, std::vector<std::vector<float>> &out, bool flush)
{
    if (!m_valid)
        return false;
    out.resize(static_cast<std::size_t>(m_channels));
    if (m_swr == nullptr) {
        for (int c = 0; c < m_channels; ++c)
            out[static_cast<std::size_t>(c)].insert(
                out[static_cast<std::size_t>(c)].end(), input[c], input[c] + frames);
        return true;
    }
    const auto run = [&](const float *const *in, int count) {
        const int room = swr_get_out_samples(m_swr, count);
        if (room < 0)
            return false;
        if (room == 0)
            return true;
        std::vector<std::size_t> before(static_cast<std::size_t>(m_channels));
        for (int c = 0; c < m_channels; ++c) {
            std::vector<float> &plane = out[static_cast<std::size_t>(c)];
            before[static_cast<std::size_t>(c)] = plane.size();
            plane.resize(plane.size() + static_cast<std::size_t>(room));
            m_planes[static_cast<std::size_t>(c)] = plane.data() + before[static_cast<std::size_t>(c)];
        }
        const int made = swr_convert(m_swr, reinterpret_cast<uint8_t **>(m_planes.data()), room,
            reinterpret_cast<const uint8_t **>(const_cast<const float **>(in)), count);
        if (made < 0)
            return false;
        for (int c = 0; c < m_channels; ++c)
            out[static_cast<std::size_t>(c)].resize(
                before[static_cast<std::size_t>(c)] + static_cast<std::size_t>(made));
        return true;
    };
    if (frames > 0 && !run(input, frames))
        return false;
    if (flush) {
        for (;;) {
            const std::size_t was = out[0].size();
            if (!run(nullptr, 0))
                return false;
            if (out[0].size() == was)
                break;
        }
    }
    return true;
}
