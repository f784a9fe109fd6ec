#pragma once

// The one error of the notation module. Inside the module it is thrown as a C++ exception; the
// exporters catch it and hand its message back through a TesselError.

#include "TesselNotation/NotationVocabularies.h"

#include <QtCore/QString>

class NotationPipelineError
{
public:
    enum class Kind {
        /// A written length that no chain of note values engraves.
        invalidDuration = 1,
        /// Every event was shorter than the short-event threshold and the handling removed it.
        everyEventTooShort = 2,
        /// An input the module refuses (a tempo or reference that is no finite positive number) or an
        /// exact position that no longer fits 64-bit arithmetic.
        refused = 3,
    };

    static NotationPipelineError invalidDuration(long long numerator, long long denominator, QString context);
    static NotationPipelineError everyEventTooShort(
        long long count, double thresholdSeconds, double tempoBPM, long long maxDivider, ShortEventHandling handling);
    static NotationPipelineError refused(QString message);
    /// Exact arithmetic left the 64-bit range.
    static NotationPipelineError overflow();

    Kind kind() const { return m_kind; }
    /// The code of the TesselError the exporters fill: 1, 2 or 3 after the kind.
    int code() const { return static_cast<int>(m_kind); }
    /// The user message.
    QString errorDescription() const;

    long long numerator() const { return m_numerator; }
    long long denominator() const { return m_denominator; }
    const QString &context() const { return m_text; }
    long long count() const { return m_count; }
    double thresholdSeconds() const { return m_thresholdSeconds; }
    double tempoBPM() const { return m_tempoBPM; }
    long long maxDivider() const { return m_maxDivider; }
    ShortEventHandling handling() const { return m_handling; }

    /// The TesselError domain of every notation error.
    static QString domain();

private:
    explicit NotationPipelineError(Kind kind)
        : m_kind(kind)
    { }

    Kind m_kind;
    long long m_numerator = 0;
    long long m_denominator = 1;
    QString m_text;
    long long m_count = 0;
    double m_thresholdSeconds = 0;
    double m_tempoBPM = 0;
    long long m_maxDivider = 0;
    ShortEventHandling m_handling = ShortEventHandling::keep;
};
