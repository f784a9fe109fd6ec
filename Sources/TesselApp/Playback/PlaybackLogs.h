/*
 * Keeps three separate lists of text lines. A change alters the list first and emits that list's
 * signal afterwards, so a slot that reads the property back at once gets the new content. The
 * getters return references to the live lists, so a caller that needs the lines past the next
 * change takes a copy. Nothing here locks, so a caller on another thread has to queue its call.
 */
#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>

/// The document's logs: the player log, the shell output and the Csound log, each published.
class PlaybackLogs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList playbackLog READ playbackLog NOTIFY playbackLogChanged)
    Q_PROPERTY(QStringList shellOutputLog READ shellOutputLog NOTIFY shellOutputLogChanged)
    Q_PROPERTY(QStringList csoundLog READ csoundLog NOTIFY csoundLogChanged)

public:
    using QObject::QObject;

    const QStringList &playbackLog() const { return m_playbackLog; }
    void appendPlaybackLine(const QString &line)
    {
        m_playbackLog.append(line);
        emit playbackLogChanged();
    }
    void clearPlaybackLog()
    {
        // Clearing an empty log emits nothing, which spares bound views a pointless reread.
        if (m_playbackLog.isEmpty())
            return;
        m_playbackLog.clear();
        emit playbackLogChanged();
    }

    const QStringList &shellOutputLog() const { return m_shellOutputLog; }
    void appendShellOutputLine(const QString &line)
    {
        m_shellOutputLog.append(line);
        emit shellOutputLogChanged();
    }
    void clearShellOutputLog()
    {
        if (m_shellOutputLog.isEmpty())
            return;
        m_shellOutputLog.clear();
        emit shellOutputLogChanged();
    }

    const QStringList &csoundLog() const { return m_csoundLog; }
    void appendCsoundLine(const QString &line)
    {
        m_csoundLog.append(line);
        emit csoundLogChanged();
    }
    // A batch raises one signal: 200 lines make a bound view reread once, not 200 times.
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
    void playbackLogChanged();
    void shellOutputLogChanged();
    void csoundLogChanged();

private:
    QStringList m_playbackLog;
    QStringList m_shellOutputLog;
    QStringList m_csoundLog;
};
