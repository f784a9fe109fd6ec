/*
 * Works out how a strip's value axis is scaled, limited, labelled and drawn. The layers' container
 * types, or the flexible key when all layers are flexible, give one effective type name, from
 * which the spec, label, floor and grid ladder follow. Panning strips on a line of outputs take
 * their range from the output setup instead. Results are worked out from the strip at each call,
 * and an unknown strip id leads to a default or to none. setStripValueWindow is the one function
 * here that changes a strip.
 */
#include "TesselApp/Strips/DocumentStrips.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselPlayback/OutputSetup.h"
#include "Values/ContainerGeometry.h"

#include <TesselCore/ObjectModel/TOStructuralKeys.h>

#include <cmath>

using namespace ContainerTypes;

namespace {

/// The strip's flexible key; structural keys of the object model never reach an axis.
QString flexKey(const Strip *strip)
{
    // "volume" also stands in when the strip is unknown or has no key.
    if (strip == nullptr || !strip->flexParameterKey || TOStructuralKeys().contains(*strip->flexParameterKey))
        return QStringLiteral("volume");
    return *strip->flexParameterKey;
}

} // namespace

// Last resort of resolvedContainerTypeSpec: the strip's flexible key on an axis from -100 to 100.
ContainerTypeSpec DocumentStrips::flexibleDefaultSpec(const QString &stripID) const
{
    return ContainerTypeSpec(flexKey(strip(stripID)), {-100, 100}, 1, 10, 0.1, QString());
}

// The first layer with a fixed type decides, wherever it stands among flexible ones. Without one,
// the first candidate whose spec has the strip's flexible key is taken, and "Flex" if none has it.
QString DocumentStrips::effectiveContainerTypeName(const QString &stripID) const
{
    const Strip *s = strip(stripID);
    if (s == nullptr)
        return QStringLiteral("Volume");
    for (const StripLayer &layer : s->layers)
        if (!isFlexibleContainerType(layer.containerType))
            return layer.containerType;
    const QString key = flexKey(s);
    for (const QString &candidate : flexibleAxisCandidates())
        if (containerTypeSpecs().value(candidate).valueKey == key)
            return candidate;
    return QStringLiteral("Flex");
}

// Asks the built-in table first, then the plug-in axes, and falls back to the flexible default, so
// a name known to neither still gets a spec.
ContainerTypeSpec DocumentStrips::resolvedContainerTypeSpec(const QString &stripID) const
{
    const QString type = effectiveContainerTypeName(stripID);
    const auto &table = containerTypeSpecs();
    const auto it = table.constFind(type);
    if (it != table.constEnd())
        return *it;
    if (const std::optional<TesselContainerAxisSpec> axis = pluginAxisSpec(type))
        return ContainerTypeSpec(*axis);
    return flexibleDefaultSpec(stripID);
}

// Gives the family of the first layer that has one. The layer named by excludingLayerID does not
// count, so the answer is what the strip's other layers fix.
std::optional<QString> DocumentStrips::establishedYAxisFamily(
    const QString &stripID, const QString &excludingLayerID) const
{
    const Strip *s = strip(stripID);
    if (s == nullptr)
        return std::nullopt;
    for (const StripLayer &layer : s->layers) {
        if (layer.id == excludingLayerID)
            continue;
        if (std::optional<QString> family = yAxisFamily(layer.containerType))
            return family;
    }
    return std::nullopt;
}

QString DocumentStrips::axisParameterLabel(const QString &stripID) const
{
    const QString type = effectiveContainerTypeName(stripID);
    if (type == u"FFT(log)" || type == u"PitchContour")
        return QStringLiteral("pitch");
    if (type == u"FFT(lin)")
        return QStringLiteral("frequency");
    if (type == u"Envelope")
        return QStringLiteral("volume");
    // Flexible candidates are shown in lower case; other types, plug-in ones included, keep their
    // name as it is.
    if (flexibleAxisCandidates().contains(type))
        return type.toLower();
    return type;
}

// A panning strip is drawn flipped until the flag is explicitly set to false; other strips are
// never flipped, whatever the flag says.
bool DocumentStrips::drawsValueAxisFlipped(const QString &stripID) const
{
    const Strip *s = strip(stripID);
    return s != nullptr && isPanningStrip(*s) && s->flipsValueAxis.value_or(true);
}

// Sets the visible range, or clears it with no value. This is no undo step, but it marks the
// document as edited. A window whose two ends are equal is accepted.
void DocumentStrips::setStripValueWindow(const QString &stripID, const std::optional<Strip::ValueRange> &window)
{
    // A window that is not finite or runs backwards would break every geometry drawn from it.
    if (window && !(std::isfinite(window->first) && std::isfinite(window->second) && window->first <= window->second))
        return;
    Strip *s = mutableStrip(stripID);
    if (s == nullptr || s->valueWindow == window)
        return;
    s->valueWindow = window;
    emit stripsChanged();
    m_document.markEditedOutsideUndo();
}

