#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

#include <chrono>

/// Values of the container canvas that the application reads or hands over.
namespace ContainerView {

/// The application asks the canvas to open the text editor of an event. A repeated request for the
/// same event with a new time is a change.
struct TextEditRequest
{
    using Clock = std::chrono::steady_clock;

    QString id;
    Clock::time_point madeAt;

    /// Less than a second old (a time in the future counts as fresh).
    bool isFresh(Clock::time_point now = Clock::now()) const { return now - madeAt < std::chrono::seconds(1); }

    friend bool operator==(const TextEditRequest &, const TextEditRequest &) = default;
};

/// The fill of a muted card: standard gray at opacity 0.4.
inline QColor mutedFill()
{
    QColor colour(Qt::gray);
    colour.setAlphaF(0.4f);
    return colour;
}

} // namespace ContainerView
