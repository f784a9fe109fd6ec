#pragma once

#include <TesselCore/TCByteBlock.h>
#include <TesselPluginAPI/Functions/Function.h>

#include <QtCore/QString>

#include <optional>
#include <vector>

/// An audio file's short-time spectrum as an FFT object: the chosen channels mixed, or every channel
/// kept with their complex mean as the main plane. Refuses, with advice, a spectrum that would not
/// fit in the memory budget.
class Audio2FFT : public Function
{
    TESSEL_FUNCTION(Audio2FFT)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    QString outputType() const override;
    void perform() override;

    /// 2, 4, 8, … 128.
    static std::vector<unsigned> overlapChoices();
    /// The user default "TesselFFTMemoryBudgetBytes" when above 0, else a quarter of physical memory.
    static double memoryBudgetBytes();
    /// Bytes of both planes of every plane set; 0 for a rate, duration or hop that gives no frames.
    static double estimatedBytesForDuration(
        double seconds, double rate, unsigned fftSize, unsigned hopSize, unsigned planes);
    /// Null when the estimate fits the budget, else the refusal with its advice.
    static std::optional<QString> refusalForDuration(
        double seconds, double rate, unsigned fftSize, unsigned hopSize, unsigned planes, double budget);
};

/// A copy of a float32 plane with every value multiplied by `factor`, written in one pass (into a
/// file-backed plane when large); null when the storage cannot be had.
TCByteBlock TOScaledMagnitudes(const TCByteBlock &plane, float factor);
