/*
 * Parses the threshold text into marking and level pairs, then compares the volume of the source's
 * direct children with them and writes the chosen marking under "dynExpr". Pairs are tried in the
 * order typed, and a fallback marking covers volumes that pass none of them.
 */
#include "TesselPlugins/ParameterEdits/MapDynamicExpr.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QRegularExpression>

std::vector<TesselParameter> MapDynamicExpr::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(QStringLiteral("thresholds"), QStringLiteral("Thresholds (marking=dB …)"),
            TesselParameterKind::String, "ffff=-5 fff=-10 ff=-15 f=-20 mf=-25 mp=-30 p=-35 pp=-40 ppp=-45 pppp=-50"),
        TesselParameter::parameterWithKey(
            QStringLiteral("fallback"), QStringLiteral("Fallback marking"), TesselParameterKind::String, "ppppp"),
    };
}

void MapDynamicExpr::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source) {
        TesselReportError(*this, QStringLiteral("no source"));
        return;
    }
    struct Pair
    {
        QString marking;
        double level;
    };
    std::vector<Pair> pairs;
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList tokens
        = TesselParamString(*this, QStringLiteral("thresholds")).split(whiteSpace, Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        // The token splits at its first '=': "ff=-15" becomes marking "ff" with level -15.
        const qsizetype equals = token.indexOf(QLatin1Char('='));
        if (equals < 0) {
            TesselReportNotice(*this, QStringLiteral("ignoring malformed token '%1'").arg(token));
            continue;
        }
        pairs.push_back({token.left(equals), TCLenientDouble(QStringView(token).mid(equals + 1))});
    }
    if (pairs.empty()) {
        TesselReportError(*this, QStringLiteral("no valid marking=dB thresholds"));
        return;
    }
    const QString fallback = TesselParamString(*this, QStringLiteral("fallback"));
    const TCKey key("dynExpr");
    for (const TesselObjectPtr &child : TesselObjectList(source->subObjects())) {
        const double v = TOReadReal(child->valueForKey(u"volume"));
        const Pair *match = nullptr;
        // The first level that the volume strictly exceeds wins, so thresholds need to run from
        // loud to soft; an ascending list would let the lowest level catch nearly everything. With
        // the defaults, -12 fails -5 and -10 and passes -15, giving "ff"; exactly -10 gives "ff"
        // too. A NaN volume passes no level.
        for (const Pair &pair : pairs)
            if (v > pair.level) {
                match = &pair;
                break;
            }
        // With no match and an empty fallback, a marking the child already has is left as it is.
        if (match)
            child->setValueForKey(match->marking, key);
        else if (!fallback.isEmpty())
            child->setValueForKey(fallback, key);
    }
    setOutputToInputForPurpose(QStringLiteral("source"));
}
