/*
 * Judges text typed for a key and turns accepted text into a stored value. typedValueRule maps a
 * key to a kind, a range and a wording; refusalOfTypedText checks the text against that rule and
 * answers with a message, or with nothing when it passes. ruledValue then converts the same
 * trimmed text without repeating the checks, so it belongs after them. The rule for pan depends on
 * the document's current output setup, so it can differ between calls.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Links/ParameterRepertoire.h"
#include "Values/InspectorBlanks.h"

#include <TesselCore/TCNumberFormatting.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr double unbounded = std::numeric_limits<double>::infinity();

using Rule = DocumentInspector::TypedValueRule;

Rule finite()
{
    return {Rule::Kind::number, -unbounded, unbounded, false, QStringLiteral("a finite number")};
}

// Both ends are allowed. The limits are also spelled into the wording, so the message follows a
// changed range.
Rule wholeFrom(double lower, double upper)
{
    return {Rule::Kind::whole, lower, upper, false,
        QStringLiteral("a whole number from ") + TCFormatDouble(lower) + QStringLiteral(" to ")
            + TCFormatDouble(upper)};
}

/// The keys whose values the players read as counts, channels or ports: a fraction or a text
/// there reaches nobody as the user meant it.
std::optional<Rule> wholeNumberRule(const QString &key)
{
    if (key == u"midiChannel")
        return wholeFrom(1, 16);
    if (key == u"ctlId")
        return wholeFrom(0, 127);
    if (key == u"dmxChannel")
        return wholeFrom(1, 512);
    if (key == u"dmxUniverse")
        return wholeFrom(0, 32767);
    if (key == u"oscPort" || key == u"dmxPort")
        return wholeFrom(1, 65535);
    return std::nullopt;
}

QString quoted(QStringView text)
{
    return QStringLiteral("\u201C") + text.toString() + QStringLiteral("\u201D");
}

/// Whether a text the strict reading refused is still a number, only not a finite one ("nan",
/// "inf", "1e999"): saying so tells the user what went wrong.
bool readsAsNonFinite(QStringView text)
{
    const QByteArray latin = text.toLatin1();
    if (latin.isEmpty())
        return false;
    char *end = nullptr;
    const double loose = std::strtod(latin.constData(), &end);
    // The whole text must be consumed: "1e999" is read to its end and overflows to infinity, while
    // "12abc" stops after 12 and so counts as no number at all.
    return end == latin.constData() + latin.size() && !std::isfinite(loose);
}

/// The frequency a pitch gives, as the model derives it.
double frequencyOfPitch(double pitch)
{
    // Pitch 69 gives 440, and 12 steps double it: pitch 81 gives 440 * 2 = 880.
    return 440.0 * std::exp2((pitch - 69.0) / 12.0);
}

} // namespace

// A key without a rule is not judged: refusalOfTypedText then accepts any text for it.
std::optional<DocumentInspector::TypedValueRule> DocumentInspector::typedValueRule(const QString &key) const
{
    if (std::optional<Rule> whole = wholeNumberRule(key))
        return whole;
    if (key == u"duration")
        return Rule{Rule::Kind::number, 0, unbounded, false, QStringLiteral("a finite number of 0 or more")};
    if (key == u"frequency" || key == u"frequencyB")
        return Rule{Rule::Kind::number, 0, unbounded, true, QStringLiteral("a finite number above 0")};
    if (key == u"spread")
        return Rule{Rule::Kind::number, 0, unbounded, false, QStringLiteral("a finite number of 0 or more")};
    if (key == u"pan") {
        // A line of channels holds positions from its first channel to its last; a ring goes round.
        const OutputSetup &setup = m_document.viewState().outputSetup();
        if (setup.isRing())
            return finite();
        // With 8 channels the range is 1 to 8, ends included. The kind is number, not whole, so
        // 2.5 is accepted as a place between two channels.
        const double last = double(setup.channelCount());
        return Rule{Rule::Kind::number, 1, last, false,
            QStringLiteral("a number from 1 to ") + TCFormatDouble(last)
                + QStringLiteral(", a place among the output setup\u2019s channels")};
    }
    if (key == u"start" || key == u"pitch" || key == u"pitchF" || key == u"cent" || key == u"volume")
        return finite();
    // Keys not named above get a rule only when the repertoire lists them with a number as their
    // fallback.
    if (parameterRepertoire)
        if (const std::optional<RepertoireEntry> entry = parameterRepertoire->entry(key);
            entry && std::holds_alternative<double>(entry->fallback))
            return finite();
    return std::nullopt;
}

std::optional<QString> DocumentInspector::refusalOfTypedText(const QString &key, const QString &text) const
{
    const std::optional<Rule> rule = typedValueRule(key);
    if (!rule)
        return std::nullopt;
    const QStringView trimmed = InspectorBlanks::trimmed(QStringView(text));
    const QString takes = QStringLiteral(": ") + key + QStringLiteral(" takes ") + rule->takes;
    const std::optional<double> number = InspectorKeyTables::readNumber(trimmed);
    if (!number)
        return quoted(trimmed)
            + (readsAsNonFinite(trimmed) ? QStringLiteral(" is not a finite number") : QStringLiteral(" is not a number"))
            + takes;
    // For midiChannel, 2.5 truncates to 2, which differs, so it is refused here before its range
    // is looked at.
    if (rule->kind == Rule::Kind::whole && *number != std::trunc(*number))
        return quoted(trimmed) + QStringLiteral(" is not a whole number") + takes;
    // An open lower end refuses the bound itself: 0 is refused for frequency but accepted for
    // duration.
    const bool below = rule->lowerOpen ? !(*number > rule->lower) : *number < rule->lower;
    if (below || *number > rule->upper)
        return quoted(trimmed) + QStringLiteral(" is out of range") + takes;
    // A finite pitch can still give an unusable frequency: at 20000 the power of two overflows to
    // infinity, and at -20000 it underflows to 0.
    if (key == u"pitch" || key == u"pitchF") {
        const double frequency = frequencyOfPitch(*number);
        if (!std::isfinite(frequency) || !(frequency > 0))
            return quoted(trimmed) + QStringLiteral(" is out of range: ") + key
                + QStringLiteral(" takes a number whose frequency is a finite number above 0");
    }
    return std::nullopt;
}

// Expects text that refusalOfTypedText let through under the same rule. Unreadable text would
// silently become 0, and the cast for a whole rule would drop a fraction.
TCValue DocumentInspector::ruledValue(const TypedValueRule &rule, const QString &text)
{
    const double number
        = InspectorKeyTables::readNumber(InspectorBlanks::trimmed(QStringView(text))).value_or(0);
    return rule.kind == TypedValueRule::Kind::whole ? TCValue(qint64(number)) : TCValue(number);
}
