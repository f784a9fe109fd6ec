/*
 * Copies a plug-in's drawing description into the kit's type by position, so the order of the
 * values must follow that type's members.
 */
#include "TesselApp/Canvas/ChildDrawDescriptorConversion.h"

#include <TesselPluginAPI/Plugins/TesselChildDrawDescriptor.h>

namespace {
// An empty but non-null label stays present.
std::optional<QString> present(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

ChildDrawDescriptor kitChildDrawDescriptor(const TesselChildDrawDescriptor &d)
{
    return ChildDrawDescriptor{d.shape, d.modulation, d.pulseRampUp, d.pulseRampDown, d.fillRed, d.fillGreen,
        d.fillBlue, d.pulseStyle, d.pulseCount, d.pulseFrequencyHz, present(d.pulseLabel), present(d.modulationLabel),
        present(d.label)};
}
