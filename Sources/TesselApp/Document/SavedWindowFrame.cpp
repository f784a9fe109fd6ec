#include "TesselApp/Document/SavedWindowFrame.h"

#include "TesselApp/Document/SessionValueReading.h"

TCValue SavedWindowFrame::toValue() const
{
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
