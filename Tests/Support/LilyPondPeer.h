#pragma once

// Engraving with the real lilypond under the rules every notation test shares: exit 0, no "error:",
// no "barcheck failed", and no other "warning:" unless the caller names it with its reason.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <string>

namespace TesselTest {

struct EngraveOutcome
{
    bool accepted = false;
    /// What failed, with lilypond's own output.
    std::string report;
};

/// Runs `lilypond -o outputStem lyPath`; `allowedWarnings` are texts a warning line may contain.
EngraveOutcome engraveWithLilyPond(const QString &lyPath, const QString &outputStem,
    const QStringList &allowedWarnings = {}, const QStringList &extraArguments = {});

} // namespace TesselTest
