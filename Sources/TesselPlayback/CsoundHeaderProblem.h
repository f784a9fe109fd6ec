#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

/// One way a patch does not fit the running system; each stops playback, and its message is the text
/// of the alert the document shows.
struct CsoundHeaderProblem
{
    enum class Kind { sampleRate, channels, doesNotCompile, notInstalled, defaultZeroDBFS, noInstruments,
        nonPositiveZeroDBFS };

    Kind kind = Kind::noInstruments;
    double csoundRate = 0;
    double deviceRate = 0;
    qint64 csoundChannels = 0;
    qint64 setupChannels = 0;
    /// A compile's first error lines; for the 0dbfs kinds, what the patch's header assigns.
    std::optional<QString> detail;
    int version = 0;

    static CsoundHeaderProblem sampleRateMismatch(double csound, double device);
    static CsoundHeaderProblem channelMismatch(qint64 csound, qint64 setup);
    static CsoundHeaderProblem doesNotCompile(std::optional<QString> detail);
    static CsoundHeaderProblem notInstalled(int version);
    static CsoundHeaderProblem defaultZeroDBFS(std::optional<QString> assigned = std::nullopt)
    {
        CsoundHeaderProblem problem = of(Kind::defaultZeroDBFS);
        problem.detail = std::move(assigned);
        return problem;
    }
    static CsoundHeaderProblem nonPositiveZeroDBFS(QString assigned)
    {
        CsoundHeaderProblem problem = of(Kind::nonPositiveZeroDBFS);
        problem.detail = std::move(assigned);
        return problem;
    }
    static CsoundHeaderProblem noInstruments() { return of(Kind::noInstruments); }
    static CsoundHeaderProblem of(Kind kind)
    {
        CsoundHeaderProblem problem;
        problem.kind = kind;
        return problem;
    }

    bool stopsPlayback() const { return true; }
    QString message() const;

    friend bool operator==(const CsoundHeaderProblem &, const CsoundHeaderProblem &) = default;

    /// The three checks in order: |Δsr| > 0.5 (with a device rate above 0), channels, 0dbfs exactly 32768
    /// or not above 0. `assignedZeroDBFS` is the text the header assigns to 0dbfs, when it does: Csound
    /// keeps its default for a negative level, so only the header tells that one apart from none.
    static std::vector<CsoundHeaderProblem> headerProblems(double sampleRate, double deviceSampleRate,
        qint64 channels, qint64 setupChannels, double zeroDBFS,
        const std::optional<QString> &assignedZeroDBFS = std::nullopt);
    /// One sentence with line, file and the offending excerpt; the text unchanged when it has no error.
    static QString readableError(const QString &text);
    /// The first error line of a compile's messages and up to three lines after it.
    static std::optional<QString> firstError(const QStringList &messages);
};
