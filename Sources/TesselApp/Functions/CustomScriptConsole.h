#pragma once

#include <QtCore/QSet>
#include <QtCore/QStringList>

/// The lines one custom script run writes, read by the caller after the run. Only the run's thread
/// touches it while the script runs. Bounded, so a chatty script cannot fill the memory.
class CustomScriptConsole
{
public:
    static constexpr qsizetype maximumLines = 10000;
    static constexpr qsizetype maximumBytes = qsizetype(16) << 20;

    QString scriptName;
    QStringList lines;
    /// Keys whose non-number warning this run has written.
    QSet<QString> warnedAbout;

    void appendLog(const QString &text) { append(QStringLiteral("] "), text); }
    void appendWarn(const QString &text) { append(QStringLiteral("] Warning: "), text); }
    void appendError(const QString &text) { append(QStringLiteral("] Error: "), text); }

private:
    void append(const QString &kind, const QString &text)
    {
        if (m_dropping)
            return;
        QString line = u'[' + scriptName + kind + text;
        const qsizetype bytes = line.size() * qsizetype(sizeof(QChar));
        if (lines.size() >= maximumLines || m_bytes + bytes > maximumBytes) {
            m_dropping = true;
            lines.append(u'[' + scriptName + QStringLiteral("] Warning: further console output was dropped."));
            return;
        }
        m_bytes += bytes;
        lines.append(std::move(line));
    }

    qsizetype m_bytes = 0;
    bool m_dropping = false;
};
