/*
 * Converts a window frame to and from a keyed dictionary value, and fits a saved frame onto the
 * screens now present. Reading is all or nothing, so a partly filled frame does not get out.
 * Fitting rejects unusable frames, accepts one that lies wholly on a screen, and otherwise picks a
 * screen, settles the size and then the position.
 */
#include "TesselApp/Document/SavedWindowFrame.h"

#include "TesselApp/Document/SessionValueReading.h"

#include <algorithm>
#include <cmath>

TCValue SavedWindowFrame::toValue() const
{
    // These keys must stay in step with those fromValue reads, since a single missing one makes it
    // reject the record.
    return TCValue(TCDictionary{{TCKey("x"), TCValue(x)}, {TCKey("y"), TCValue(y)}, {TCKey("width"), TCValue(width)},
        {TCKey("height"), TCValue(height)}, {TCKey("fullScreen"), TCValue(fullScreen)}});
}

std::optional<SavedWindowFrame> SavedWindowFrame::fromValue(const TCValue &value)
{
    using namespace SessionValueReading;
    if (!value.isDictionary())
        return std::nullopt;
    const TCDictionary &r = value.dictionary();
    SavedWindowFrame frame;
    if (!required(r, u"x", frame.x, readReal) || !required(r, u"y", frame.y, readReal)
        || !required(r, u"width", frame.width, readReal) || !required(r, u"height", frame.height, readReal)
        || !required(r, u"fullScreen", frame.fullScreen, readFlag))
        return std::nullopt;
    return frame;
}

std::optional<QRectF> SavedWindowFrame::restorableFrame(
    const QRectF &frame, const QList<QRectF> &screens, QSizeF minSize)
{
    // A NaN passes every "0 or less" test and would reach the window's integer geometry.
    if (!std::isfinite(frame.x()) || !std::isfinite(frame.y()) || !std::isfinite(frame.width())
        || !std::isfinite(frame.height()))
        return std::nullopt;
    if (frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    // Comes before any resizing, so a frame that fits is returned as saved even when it is smaller
    // than the minimum size.
    for (const QRectF &screen : screens)
        if (screen.contains(frame))
            return frame;
    const QRectF *best = nullptr;
    double bestArea = 0;
    for (const QRectF &screen : screens) {
        const QRectF overlap = frame.intersected(screen);
        if (overlap.width() <= 0 || overlap.height() <= 0)
            continue;
        const double area = overlap.width() * overlap.height();
        // The strict comparison keeps the earlier screen when two overlap the frame equally.
        if (best == nullptr || area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    if (best == nullptr)
        return std::nullopt;
    const QRectF &screen = *best;
    // With a minimum of 400 and a screen 1440 wide, a saved width of 300 becomes 400; on a screen
    // 320 wide it becomes 320.
    const double width = std::max(std::min(frame.width(), screen.width()), std::min(minSize.width(), screen.width()));
    const double height
        = std::max(std::min(frame.height(), screen.height()), std::min(minSize.height(), screen.height()));
    // Needs the final width, which never exceeds the screen's, so the right-hand limit cannot fall
    // left of the screen. On a 1440 by 900 screen at the origin, an 800 by 600 frame at (1200,
    // 100) moves to (640, 100).
    const double x = std::min(screen.x() + screen.width() - width, std::max(frame.x(), screen.x()));
    const double y = std::min(screen.y() + screen.height() - height, std::max(frame.y(), screen.y()));
    return QRectF(x, y, width, height);
}
