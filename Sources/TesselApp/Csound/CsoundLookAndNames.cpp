/*
 * Supplies the built-in instrument class and category names from one list built on first use and
 * shared by every caller.
 */
#include "TesselApp/Csound/CsoundLookAndNames.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"

const CsoundInstrumentNames &CsoundInstrumentNames::defaults()
{
    // The order matters, since the position is the raw value: class 0 reads "Rest / Mute", class 9
    // "(unassigned)" and category 4 "Pulse Frequency (unfitted)".
    static const CsoundInstrumentNames names{
        {QStringLiteral("Rest / Mute"), QStringLiteral("Static"), QStringLiteral("Crescendo"),
            QStringLiteral("Decrescendo"), QStringLiteral("Static + Modulation"),
            QStringLiteral("Crescendo + Modulation"), QStringLiteral("Decrescendo + Modulation"),
            QStringLiteral("Static, Pulses Ramp Up"), QStringLiteral("Static, Pulses Ramp Down"),
            QStringLiteral("(unassigned)")},
        {QStringLiteral("None"), QStringLiteral("Pulse Count (fitted)"), QStringLiteral("Pulse Frequency (fitted)"),
            QStringLiteral("Pulse Count (unfitted)"), QStringLiteral("Pulse Frequency (unfitted)")}};
    return names;
}
