#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <optional>

/// How a child-view plug-in draws one card, as the kit receives it: a new descriptor is a white
/// body of shape 1 without pulses, marks or labels.
struct ChildDrawDescriptor
{
    std::int64_t shape = 1;
    bool modulation = false;
    bool pulseRampUp = false;
    bool pulseRampDown = false;
    double fillRed = 1;
    double fillGreen = 1;
    double fillBlue = 1;
    /// 1 and 3 draw a pulse train, 2 and 4 a pulse text.
    std::int64_t pulseStyle = 0;
    std::int64_t pulseCount = 0;
    double pulseFrequencyHz = 0;
    std::optional<QString> pulseLabel;
    std::optional<QString> modulationLabel;
    std::optional<QString> label;

    friend bool operator==(const ChildDrawDescriptor &, const ChildDrawDescriptor &) = default;
};
