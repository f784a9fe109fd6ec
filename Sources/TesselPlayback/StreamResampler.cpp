/*
 * Converts planar float audio between two sample rates through one libswresample context, or
 * copies it when both rates round to the same whole number. The constructor settles whether the
 * object is invalid, passes through (no context) or converts. `convert` grows the output vectors
 * by `outputBound`, lets `convertInto` write into the new room and trims them to what was made.
 * The context carries samples from call to call, so the pieces of a segment must come in order,
 * with the flush last.
 */
#include "TesselPlayback/StreamResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

StreamResampler::StreamResampler(int channels, double inputRate, double outputRate)
    : m_channels(channels)
    , m_planes(static_cast<std::size_t>(channels > 0 ? channels : 0))
{
    // Written as `!(rate > 0)` so that NaN is rejected too; `rate <= 0` would let it through.
    if (channels <= 0 || !(inputRate > 0) || !(outputRate > 0)) {
        m_valid = false;
        return;
    }
    // Rates are compared as whole hertz: 44100.4 to 44100 counts as equal and passes through.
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

int StreamResampler::outputBound(int frames) const
{
    if (!m_valid)
        return -1;
    if (m_swr == nullptr)
        return frames;
    return swr_get_out_samples(m_swr, frames);
}

int StreamResampler::convertInto(const float *const *input, int frames, float *const *output, int room)
{
    if (!m_valid)
        return -1;
    if (m_swr == nullptr) {
        // Pass-through holds nothing back, so a drain (null input) yields 0 frames.
        const int count = input ? std::min(frames, room) : 0;
        for (int c = 0; c < m_channels && count > 0; ++c)
            std::copy_n(input[c], count, output[c]);
        return count;
    }
    if (room <= 0)
        return 0;
    return swr_convert(m_swr, reinterpret_cast<uint8_t **>(const_cast<float **>(output)), room,
        reinterpret_cast<const uint8_t **>(const_cast<const float **>(input)), input ? frames : 0);
}

bool StreamResampler::convert(const float *const *input, int frames, std::vector<std::vector<float>> &out, bool flush)
{
    if (!m_valid)
        return false;
    out.resize(static_cast<std::size_t>(m_channels));
    const auto run = [&](const float *const *in, int count) {
        const int room = outputBound(count);
        if (room < 0)
            return false;
        if (room == 0)
            return true;
        const std::size_t before = out[0].size();
        // Pointers are taken after each resize, which may move the plane's storage.
        for (int c = 0; c < m_channels; ++c) {
            std::vector<float> &plane = out[static_cast<std::size_t>(c)];
            plane.resize(before + static_cast<std::size_t>(room));
            m_planes[static_cast<std::size_t>(c)] = plane.data() + before;
        }
        const int made = convertInto(in, count, m_planes.data(), room);
        // With 100 frames before, room for 50 and 40 made, each plane ends at 140; a failure puts
        // it back to 100.
        for (std::vector<float> &plane : out)
            plane.resize(before + static_cast<std::size_t>(std::max(made, 0)));
        return made >= 0;
    };
    if (frames > 0 && !run(input, frames))
        return false;
    if (flush && m_swr != nullptr) {
        // One drain need not empty the converter, so it repeats until a round adds nothing.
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
