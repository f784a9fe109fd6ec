/*
 * Runs lilypond on one file and turns its exit and its log into a verdict: any fault found rejects
 * the engraving, and the report then lists the faults ahead of the full log.
 */
#include "LilyPondPeer.h"

#include "TesselTestSupport.h"

#include <QtCore/QFileInfo>

namespace TesselTest {

EngraveOutcome engraveWithLilyPond(const QString &lyPath, const QString &outputStem, const QStringList &allowedWarnings,
    const QStringList &extraArguments)
{
    QStringList arguments = extraArguments;
    arguments << "-o" << outputStem << lyPath;
    const ProgramResult result = runProgram("lilypond", arguments, {}, 180000, QFileInfo(lyPath).absolutePath());
    EngraveOutcome outcome;
    QStringList faults;
    if (!result.succeeded())
        faults << "lilypond did not succeed";
    const QString log = QString::fromUtf8(result.standardError + result.standardOutput);
    for (const QString &line : log.split(u'\n')) {
        // The order matters, as a line counts once by its first match: a warning that says
        // "barcheck failed" is a fault before the allowed texts are consulted, so no caller can
        // allow it.
        if (line.contains("error:"))
            faults << "error line: " + line;
        else if (line.contains("barcheck failed"))
            faults << "bar check: " + line;
        else if (line.contains("warning:")) {
            const bool allowed = std::any_of(allowedWarnings.cbegin(), allowedWarnings.cend(),
                [&](const QString &text) { return line.contains(text); });
            if (!allowed)
                faults << "warning not allowed: " + line;
        }
    }
    outcome.accepted = faults.isEmpty();
    if (!outcome.accepted)
        outcome.report = (faults.join('\n') + "\n--- lilypond said:\n" + log).toStdString();
    return outcome;
}

} // namespace TesselTest
