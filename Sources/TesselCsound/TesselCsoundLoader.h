#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct TesselCsoundAPI;

/// Finds an installed double-precision Csound 6 or 7 at run time and publishes its function table for
/// the whole process. An opened library is never closed; a failed scan is not remembered.
namespace TesselCsoundLoader {

/// The search order, built afresh on each call (the environment and the preference are read each time).
QStringList candidateLibraryPaths();

/// The loaded table, scanning the candidates when nothing is loaded yet; null when no candidate is
/// usable. `version` gets the loaded version, or that of a library whose scan stopped at a missing
/// function, or 0.
const TesselCsoundAPI *load(int *version = nullptr);

bool isAvailable();
int installedVersion();

/// Whether a file exists at one of that major version's official install paths; loads nothing.
bool isMajorVersionInstalled(int major);

/// The sentence shown wherever Csound is missing: which Csound there is (by `installedVersion`, 0 for
/// none) and how to install one Tessel plays with.
QString notInstalledMessage(int installedVersion);
inline constexpr const char *downloadPage = "https://github.com/csound/csound/releases/tag/6.18.1";

/// Tests only: replaces the candidate list (none: back to the real one).
void setCandidatePathsOverrideForTesting(std::optional<QStringList> paths);

} // namespace TesselCsoundLoader
