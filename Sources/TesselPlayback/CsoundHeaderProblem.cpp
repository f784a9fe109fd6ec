/*
 * Checks a patch's header values against the audio device and output setup, and words each misfit
 * for the user. A problem carries only the raw values; the sentences are built when `message` is
 * called. Compile errors take two steps: `firstError` cuts the relevant lines out of Csound's
 * messages, and `readableError` later condenses such an excerpt into place, sentence and source
 * excerpt.
 */
#include "TesselPlayback/CsoundHeaderProblem.h"

#include "TesselPlayback/CsoundLogLines.h"

#include <TesselCsound/TesselCsoundLoader.h>

#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <cmath>

namespace {

QString rateText(double rate)
{
    // Writes 48000 rather than a form with an exponent, which 'g' may choose for whole numbers.
    // The bound of 1e15 keeps the cast within `qint64`, and the finite test must precede it.
    if (std::isfinite(rate) && rate == std::round(rate) && std::fabs(rate) < 1e15)
        return QString::number(static_cast<qint64>(rate));
    return QString::number(rate, 'g', QLocale::FloatingPointShortest);
}

// The dot also matches line breaks here, which the excerpt pattern needs; patterns meant for one
// line exclude "\n" themselves. Without the multiline option, "^" matches only at the start of the
// text.
QRegularExpression pattern(const char *text)
{
    return QRegularExpression(QString::fromLatin1(text),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::DotMatchesEverythingOption);
}

QString zeroDBFSAdvice()
{
    return QStringLiteral(" Set 0dbfs in the patch's header to the value its instruments are written for.");
}

} // namespace

// Like the other factories, fills only the fields its kind's message uses; the rest keep their
// defaults, so equal problems compare equal.
CsoundHeaderProblem CsoundHeaderProblem::sampleRateMismatch(double csound, double device)
{
    CsoundHeaderProblem problem = of(Kind::sampleRate);
    problem.csoundRate = csound;
    problem.deviceRate = device;
    return problem;
}

CsoundHeaderProblem CsoundHeaderProblem::channelMismatch(qint64 csound, qint64 setup)
{
    CsoundHeaderProblem problem = of(Kind::channels);
    problem.csoundChannels = csound;
    problem.setupChannels = setup;
    return problem;
}

CsoundHeaderProblem CsoundHeaderProblem::doesNotCompile(std::optional<QString> detail)
{
    CsoundHeaderProblem problem = of(Kind::doesNotCompile);
    problem.detail = std::move(detail);
    return problem;
}

CsoundHeaderProblem CsoundHeaderProblem::notInstalled(int version)
{
    CsoundHeaderProblem problem = of(Kind::notInstalled);
    problem.version = version;
    return problem;
}

QString CsoundHeaderProblem::message() const
{
    switch (kind) {
    case Kind::sampleRate:
        return QStringLiteral("The patch sets sr = ") + rateText(csoundRate)
            + QStringLiteral(", but the audio device runs at ") + rateText(deviceRate) + QStringLiteral(" Hz.");
    case Kind::channels:
        return QStringLiteral("The patch sets nchnls = %1, but the output setup has %2 channel%3.")
            .arg(csoundChannels)
            .arg(setupChannels)
            .arg(setupChannels == 1 ? QString() : QStringLiteral("s"));
    // `detail` may be absent; the message then consists of the general sentence and the pointer to
    // the log.
    case Kind::doesNotCompile: {
        QString text = QStringLiteral("Csound reports an error in the patch.");
        if (detail)
            text += QStringLiteral("\n\n") + readableError(*detail);
        return text + QStringLiteral("\n\nThe Csound Log has Csound's full output.");
    }
    case Kind::notInstalled:
        return TesselCsoundLoader::notInstalledMessage(version);
    case Kind::defaultZeroDBFS:
        // Here the header does assign a level, but Csound still reports 32768, so the text quotes
        // the assignment instead of claiming there is none.
        if (detail)
            return QStringLiteral("The patch sets 0dbfs = ") + *detail
                + QStringLiteral(", which leaves Csound at its default, 32768.") + zeroDBFSAdvice();
        return QStringLiteral("The patch sets no 0dbfs, so Csound would use its default, 32768.") + zeroDBFSAdvice();
    case Kind::nonPositiveZeroDBFS:
        return QStringLiteral("The patch sets 0dbfs = ") + detail.value_or(QString())
            + QStringLiteral(", but 0dbfs must be positive.") + zeroDBFSAdvice();
    case Kind::noInstruments:
        return QStringLiteral(
            "The patch has no instrument (no instr … endin), so there is nothing for Csound to play.");
    }
    // Reached only for a value outside the enumeration. Leaving out a default label lets compilers
    // warn when a new kind has no text.
    return {};
}

