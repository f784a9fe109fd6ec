#pragma once

// Test-only: update_server.py beside this file (found through the suites' fixtures folder), python3's http.server on
// 127.0.0.1 serving the update check's version file in one mode.

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QUrl>

/// The server in one mode ("json", "404", "500", "204", "silent", "endless"); stopped with the
/// object. Port 0 when it did not start.
class UpdateServerPeer
{
public:
    explicit UpdateServerPeer(const QString &mode, const QString &version = QStringLiteral("9.0"))
    {
        const QString script = QDir::cleanPath(QStringLiteral(TESSEL_TEST_FIXTURES_DIR "/../Support/update_server.py"));
        m_process.start(QStringLiteral("/usr/bin/python3"), {script, mode, version});
        if (!m_process.waitForStarted(5000))
            return;
        while (m_port == 0 && m_process.waitForReadyRead(5000))
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(QStringLiteral("port ")))
                    m_port = line.mid(5).toInt();
            }
    }
    ~UpdateServerPeer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    UpdateServerPeer(const UpdateServerPeer &) = delete;
    UpdateServerPeer &operator=(const UpdateServerPeer &) = delete;

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    int port() const { return m_port; }
    /// What the server printed so far.
    QString output()
    {
        m_log += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_log;
    }

private:
    QProcess m_process;
    QString m_log;
    int m_port = 0;
};
