#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

/// One choice of the player-kind menu.
struct PlayerKindOption
{
    QString id;
    QString label;

    friend bool operator==(const PlayerKindOption &, const PlayerKindOption &) = default;
};

/// How many of a strip's events its player can play, of how many counted.
struct StripReadiness
{
    int ready = 0;
    int total = 0;

    friend bool operator==(const StripReadiness &, const StripReadiness &) = default;
};

struct StripPlaybackRowInputs
{
    QList<PlayerKindOption> kinds;
    std::optional<QString> selectedKind;
    std::optional<StripReadiness> readiness;
    bool muted = false;
    bool solo = false;

    friend bool operator==(const StripPlaybackRowInputs &, const StripPlaybackRowInputs &) = default;
};

struct StripPlaybackRowCallbacks
{
    std::function<void()> onToggleMuted;
    std::function<void()> onToggleSolo;
    std::function<void(const std::optional<QString> &)> onSelectKind;
    std::function<void()> onOpenSettings;
};
