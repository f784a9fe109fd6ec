#pragma once

#include <TesselPluginAPI/Functions/Function.h>

#include <string_view>

/// Writes the values of a text file, one per line, into one parameter of the events in time
/// order, repeating the list when there are more events than lines.
class ApplyValueList : public Function
{
    TESSEL_FUNCTION(ApplyValueList)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};

/// A line as a number when, trimmed of blanks and tabs and with "," read as ".", it reads
/// completely as one; otherwise the line itself, untrimmed.
TCValue TOApplyValueListParsed(std::string_view line);
