/*
 * Builds events at the points where a set of dividers falls in time, without any input. perform()
 * first raises the block count if a duration is asked for, then has TesselTimeGrid work out the
 * points, and turns them into events with one event per start time. Errors are reported before the
 * output object is requested, so a refused grid makes none.
 */
#include "TesselPlugins/Grids/CreateTimeGrid.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Grids/TesselTimeGrid.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <unordered_map>

std::vector<TesselParameter> CreateTimeGrid::parameterSchema() const
{
    using K = TesselParameterKind;
    return {
        TesselParameter::parameterWithKey(QStringLiteral("dividers"), QStringLiteral("Dividers"), K::NumberList,
            TCArray{TCValue(2.0), TCValue(3.0), TCValue(4.0)}),
        TesselParameter::parameterWithKey(QStringLiteral("blocks"), QStringLiteral("Blocks"), K::Integer, 1),
        TesselParameter::parameterWithKey(QStringLiteral("duration"), QStringLiteral("Duration (s)"), K::Number, 0.0),
        TesselParameter::parameterWithKey(
            QStringLiteral("maxDenominator"), QStringLiteral("Max denominator"), K::Integer, 32),
    };
}

bool CreateTimeGrid::needsInput() const
{
    return false;
}

std::vector<TesselInputDescriptor> CreateTimeGrid::inputDescriptors() const
{
    return {};
}

namespace {

// A value within 1e-9 of a whole number is written as that number, so 3.0000000001 reads "3" while
// 2.5 stays "2.5".
QString dividerText(double d)
{
    const double rounded = std::round(d);
    if (std::isfinite(d) && std::fabs(d - rounded) <= 1e-9)
        return TCFormat("%ld", TCSaturatingInteger(rounded));
    return TCFormat("%.4g", d);
}

} // namespace

void CreateTimeGrid::perform()
{
    const TCValue dividersValue = valueForKey(QStringLiteral("dividers"));
    TCArray dividers = dividersValue.array();
    // A single number in place of a list counts as a list of one.
    if (!dividersValue.isArray() && dividersValue.isNumber())
        dividers.append(dividersValue);
    std::int64_t blocks = std::max<std::int64_t>(TesselParamInteger(*this, QStringLiteral("blocks")), 1);
    const std::int64_t maxDenominator
        = std::max<std::int64_t>(TesselParamInteger(*this, QStringLiteral("maxDenominator")), 1);
    const double duration = TesselParamDouble(*this, QStringLiteral("duration"));

    // The block notice waits for the size check: a grid that is refused gets only the refusal.
    QString blockNotice;
    // The default duration of 0 skips this step and leaves the block count as given.
    if (duration > 0) {
        TesselError error;
        const std::int64_t L = TesselTimeGrid::blockLengthForDividers(dividers, maxDenominator, &error);
        if (L < 1) {
            TesselReportError(
                *this, error.isSet() ? error.message() : QStringLiteral("these dividers have no block length"));
            return;
        }
        // The small subtraction keeps rounding noise from adding a block: 2.0000000001 blocks
        // needed stays 2, while 30 s over blocks of 12 s is 2.5 and becomes 3.
        const double needed = std::ceil(duration / static_cast<double>(L) - 1e-9);
        // The cap comes before the conversion and keeps a vast quotient within the range of a
        // 64-bit integer.
        const std::int64_t g = TCSaturatingInteger(std::min(needed, 9.0e15));
        // The duration can only raise the count: 5 blocks stay 5 when 3 would do.
        if (blocks < g) {
            blockNotice
                = TCFormat("%ld block%@ of %lds covers %lds for the %gs asked for.", g, "s", L, g * L, duration);
            blocks = g;
        }
    }

    TesselError error;
    const std::vector<TesselTimeGridPoint> points
        = TesselTimeGrid::pointsForDividers(dividers, blocks, maxDenominator, &error);
    if (points.empty()) {
        TesselReportError(*this, error.isSet() ? error.message() : QStringLiteral("no points"));
        return;
    }
    if (!blockNotice.isEmpty())
        TesselReportNotice(*this, blockNotice);
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    // Start times are compared as text with nine decimals, so that values differing only by
    // rounding count as the same time. Children the output object already has are entered first,
    // and no point is added on top of them.
    QSet<QString> seen;
    for (const TesselObjectPtr &child : result->subObjects())
        seen.insert(TCFormat("%.9f", TOReadReal(child->valueForKey(u"start"))));
    std::unordered_map<std::int64_t, long> counts;
    for (const TesselTimeGridPoint &point : points) {
        // Counted before the duplicate test, so a number gives the point's place in its own
        // divider's series. If a divider's first point is skipped, its next one is still #2.
        const long number = ++counts[point.dividerIndex()];
        const QString key = TCFormat("%.9f", point.start());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const TesselObjectPtr event = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
        event->setValueForKey(point.start(), TCKey("start"));
        event->setValueForKey(point.spacing(), TCKey("duration"));
        // A larger divider gives a lower volume: 2 becomes -20 and 3 becomes -30.
        event->setValueForKey(-10.0 * point.divider(), TCKey("volume"));
        event->setValueForKey(QStringLiteral("gridPoint"), TCKey("name"));
        event->setValueForKey(TCFormat("#%ld/%@", number, dividerText(point.divider())), TCKey("description"));
        result->addSubObject(event, false);
    }
    result->sortChronologically();
    result->update();
    result->setValueForKey(QStringLiteral("timeGrid"), TCKey("name"));
    QString description = QStringLiteral("dividers:");
    // Only the positive dividers are listed, so the text can be shorter than the list that was
    // entered.
    for (const TCValue &divider : TesselTimeGrid::positiveDividersIn(dividers))
        description += TCFormat(" %@", dividerText(TOReadReal(divider)));
    result->setValueForKey(description, TCKey("description"));
}
