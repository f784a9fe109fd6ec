/*
 * Converts between stored parameter values and the text a card shows, one pair for numbers and one
 * for the compare key. Both functions of the key pair test the same constant, so a key shown and
 * read back unchanged is stored as it was.
 */
#include "TesselApp/Functions/GraphNodeRowText.h"

#include "TesselApp/Functions/SheetNumberField.h"

#include <TesselPlugins/Reductions/JoinSimilar.h>

#include <limits>

QString GraphNodeRowText::numberText(double value, const QLocale &locale)
{
    // max_digits10 is 17 for a double, so 15 significant digits are shown: 0.30000000000000004
    // appears as 0.3.
    return locale.toString(value, 'g', std::numeric_limits<double>::max_digits10 - 2);
}

std::optional<double> GraphNodeRowText::parseNumber(const QString &text, const QLocale &locale)
{
    return SheetNumberField::read(text, false, locale).value;
}

QString GraphNodeRowText::integerText(qint64 value, const QLocale &locale)
{
    return locale.toString(value);
}

QString GraphNodeRowText::shownCompareKey(const QString &stored)
{
    return stored == TesselJoinSimilarGapParameter ? QStringLiteral("Gap") : stored;
}

QString GraphNodeRowText::storedCompareKey(const QString &shown)
{
    return shown == u"Gap" ? TesselJoinSimilarGapParameter : shown;
}
