#pragma once

#include "TesselApp/Spectral/FFTEditSession.h"
#include "TesselApp/Spectral/FFTEditorSelection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

/// Renders the signal of an edit session by the inverse STFT of only the frames a sample range
/// needs, optionally silencing every bin outside a solo selection. Any thread; it reads the session
/// through its locked slices and never changes its planes.
struct FFTPreviewRenderer
{
    std::shared_ptr<FFTEditSession> session;
    std::optional<FFTEditorSelection> solo;

    /// The analysed source's length where the object names it, else frameCount × max(hopSize, 1).
    std::int64_t totalSamples() const;
    /// Samples [from, to) of one channel; zeros wherever nothing can be rendered.
    std::vector<float> render(std::int64_t from, std::int64_t to, std::int64_t channel) const;
};
