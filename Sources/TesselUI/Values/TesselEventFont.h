#pragma once

#include "Values/HexColour.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>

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

    /// The size drawing and the heights use: a size that is not finite counts as 11 and one above
    /// 1,000 as 1,000, so a document's "+infinity" never reaches a row height or a rectangle.
    double countedSize() const { return countedSize(size); }
    static double countedSize(double size)
    {
        if (!std::isfinite(size))
            return 11;
        return std::min(size, 1000.0);
    }

    /// The weight of the weight word, matched in lower case; an unknown word is regular.
    QFont::Weight viewWeight() const
    {
        const QString word = weight.toLower();
        if (word == u"bold" || word == u"heavy" || word == u"black")
            return QFont::Bold;
        if (word == u"semibold")
            return QFont::DemiBold;
        if (word == u"medium")
            return QFont::Medium;
        if (word == u"light" || word == u"thin")
            return QFont::Light;
        return QFont::Normal;
    }

    /// The named family when the font database has exactly that name, else the system font, at the
    /// size rounded to whole pixels, with the weight and the slant.
    QFont font() const
    {
        QFont result = name && !name->isEmpty() && QFontDatabase::families().contains(*name)
            ? QFont(*name)
            : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        result.setPixelSize(std::max(1, static_cast<int>(std::round(countedSize()))));
        result.setWeight(viewWeight());
        result.setItalic(italic);
        return result;
    }

    double lineHeight() const { return std::round(countedSize() * 1.3); }

    /// A box for `lines` lines (at least one) with the padding above and below.
    double boxHeight(qint64 lines) const
    {
        return std::round(countedSize() * 1.3) * double(std::max<qint64>(1, lines)) + 6;
    }

    /// One height for all boxes of a row: the box of the largest counted size among `fonts` (the
    /// fallback's size when there are none), a size of 1 or less counting as 1.
    static double uniformBoxHeight(const QList<TesselEventFont> &fonts, qint64 lines, const TesselEventFont &fallback)
    {
        double largest = fallback.countedSize();
        if (!fonts.isEmpty()) {
            largest = fonts.front().countedSize();
            for (const TesselEventFont &font : fonts)
                largest = std::max(largest, font.countedSize());
        }
        if (!(largest > 1))
            largest = 1;
        return TesselEventFont{std::nullopt, largest, {}, false, std::nullopt}.boxHeight(lines);
    }

    friend bool operator==(const TesselEventFont &, const TesselEventFont &) = default;
};
