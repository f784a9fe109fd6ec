#pragma once

/// The maker's web host: the version file of the update check and the tutorial pages.
namespace TesselUpdateServer {
inline constexpr char host[] = "tessel.dravolt.de";
} // namespace TesselUpdateServer
