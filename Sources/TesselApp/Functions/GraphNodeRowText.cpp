#include "TesselApp/Functions/GraphNodeRowText.h"

#include <TesselPlugins/Reductions/JoinSimilar.h>

#include <limits>

QString GraphNodeRowText::numberText(double value, const QLocale &locale)
{
    return locale.toString(value, 'g', std::numeric_limits<double>::max_digits10 - 2);
}

std::optional<double> GraphNodeRowText::parseNumber(const QString &text, const QLocale &locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QString GraphNodeRowText::integerText(qint64 value, const QLocale &locale)
{
    return locale.toString(value);
}

std::optional<qint64> GraphNodeRowText::parseInteger(const QString &text, const QLocale &locale)
{
    bool ok = false;
    const qint64 value = locale.toLongLong(text.trimmed(), &ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString GraphNodeRowText::shownCompareKey(const QString &stored)
{
    return stored == TesselJoinSimilarGapParameter ? QStringLiteral("Gap") : stored;
}

QString GraphNodeRowText::storedCompareKey(const QString &shown)
{
    return shown == u"Gap" ? TesselJoinSimilarGapParameter : shown;
}
