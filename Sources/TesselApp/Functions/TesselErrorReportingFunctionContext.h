#pragma once

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QStringList>

/// A function context whose collected errors the document reads once perform has returned, so
/// that callers such as the analysis regeneration accept any context that collects them.
class TesselErrorReportingFunctionContext : public TesselFunctionContext
{
public:
    /// In the order reported.
    virtual QStringList reportedErrors() const = 0;
};
