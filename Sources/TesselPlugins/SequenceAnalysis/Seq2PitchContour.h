#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Samples the highest sounding pitch of a sequence every 10 ms into a PitchContour, holding the
/// last pitch through gaps.
class Seq2PitchContour : public Function
{
    TESSEL_FUNCTION(Seq2PitchContour)

    /// The most values a contour may get: 10,000,000 (about 28 hours).
    static constexpr double maximumValues = 10000000.0;

    QString outputType() const override;
    bool worksOnSelection() const override;
    void perform() override;
};
