#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

/// Cuts Csound's message stream into clean log lines: breaks at line feeds, tabs and carriage returns,
/// drops terminal colour codes and surrounding blanks, and lets the system's own "Tessel: " notes stand
/// on lines of their own. The unfinished tail waits here until its end arrives or playback stops.
class CsoundLogLines
{
public:
    /// The lines completed by `text`, in order; an unfinished last line is kept.
    QStringList feed(const QString &text);
    /// The lines of what is pending, emptying it.
    QStringList flush();
    const QString &pending() const { return m_pending; }

    /// The line splitting, without state.
    static QStringList lines(QStringView text);
    /// The text without the blanks and tabs at its ends (line breaks stay).
    static QStringView trimmedOfBlanks(QStringView text);

private:
    QString m_pending;
};
