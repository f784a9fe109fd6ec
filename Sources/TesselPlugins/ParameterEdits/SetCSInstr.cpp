/*
 * Reads the instrument as text, decides whether it is a number or a name, and writes the typed
 * value under "csoundInstrument" recursively from the source.
 */
#include "TesselPlugins/ParameterEdits/SetCSInstr.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Conventions/TesselTreeWalks.h"

std::vector<TesselParameter> SetCSInstr::parameterSchema() const
{
    return {TesselParameter::parameterWithKey(QStringLiteral("value"),
        QStringLiteral("Csound instrument (number or name)"), TesselParameterKind::String, "1")};
}

void SetCSInstr::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    // Trimming comes before the empty check, so a value of spaces alone is reported as missing.
    const QString text = TesselParamString(*this, QStringLiteral("value")).trimmed();
    if (text.isEmpty()) {
        TesselReportError(*this, QStringLiteral("no instrument given"));
        return;
    }
    // Only a whole-text integer becomes a number; "12a" stays an instrument name.
    bool isInteger = false;
    // Base 10 is fixed, so "0x10" stays a name, as does a number too large for 64 bits, because
    // the conversion then reports failure.
    const qlonglong number = text.toLongLong(&isInteger, 10);
    const TCValue value = isInteger ? TCValue(static_cast<long long>(number)) : TCValue(text);
    TOSetKeyRecursively(source, QStringLiteral("csoundInstrument"), value);
    setOutputToInputForPurpose(QStringLiteral("source"));
}