std::optional<double> DocumentStrips::valueWindowFloor(const QString &stripID) const
{
    const std::optional<QString> family = yAxisFamily(effectiveContainerTypeName(stripID));
    if (family == u"Pitch" || family == u"Frequency")
        return 0.0;
    return std::nullopt;
}

// The outputs of a panning strip as a range from 1 to the channel count. A ring of three or more
// has no ends and so no range, while a ring of two counts as a line. No channels or one gives {1,
// 1}.
std::optional<Strip::ValueRange> DocumentStrips::panningLineRange(const QString &stripID) const
{
    const Strip *s = strip(stripID);
    if (s == nullptr || !isPanningStrip(*s))
        return std::nullopt;
    const OutputSetup &setup = m_document.viewState().outputSetup();
    if (setup.ring && setup.channels >= 3)
        return std::nullopt;
    const double n = setup.channels < 2 ? 1 : static_cast<double>(setup.channels);
    return Strip::ValueRange{1, n};
}

// Fits the strip's own limit into the range of the axis, pulling in each end separately. With a
// base of {1, 4}, a limit of {-2, 3} becomes {1, 3}, and {6, 9}, wholly outside, becomes {4, 4}.
// If one of the two is missing, the other applies unchanged.
std::optional<Strip::ValueRange> DocumentStrips::effectiveClampRange(const QString &stripID) const
{
    std::optional<Strip::ValueRange> base = panningLineRange(stripID);
    if (!base)
        base = resolvedContainerTypeSpec(stripID).validRange;
    const Strip *s = strip(stripID);
    if (s == nullptr || !s->clampRange)
        return base;
    if (!base)
        return s->clampRange;
    double lower = s->clampRange->first;
    if (lower < base->first)
        lower = base->first;
    else if (lower > base->second)
        lower = base->second;
    double upper = s->clampRange->second;
    if (upper > base->second)
        upper = base->second;
    else if (upper < base->first)
        upper = base->first;
    return Strip::ValueRange{lower, upper};
}

Strip::ValueRange DocumentStrips::panningDefaultWindow(const OutputSetup &setup, double stripHeight)
{
    const double n = setup.channels < 1 ? 1 : static_cast<double>(setup.channels);
    // A single output or a ring gets half a channel of room at either end, so a ring of 4 shows
    // {0.5, 4.5}.
    if (n == 1 || (setup.ring && n >= 3))
        return {0.5, n + 0.5};
    // Kept at 1 or more, so that a very low strip neither divides by zero nor turns the padding
    // negative.
    const double d = stripHeight - 12 > 1 ? stripHeight - 12 : 1;
    // Four outputs in a line at height 132 give d = 120 and a pad of 3 * 6 / 120 = 0.15, so the
    // window is {0.85, 4.15}.
    const double pad = (n - 1) * 6 / d;
    return {1 - pad, n + pad};
}

// The axis family decides first; the spec's value key is asked only for the remaining families.
GridLadder DocumentStrips::gridLadder(const QString &stripID) const
{
    const std::optional<QString> family = yAxisFamily(effectiveContainerTypeName(stripID));
    if (family == u"dB" || family == u"Pitch")
        return GridLadder::musical;
    if (family == u"Frequency")
        return GridLadder::decimal;
    // The view overload: a QString argument would pick this member again and read the key as a
    // strip id.
    return gridLadder(QStringView(resolvedContainerTypeSpec(stripID).valueKey));
}

GridLadder DocumentStrips::gridLadder(QStringView valueKey)
{
    if (valueKey == u"volume" || valueKey == u"pitchF" || valueKey == u"pitch" || valueKey == u"start")
        return GridLadder::musical;
    if (valueKey == u"frequency")
        return GridLadder::decimal;
    return GridLadder::quarters;
}

// Picks the function that writes the grid labels. The returned functions capture at most a number,
// so they can outlive the strip and the setup passed in.
std::function<QString(double)> DocumentStrips::gridLabel(const Strip &strip, const OutputSetup &setup)
{
    // On a ring, a grid value is turned into a channel by the period before it is written.
    if (isPanningStrip(strip) && setup.channels > 2 && setup.ring) {
        const double period = static_cast<double>(setup.channels);
        return [period](double v) { return formattedGridValue(ContainerGeometry::channel(v, period)); };
    }
    // A level's row lies at −(level + 1), the direct children's at −1: the axis names the levels
    // from 1, as the nesting is counted.
    if (showsStructureLevels(strip))
        return [](double v) { return formattedGridValue(-v); };
    // The first layer alone decides whether labels carry a sign.
    if (!strip.layers.isEmpty()) {
        const std::optional<QString> family = yAxisFamily(strip.layers.first().containerType);
        if (family == u"dB" || family == u"Cent")
            return [](double v) {
                // The sign is written here and the formatter gets the magnitude: -3 goes in as 3
                // with "-" put in front, and zero becomes "±0".
                if (v > 0)
                    return QStringLiteral("+") + formattedGridValue(v);
                if (v < 0)
                    return QStringLiteral("-") + formattedGridValue(-v);
                return QStringLiteral("\u00B10");
            };
    }
    return [](double v) { return formattedGridValue(v); };
}
