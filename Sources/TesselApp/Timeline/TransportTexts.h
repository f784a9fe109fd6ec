#pragma once

#include <Values/LogTab.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

/// The four logs the transport bar's logs button reads.
struct TransportLogs
{
    QStringList playbackLog;
    QStringList shellOutputLog;
    QStringList csoundLog;
    QStringList scriptLog;
};

/// The texts and choices of the transport bar, free of widgets.
namespace TransportTexts {

/// m:ss.sss with unpadded minutes; negative (and not-a-number) times read 0:00.000.
QString timeLabel(double seconds);
/// Some log holds a line.
bool hasAnyLogActivity(const TransportLogs &logs);
/// The first log with lines, in the order player, shell, Csound, script; the player log otherwise.
LogTab defaultLogTab(const TransportLogs &logs);
/// "Logs", or the counts of what the logs hold followed by " — Logs".
QString logsHelp(const TransportLogs &logs);

} // namespace TransportTexts
