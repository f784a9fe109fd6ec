#pragma once

#include <QtCore/QString>

#include <vector>

/// One automation curve sampled once per Csound control period from `start` on, read by a generated
/// instrument into a global control variable the patch can use.
struct CsoundAutomationTable
{
    /// A unique, sanitised identifier part.
    QString name;
    /// Seconds on the document's time line at which the first value applies.
    double start = 0;
    std::vector<double> values;

    QString variable() const { return QStringLiteral("gk_tessel_auto_") + name; }
    QString instrument() const { return QStringLiteral("tessel_auto_") + name; }
    friend bool operator==(const CsoundAutomationTable &, const CsoundAutomationTable &) = default;
};
