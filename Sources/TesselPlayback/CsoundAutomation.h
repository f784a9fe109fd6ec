#pragma once

#include "TesselPlayback/CsoundAutomationTable.h"
#include "TesselPlayback/CsoundExport.h"

#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

/// Sampling, naming and the generated orchestra of automation tables. The control rate is always the
/// patch's sr / ksmps. Pure.
namespace CsoundAutomation {

inline constexpr int firstExportTableNumber = 9001;
inline constexpr const char *scoreCompanionFileName = "tessel_automation.orc";

/// Where an automation instrument starts relative to a playback start.
struct Start
{
    double delay = 0;
    qint64 index = 0;
    double duration = 0;
    friend bool operator==(const Start &, const Start &) = default;
};

QString sanitise(const QString &name);
QStringList uniqueNames(const QStringList &names);
std::vector<double> sample(double from, double to, double controlRate, const std::function<double(double)> &value);
QString orchestra(const std::vector<CsoundAutomationTable> &tables);
std::optional<Start> start(const CsoundAutomationTable &table, double playbackStart, double controlRate);
CsoundExport::Generated exportPart(const std::vector<CsoundAutomationTable> &tables, double controlRate);

} // namespace CsoundAutomation
