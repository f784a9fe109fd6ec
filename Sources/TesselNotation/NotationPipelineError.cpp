/*
 * Builds the notation errors and words their messages. Each factory sets the kind and fills just
 * the fields that kind needs, leaving the rest at their defaults, and errorDescription() picks its
 * wording by kind.
 */
#include "TesselNotation/NotationPipelineError.h"

#include <TesselCore/TCNumberFormatting.h>

#include <cmath>

// The context shares its member with the refusal message, so what that text means depends on the
// kind.
NotationPipelineError NotationPipelineError::invalidDuration(
    long long numerator, long long denominator, QString context)
{
    NotationPipelineError error(Kind::invalidDuration);
    error.m_numerator = numerator;
    error.m_denominator = denominator;
    error.m_text = std::move(context);
    return error;
}

NotationPipelineError NotationPipelineError::everyEventTooShort(
    long long count, double thresholdSeconds, double tempoBPM, long long maxDivider, ShortEventHandling handling)
{
    NotationPipelineError error(Kind::everyEventTooShort);
    error.m_count = count;
    error.m_thresholdSeconds = thresholdSeconds;
    error.m_tempoBPM = tempoBPM;
    error.m_maxDivider = maxDivider;
    error.m_handling = handling;
    return error;
}

NotationPipelineError NotationPipelineError::refused(QString message)
{
    NotationPipelineError error(Kind::refused);
    error.m_text = std::move(message);
    return error;
}

// Goes through refused(), so callers see the same kind and code as for refused input; only the
// text tells them apart.
NotationPipelineError NotationPipelineError::overflow()
{
    return refused(QStringLiteral("could not notate the events — their positions and lengths need more precision "
                                  "than exact 64-bit arithmetic holds; shorten the sequence or lower the max. "
                                  "subdivision"));
}

QString NotationPipelineError::domain()
{
    return QStringLiteral("TesselNotationErrorDomain");
}

QString NotationPipelineError::errorDescription() const
{
    switch (m_kind) {
    case Kind::invalidDuration:
        // The context is inserted last, so a percent marker inside it is not mistaken for a
        // placeholder by a later arg().
        return QStringLiteral("could not notate a duration of %1/%2 whole notes (%3) — this points at a bug in the "
                              "quantizer, not your document; please report it with the sequence that triggered it")
            .arg(m_numerator)
            .arg(m_denominator)
            .arg(m_text);
    case Kind::everyEventTooShort: {
        const QString subject
            = m_count == 1 ? QStringLiteral("The only event is") : QStringLiteral("All %1 events are").arg(m_count);
        // Halves go away from zero before formatting: 0.0625 s is 62.5 ms and shows as 63.
        const double milliseconds = std::round(m_thresholdSeconds * 1000.0);
        // Whole tempos avoid "%g", which keeps six significant digits and would show 1234567 as
        // 1.23457e+06; 92.5 does use it. The limit sends huge values and infinity to "%g", and NaN
        // fails the first comparison and goes there too.
        const QString tempo = m_tempoBPM == std::floor(m_tempoBPM) && std::fabs(m_tempoBPM) < 1e18
            ? TCFormatNumber("%.0f", m_tempoBPM)
            : TCFormatNumber("%g", m_tempoBPM);
        // Every handling other than graceNote is described as leaving the events out.
        const QString verb = m_handling == ShortEventHandling::graceNote
            ? QStringLiteral("turns them into grace notes, which need an ordinary note to sit on")
            : QStringLiteral("leaves them out");
        return subject + QStringLiteral(" very short (under ") + TCFormatNumber("%.0f", milliseconds)
            + QStringLiteral(" ms at tempo ") + tempo + QStringLiteral(" and max. subdivision ")
            + QString::number(m_maxDivider) + QStringLiteral("), and Very short events ") + verb
            + QStringLiteral(" — nothing is left to notate. ")
            + QStringLiteral("Raise the tempo or the max. subdivision, or set Very short events to Keep.");
    }
    // The stored text is already the complete message, returned after the switch.
    case Kind::refused:
        break;
    }
    return m_text;
}
