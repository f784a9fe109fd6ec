#pragma once

#include <TesselPluginAPI/Functions/Function.h>

#include <cstdint>

/// An automation's "volume" curve sampled every 10 ms into an envelope.
class Auto2Env : public Function
{
    TESSEL_FUNCTION(Auto2Env)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    QString outputType() const override;
    void perform() override;

    /// The most samples one conversion makes (about 27.7 hours at 100 per second).
    static constexpr std::uint64_t maximumSamples = 10000000;
};
