/*
 * Defines the strings that name the player kinds, and what a player inherits when it overrides
 * neither optional operation: missingRequirements answers nothing, meaning not implemented, and
 * setStripAudible ignores the change.
 */
#include "TesselPlayer.h"

const QString PlayerKindAudioFile = QStringLiteral("audioFile");
const QString PlayerKindMIDI = QStringLiteral("midi");
const QString PlayerKindOSC = QStringLiteral("osc");
const QString PlayerKindCsound = QStringLiteral("csound");
const QString PlayerKindDMX = QStringLiteral("dmx");
const QString PlayerKindVideo = QStringLiteral("video");
const QString PlayerKindShell = QStringLiteral("shell");

TesselPlayer::~TesselPlayer() = default;

std::optional<QStringList> TesselPlayer::missingRequirements(const PlayableEvent &)
{
    return std::nullopt;
}

void TesselPlayer::setStripAudible(const QString &, bool) { }
