#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <jack/jack.h>

#include <atomic>

/// A JACK dummy server of the benchmark's own (48 kHz, 256 frames, no real-time scheduling), run
/// from a folder of its own and made the default server, with a client that counts the xruns it
/// reports. `client` is none when the server did not come up.
struct JackDummyServer
{
    /// `options`: the server's own before its driver's; `driverOptions`: after the dummy driver's.
    JackDummyServer(const QString &prefix, const QStringList &options = {}, const QStringList &driverOptions = {})
        : name(QStringLiteral("%1-%2").arg(prefix).arg(QCoreApplication::applicationPid()))
    {
        qputenv("JACK_DEFAULT_SERVER", name.toLocal8Bit());
        qputenv("JACK_NO_START_SERVER", "1");
        process.setWorkingDirectory(folder.path());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral("jackd"),
            QStringList{QStringLiteral("--no-realtime")} + options
                + QStringList{QStringLiteral("-n"), name, QStringLiteral("-d"), QStringLiteral("dummy"),
                    QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-p"), QStringLiteral("256")}
                + driverOptions);
        if (!process.waitForStarted(10000))
            return;
        for (int i = 0; i < 200 && client == nullptr && process.state() == QProcess::Running; ++i) {
            QThread::msleep(100);
            jack_status_t status{};
            client = jack_client_open("tessel-bench-xruns", JackNoStartServer, &status);
        }
        if (client == nullptr)
            return;
        jack_set_xrun_callback(
            client,
            [](void *count) {
                static_cast<std::atomic<int> *>(count)->fetch_add(1);
                return 0;
            },
            &xruns);
        jack_activate(client);
    }
    ~JackDummyServer()
    {
        if (client != nullptr)
            jack_client_close(client);
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
        qunsetenv("JACK_DEFAULT_SERVER");
        qunsetenv("JACK_NO_START_SERVER");
    }
    JackDummyServer(const JackDummyServer &) = delete;
    JackDummyServer &operator=(const JackDummyServer &) = delete;

    QTemporaryDir folder;
    QString name;
    QProcess process;
    jack_client_t *client = nullptr;
    std::atomic<int> xruns{0};
};
