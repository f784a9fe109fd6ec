#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Keeps, at every moment, only the loudest sounding event; events that lose part of their time
/// survive as fragments of at least "minFragment" seconds.
class MainVoice : public Function
{
    TESSEL_FUNCTION(MainVoice)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
