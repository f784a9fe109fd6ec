#pragma once

#include <functional>

/// Feedback sounds from the desktop's sound theme, played through libcanberra; a beep where one
/// cannot be played (no sound theme, no output).
namespace EventSounds {

/// Sound-theme names: the private components going away, and coming back.
inline constexpr char hiding[] = "device-removed";
inline constexpr char showing[] = "device-added";

/// Starts the sound `id` and returns at once.
void play(const char *id);
/// Replaces the player, which says whether the sound could be played; empty: libcanberra.
void setPlayer(std::function<bool(const char *id)> player);

} // namespace EventSounds
