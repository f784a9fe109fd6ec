#pragma once

#include <memory>
#include <vector>

struct SwrContext;

/// A planar float sample-rate converter (libswresample with soxr) streamed through one whole
/// segment and flushed at its end. Equal rates pass the frames through unchanged.
class StreamResampler
{
public:
    StreamResampler(int channels, double inputRate, double outputRate);
    ~StreamResampler();
    StreamResampler(const StreamResampler &) = delete;
    StreamResampler &operator=(const StreamResampler &) = delete;

    bool isValid() const { return m_valid; }
    bool isPassThrough() const { return m_swr == nullptr; }
    /// Converts `frames` frames of every input plane and appends the output to `out` (one vector per
    /// channel). With `flush`, also what the converter still holds. False when the converter fails.
    bool convert(const float *const *input, int frames, std::vector<std::vector<float>> &out, bool flush);

    /// At most how many frames one `convertInto` of `frames` frames (0: of the flush) gives.
    int outputBound(int frames) const;
    /// Converts `frames` frames of every input plane into `output` (`room` frames each, at least
    /// `outputBound(frames)`); a null `input` drains what the converter holds. The frames made, or
    /// -1 when the converter fails. Pass-through copies.
    int convertInto(const float *const *input, int frames, float *const *output, int room);

private:
    int m_channels;
    SwrContext *m_swr = nullptr;
    bool m_valid = true;
    std::vector<float *> m_planes;
};
