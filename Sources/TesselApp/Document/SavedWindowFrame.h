#pragma once

#include <TesselCore/TCValue.h>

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
    friend bool operator==(const SavedWindowFrame &, const SavedWindowFrame &) = default;
};
