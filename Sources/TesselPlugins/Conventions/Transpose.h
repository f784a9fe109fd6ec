#pragma once

#include <TesselPluginAPI/Functions/Function.h>

#include <cstdint>

/// Multiplies the frequencies of the children and all their descendants by a factor.
class Transpose : public Function
{
    TESSEL_FUNCTION(Transpose)

    std::vector<TesselParameter> parameterSchema() const override;
    QString resultSuffix() const override;
    void perform() override;

    /// Transposes the event and its descendants; frequencies that would not stay positive (no
    /// frequency, a factor of 0 or less) are left alone.
    void transposeBy(const TesselObjectPtr &event, double factor) const;
    /// One cent's ratio raised to 1200 × octaves + 100 × semitones + cents.
    static double factorForOctaves(std::int32_t octaves, std::int32_t semitones, std::int32_t cents);
};
