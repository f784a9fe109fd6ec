#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>

/// The document's logs: the player log, the shell output and the Csound log (published).
class PlaybackLogs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList csoundLog READ csoundLog NOTIFY csoundLogChanged)

public:
    using QObject::QObject;

    QStringList playbackLog;
    QStringList shellOutputLog;

    const QStringList &csoundLog() const { return m_csoundLog; }
    void appendCsoundLine(const QString &line)
    {
        m_csoundLog.append(line);
        emit csoundLogChanged();
    }
    void appendCsoundLines(const QStringList &lines)
    {
        if (lines.isEmpty())
            return;
        m_csoundLog.append(lines);
        emit csoundLogChanged();
    }
    void clearCsoundLog()
    {
        m_csoundLog.clear();
        emit csoundLogChanged();
    }

signals:
    void csoundLogChanged();

private:
    QStringList m_csoundLog;
};
