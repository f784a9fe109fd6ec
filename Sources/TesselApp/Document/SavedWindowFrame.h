#pragma once

#include <TesselCore/TCValue.h>

#include <QtCore/QList>
#include <QtCore/QRectF>

#include <optional>

/// A document window's frame as saved with the document.
struct SavedWindowFrame
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool fullScreen = false;

    TCValue toValue() const;
    /// All five keys are required.
    static std::optional<SavedWindowFrame> fromValue(const TCValue &value);

    /// Where a window saved at `frame` goes on today's screens (their usable areas): unchanged when
    /// one screen holds it all, else moved and shrunk onto the screen it overlaps most, never below
    /// the minimum size unless that screen is smaller. None for an empty or non-finite frame or one
    /// off every screen. Works in either y direction.
    static std::optional<QRectF> restorableFrame(const QRectF &frame, const QList<QRectF> &screens, QSizeF minSize);
    friend bool operator==(const SavedWindowFrame &, const SavedWindowFrame &) = default;
};
