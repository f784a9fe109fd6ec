#pragma once

#include <QtCore/QString>
#include <QtGui/QFont>

/// Places the dashes of the dB scales level with the middle of a minus sign in the labels' font,
/// measured from the text baseline rather than from the line box.
class ScaleTickAlignment
{
public:
    /// The scale labels' font: the application font at `fontSize` pixels (its digits are tabular).
    static QFont scaleFont(double fontSize, QFont::Weight weight = QFont::Normal);

    /// Height above the baseline of the centre of the sample's first glyph; half the cap height when
    /// the sample is empty, the font lacks its first character or that glyph has no ink.
    static double glyphCenterAboveBaseline(double fontSize, const QString &sample);

    /// The minus sign's centre at 8 px, measured once for the process.
    static double tickCenterAboveBaseline();

    /// The dash centre's height above the labels' baseline: the cached value at 8 px, measured
    /// afresh at any other size.
    static double dashCenterAboveBaseline(double fontSize);

    /// The top of a dash `dashHeight` tall beside a label whose baseline lies at `baselineY`.
    static double dashTop(double baselineY, double dashHeight, double fontSize)
    {
        return baselineY - dashCenterAboveBaseline(fontSize) - dashHeight / 2;
    }
    /// The baseline that puts the centre of the row's dash at `dashCenterY`.
    static double baselineForDashCenter(double dashCenterY, double fontSize)
    {
        return dashCenterY + dashCenterAboveBaseline(fontSize);
    }
};
