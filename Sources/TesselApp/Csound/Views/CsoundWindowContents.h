#pragma once

/// Fills the application's hooks with the Csound windows: the contents of "csoundPatchEditor",
/// "csoundPFieldMatrix" and "csoundInstrumentMatrix", the export panel, and the key window's
/// undo answer. Other windows keep their contents.
namespace CsoundWindowContents {

void install();
/// Removes the undo answer (the end of the run).
void uninstall();

} // namespace CsoundWindowContents
