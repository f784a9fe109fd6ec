#pragma once

#include "Values/HexColour.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <algorithm>
#include <cmath>
#include <optional>

/// The font and colour an annotation card sets its text in, with the geometry rules that turn it
/// into line and box heights. The sizes are the document's own: they do not follow the interface's
/// size adjustment.
struct TesselEventFont
{
    /// Absent: the system font.
    std::optional<QString> name;
    double size = 11;
    /// A weight word, matched without regard to case when drawing; compared exactly here.
    QString weight = QStringLiteral("regular");
    bool italic = false;
    /// Absent: the drawing view's own text colour.
    std::optional<QString> colorHex;

    static constexpr double horizontalPadding = 4;
    static constexpr double verticalPadding = 3;
    /// The smallest height of an annotation row.
    static constexpr double annotationDefaultHeight = 20;

    /// System font, 11 points, regular, upright, no colour.
    static TesselEventFont defaultFont() { return {}; }

    /// The colour of `colorHex`; absent when there is none or it does not parse.
    std::optional<QColor> color() const { return colorHex ? HexColour::fromHex(*colorHex) : std::nullopt; }

    double lineHeight() const { return std::round(size * 1.3); }

    /// A box for `lines` lines (at least one) with the padding above and below.
    double boxHeight(qint64 lines) const { return std::round(size * 1.3) * double(std::max<qint64>(1, lines)) + 6; }

    /// One height for all boxes of a row: the box of the largest size among `fonts` (the fallback's
    /// size when there are none), a size of 1 or less counting as 1.
    static double uniformBoxHeight(const QList<TesselEventFont> &fonts, qint64 lines, const TesselEventFont &fallback)
    {
        double largest = fallback.size;
        if (!fonts.isEmpty()) {
            largest = fonts.front().size;
            for (const TesselEventFont &font : fonts)
                largest = std::max(largest, font.size);
        }
        if (!(largest > 1))
            largest = 1;
        return TesselEventFont{std::nullopt, largest, {}, false, std::nullopt}.boxHeight(lines);
    }

    friend bool operator==(const TesselEventFont &, const TesselEventFont &) = default;
};
