/*
 * Builds the shared two-input description whose purpose strings, "grid" and "source", must match
 * the ones perform() methods look up.
 */
#pragma once

#include <TesselPluginAPI/Functions/TesselInputDescriptor.h>

#include <vector>

/// "grid" then "source", both any object.
inline std::vector<TesselInputDescriptor> TesselGridAndSourceInputs()
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("grid"), QStringLiteral("TesselObject")),
        TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("TesselObject"))};
}
