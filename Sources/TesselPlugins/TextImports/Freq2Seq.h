#pragma once

#include <TesselPluginAPI/Functions/Function.h>

#include <string_view>
#include <vector>

/// Reads a Praat formant text file (one child per formant) or a SPEAR partial export (a flat
/// sequence of partial frames) into events with frequency and volume.
class Freq2Seq : public Function
{
    TESSEL_FUNCTION(Freq2Seq)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    void perform() override;

    /// Reports "Freq2Seq: <message>" as an error.
    void fail(const QString &message);
    /// Each answers whether a result was made; every fault has been reported when not.
    bool parsePraat(std::string_view text, const QString &fileName);
    bool parseSpear(const std::vector<std::string_view> &lines, const QString &fileName);
};

/// Whether `text` holds `label` followed by a finite number (read into `value`), looking from the
/// start of the text to the label's first occurrence.
bool TOScanField(std::string_view text, std::string_view label, double *value);
