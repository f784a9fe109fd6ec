/*
 * Converts panel kinds to and from their stored strings, the way back by comparing with the way
 * there, so each spelling is written once.
 */
#include "TesselApp/Document/AuxiliaryPanelKind.h"

QString rawString(AuxiliaryPanelKind kind)
{
    switch (kind) {
    case AuxiliaryPanelKind::none:
        return QStringLiteral("none");
    case AuxiliaryPanelKind::meters:
        return QStringLiteral("meters");
    case AuxiliaryPanelKind::videoPreview:
        return QStringLiteral("videoPreview");
    case AuxiliaryPanelKind::logs:
        return QStringLiteral("logs");
    }
    // Reached only by a value outside the declared cases.
    return QStringLiteral("none");
}

std::optional<AuxiliaryPanelKind> auxiliaryPanelKindFromRawString(QStringView text)
{
    // A kind left out of this array could be written but not read back.
    for (AuxiliaryPanelKind kind : allAuxiliaryPanelKinds) {
        if (text == rawString(kind))
            return kind;
    }
    return std::nullopt;
}
