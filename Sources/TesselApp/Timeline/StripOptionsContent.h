#pragma once

#include "TesselApp/Strips/Strip.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class DocumentStrips;
class StripValueWindows;

/// What the strip options popover shows: the parameter, the value range, the axis flip of a panning
/// strip and the value limit of a flexible one.
struct StripOptionsContent
{
    using Range = Strip::ValueRange;

    bool flexible = false;
    /// Not flexible: the axis label in place of the parameter controls.
    QString parameterLabel;
    /// Flexible: the current key ("volume" when unset) first when it is not among the choices.
    QStringList parameterOptions;
    QString currentParameter;
    Range shownWindow;
    bool showsFlip = false;
    bool flipOn = true;
    bool showsLimit = false;
    bool limitOn = false;
    bool limitToggleEnabled = true;
    QString limitHelp;
    /// The limit's bounds, else the shown window's.
    Range limitFields;
    bool limitFieldsEnabled = false;

    static StripOptionsContent of(DocumentStrips &strips, const StripValueWindows &windows, const Strip &strip);
    /// Every layer flexible; a strip without layers counts.
    static bool isFlexible(const Strip &strip);
    /// The window after a typed lower bound: min(L, upper)…upper.
    static Range withLower(const Range &shown, double lower);
    /// The window after a typed upper bound: lower…max(U, lower).
    static Range withUpper(const Range &shown, double upper);

    friend bool operator==(const StripOptionsContent &, const StripOptionsContent &) = default;
};
