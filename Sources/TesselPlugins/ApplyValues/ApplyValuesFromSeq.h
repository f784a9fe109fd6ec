#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Sets one parameter on each event of the target from the values a second sequence has at the
/// event's start: the highest, or the lowest in mode "min".
class ApplyValuesFromSeq : public Function
{
    TESSEL_FUNCTION(ApplyValuesFromSeq)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};

/// Whether `ancestor` is the object's parent, its parent's parent, and so on.
bool TOIsWithin(const TesselObject &object, const TesselObject &ancestor);
