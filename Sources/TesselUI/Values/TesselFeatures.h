#pragma once

#include <string_view>

/// Features switched off when Tessel is built. They are not settings: nothing reads them from the
/// preferences or the environment, and every place that would show or run such a feature asks here.
namespace TesselFeatures {

/// The recipe pots.
inline constexpr bool pots = false;
/// The DMX lighting player kind.
inline constexpr bool dmx = false;
/// User controls for the background texture.
inline constexpr bool backgroundTextureSettings = false;

/// Whether a player kind is offered and played: "dmx" (compared exactly) follows `dmx`, every
/// other kind is offered.
constexpr bool offers(std::u16string_view playerKind)
{
    return playerKind == u"dmx" ? dmx : true;
}

} // namespace TesselFeatures
