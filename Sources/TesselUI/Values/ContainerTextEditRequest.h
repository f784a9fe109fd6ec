#pragma once

#include <QtCore/QString>

#include <chrono>

/// The application asks a container canvas to open the text editor of an event. A repeated request
/// for the same event with a new time is a change.
struct ContainerTextEditRequest
{
    using Clock = std::chrono::steady_clock;

    QString id;
    Clock::time_point madeAt;

    /// Less than a second old (a time in the future counts as fresh).
    bool isFresh(Clock::time_point now = Clock::now()) const { return now - madeAt < std::chrono::seconds(1); }

    friend bool operator==(const ContainerTextEditRequest &, const ContainerTextEditRequest &) = default;
};
