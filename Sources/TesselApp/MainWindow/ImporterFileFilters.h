#pragma once

#include <QtCore/QStringList>

/// The name filters of the File menu's importer panels, from the same classification as the pool's
/// file drops, so that a panel offers what its importer reads.
namespace ImporterFileFilters {

enum class Importer { audio, video, midi, musicXML, sequence, fft, text, data };

/// "Audio files (*.aiff *.wav …)" and the like; empty for the data importer (every file).
QStringList filters(Importer importer);

} // namespace ImporterFileFilters
