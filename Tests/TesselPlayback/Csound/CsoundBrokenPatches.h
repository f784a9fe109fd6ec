#pragma once

#include "TesselTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QString>

#include <vector>

/// Broken patches, the messages the installed Csound gave for each (kept under Tests/Fixtures/Csound,
/// captured from the engine's compile), and the sentence each reads as. The patches follow a
/// four-line header; the include case needs bad.inc (`badInclude`) in an include folder.
struct CsoundBrokenPatch
{
    const char *fixture;
    QString body;
    QString readable;

    QString capturedMessages() const
    {
        QFile file(TesselTest::fixturePath(QStringLiteral("Csound/") + QLatin1StringView(fixture)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static constexpr const char *badInclude = "instr 2\n  a1 oscili 0.5, 440 bar\n  outs a1, a1\nendin\n";

    static std::vector<CsoundBrokenPatch> all()
    {
        return {
            {"token-error.txt", QStringLiteral("instr 1\n  a1 oscili 0.5, 440 foo\n  outs a1, a1\nendin\n"),
                QStringLiteral("Line 6: unexpected \"foo\"\n\na1 oscili 0.5, 440 foo")},
            {"include-error.txt", QStringLiteral("#include \"bad.inc\"\ninstr 1\nendin\n"),
                QStringLiteral("Line 2 of bad.inc: unexpected \"bar\"\n\na1 oscili 0.5, 440 bar")},
            {"unknown-opcode.txt", QStringLiteral("instr 1\n  a1 nosuchopcode 0.5\n  outs a1, a1\nendin\n"),
                QStringLiteral("Line 6: unexpected \"nosuchopcode\"\n\na1 nosuchopcode")},
        };
    }
};
