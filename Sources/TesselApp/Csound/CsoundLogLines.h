#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

/// Cuts Csound's message text into log lines. Csound prints in pieces that may end inside a line:
/// the unfinished tail waits here until its end arrives or playback stops.
class CsoundLogLines
{
public:
    /// The lines completed by `text`, in order; an unfinished last line is kept.
    QStringList feed(const QString &text);
    /// The kept unfinished line (none when there is none), emptying it.
    QStringList flush();
    const QString &pending() const { return m_pending; }

private:
    QString m_pending;
};