std::vector<CsoundHeaderProblem> CsoundHeaderProblem::headerProblems(double sampleRate, double deviceSampleRate,
    qint64 channels, qint64 setupChannels, double zeroDBFS, const std::optional<QString> &assignedZeroDBFS)
{
    std::vector<CsoundHeaderProblem> problems;
    // The checks are independent, so one patch can yield up to three problems. A device rate of 0
    // skips this one; 44100 against 44100.4 passes, 44100 against 48000 does not.
    if (deviceSampleRate > 0 && std::fabs(sampleRate - deviceSampleRate) > 0.5)
        problems.push_back(sampleRateMismatch(sampleRate, deviceSampleRate));
    if (channels != setupChannels)
        problems.push_back(channelMismatch(channels, setupChannels));
    const std::optional<double> assigned = assignedZeroDBFS
        ? TCParseStrictDouble(*assignedZeroDBFS, TCStrictDoubleForms{.hexadecimal = true, .infinityAndNaN = true})
        : std::nullopt;
    // Written as a negated comparison so that NaN is caught too. At level 32768 the header text
    // decides: "-1" is reported as not positive, while "32768", text that is no number, or no
    // assignment falls through to the default case. A level of 1 reports nothing.
    if (!(zeroDBFS > 0) || (zeroDBFS == 32768 && assigned && !(*assigned > 0)))
        problems.push_back(nonPositiveZeroDBFS(assignedZeroDBFS.value_or(rateText(zeroDBFS))));
    else if (zeroDBFS == 32768)
        problems.push_back(defaultZeroDBFS(assignedZeroDBFS));
    return problems;
}

std::optional<QString> CsoundHeaderProblem::firstError(const QStringList &messages)
{
    // Joined without a separator, so that a line spread over several messages is searched whole.
    // Case is ignored for the search only; the lines returned keep theirs.
    const QStringList lines = CsoundLogLines::lines(messages.join(QString()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString lower = lines[i].toLower();
        if (lower.contains(QLatin1StringView("error:")) || lower.startsWith(QLatin1StringView("syntax error,")))
            return lines.mid(i, 4).join(u'\n');
    }
    return std::nullopt;
}

QString CsoundHeaderProblem::readableError(const QString &text)
{
    static const QRegularExpression errorSentence = pattern("error:\\s*([^\\n]*)");
    static const QRegularExpression syntaxSentence = pattern("^\\s*(syntax error,[^\\n]*)");
    static const QRegularExpression lineNote = pattern(",?\\s*line \\d+, columns? [\\d,\\-]+\\s*$");
    static const QRegularExpression token
        = pattern("unexpected\\s+[^\\s,(]+(?:,[^(\\n]*)?\\s+\\(token\\s+\"([^\"]*)\"\\)");
    static const QRegularExpression file = pattern("from file ([^\\n(]+?) \\(\\d+\\)");
    static const QRegularExpression line = pattern("line (\\d+)(?::|, column)");
    static const QRegularExpression excerptMarks = pattern(">>>(.*?)<<<");

    QString t = text;
    // Only the working copy loses its NUL characters; a text without an error sentence is returned
    // as it came.
    t.remove(QChar(0));
    QRegularExpressionMatch match = errorSentence.match(t);
    if (!match.hasMatch())
        match = syntaxSentence.match(t);
    if (!match.hasMatch())
        return text;
    QString sentence = CsoundLogLines::trimmedOfBlanks(match.captured(1)).toString();
    // 14 is the length of the prefix, including its trailing space.
    if (sentence.startsWith(QLatin1StringView("syntax error, ")))
        sentence = sentence.sliced(14);
    const QRegularExpressionMatch note = lineNote.match(sentence);
    if (note.hasMatch())
        sentence.remove(note.capturedStart(), note.capturedLength());
    // The quoted token is what the user typed, so it replaces the whole sentence, including the
    // parser's name for it and any list of expected symbols.
    if (const QRegularExpressionMatch tokenMatch = token.match(t); tokenMatch.hasMatch())
        sentence = QStringLiteral("unexpected \"") + tokenMatch.captured(1) + QStringLiteral("\"");
    QString fileName;
    if (const QRegularExpressionMatch fileMatch = file.match(t); fileMatch.hasMatch())
        fileName = CsoundLogLines::trimmedOfBlanks(fileMatch.captured(1)).toString();
    QString place;
    if (const QRegularExpressionMatch lineMatch = line.match(t); lineMatch.hasMatch()) {
        place = QStringLiteral("Line ") + lineMatch.captured(1);
        if (!fileName.isEmpty())
            place += QStringLiteral(" of ") + fileName;
    } else if (!fileName.isEmpty()) {
        place = QStringLiteral("In ") + fileName;
    }
    QString excerpt;
    // Trimmed before the breaks are replaced, so those next to the marks vanish and only inner
    // ones become spaces.
    if (const QRegularExpressionMatch excerptMatch = excerptMarks.match(t); excerptMatch.hasMatch())
        excerpt = excerptMatch.captured(1).trimmed().replace(u'\n', u' ');
    QString answer;
    // The sentence is capitalised only when no place precedes it, and the empty check guards
    // `front`, which needs at least one character.
    if (!place.isEmpty())
        answer = place + QStringLiteral(": ") + sentence;
    else if (!sentence.isEmpty())
        answer = sentence.front().toUpper() + sentence.sliced(1);
    if (!excerpt.isEmpty())
        answer += QStringLiteral("\n\n") + excerpt;
    return answer;
}
