/*
 * Starts the application as a child process and exchanges single lines of JSON with it over a
 * local socket, blocking the caller until each answer arrives or the wait runs out. RunningTessel
 * owns the process and one TesselConnection; others may connect to the same socket path. Its
 * constructor returns whether or not the connection came up, so check connected(), then
 * waitForLaunch(), before calls that need a document. The piece helpers at the end run in the
 * benchmark's own process and build a document there, giving its bytes for the application to
 * open.
 */
#pragma once

// The real application, offscreen, in folders of its own, driven over its scripting socket as a
// script or the end-to-end walks drive it.

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QLocalSocket>

#include <chrono>
#include <optional>
#include <thread>

/// One connection to the application's socket; a thread of its own may hold a second one.
class TesselConnection
{
public:
    // Retries until the socket accepts, since a process just started may not be listening yet.
    // Running out of `patience` throws nothing; connected() then answers false.
    explicit TesselConnection(const QString &socketPath, std::chrono::seconds patience = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            m_socket.connectToServer(socketPath);
            if (m_socket.waitForConnected(200))
                return;
            // An attempt on a missing socket can fail at once, so the pause keeps the loop from
            // spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    bool connected() const { return m_socket.state() == QLocalSocket::ConnectedState; }

    // Requests and answers pair by order: the next line read is taken as this request's answer. A
    // reply with neither error nor result gives an undefined value, not nullopt.
    std::optional<QJsonValue> call(const QString &method, const QJsonObject &params = {})
    {
        QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("method"), method},
            {QStringLiteral("id"), ++m_nextID}};
        if (!params.isEmpty())
            request.insert(QStringLiteral("params"), params);
        // Compact JSON holds no line breaks, so the newline marks the end of the request.
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        // A long answer can arrive in pieces, so this waits for a whole line. The 180 s limit
        // applies to each wait for more bytes, not to the whole answer.
        while (!m_socket.canReadLine())
            if (!m_socket.waitForReadyRead(180000)) {
                m_lastError = method + QStringLiteral(": no answer");
                return std::nullopt;
            }
        const QJsonObject reply = QJsonDocument::fromJson(m_socket.readLine()).object();
        if (reply.contains(QStringLiteral("error"))) {
            m_lastError = method + QStringLiteral(": ")
                + reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
            return std::nullopt;
        }
        return reply.value(QStringLiteral("result"));
    }

    /// What the last failed call met, for the benchmark's message.
    const QString &lastError() const { return m_lastError; }

private:
    // Belongs to the thread that constructs the connection, so make and use a connection in the
    // same thread.
    QLocalSocket m_socket;
    int m_nextID = 0;
    QString m_lastError;
};

// `home` must outlive this object: the running application keeps its socket and folders there.
class RunningTessel
{
public:
    explicit RunningTessel(const QTemporaryDir &home)
        : m_socketPath(home.filePath(QStringLiteral("s.sock")))
    {
        // Starts from the caller's environment, then redirects the XDG folders so that the run
        // keeps apart from the user's own settings and data.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("TESSEL_SCRIPTING"), QStringLiteral("1"));
        env.insert(QStringLiteral("TESSEL_SCRIPTING_SOCKET"), m_socketPath);
        env.insert(QStringLiteral("TESSEL_SCRIPTING_PREFERENCES"), home.filePath(QStringLiteral("suite.plist")));
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(
            QStringLiteral(TESSEL_EXECUTABLE), {QStringLiteral("-TesselScriptingNoFilePanels"), QStringLiteral("YES")});
        // Built only now because its constructor already tries to connect, which needs the process
        // started.
        m_connection.emplace(m_socketPath);
    }
    ~RunningTessel()
    {
        call(QStringLiteral("app.quit"), {{QStringLiteral("discard"), true}});
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        // Returns at once if the process has ended; after a kill it lets QProcess collect it
        // before being destroyed.
        m_process.waitForFinished(5000);
    }

    bool connected() const { return m_connection->connected(); }
    const QString &socketPath() const { return m_socketPath; }
    qint64 processId() const { return m_process.processId(); }
    const QString &lastError() const { return m_connection->lastError(); }

    std::optional<QJsonValue> call(const QString &method, const QJsonObject &params = {})
    {
        return m_connection->call(method, params);
    }

    /// Waits until the launch's own untitled document is open.
    bool waitForLaunch()
    {
        // A failed call counts as not ready yet. The pauses alone add up to 30 s (600 times 50
        // ms).
        for (int i = 0; i < 600; ++i) {
            if (call(QStringLiteral("document.info")))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // -1 when the call fails or the answer has no such number.
    double memoryMB() { return health().value(QStringLiteral("memoryMB")).toDouble(-1); }

    /// What `app.health` answers: memory, the allocator's figures, the heap's trims.
    QJsonObject health()
    {
        const std::optional<QJsonValue> answer = call(QStringLiteral("app.health"));
        return answer ? answer->toObject() : QJsonObject();
    }

private:
    QString m_socketPath;
    QProcess m_process;
    std::optional<TesselConnection> m_connection;
};

/// A piece to open in it: `strips` strips, each showing a sequence of `events` notes; with `editing`,
/// the first strip is the active one, whose sequence the canvas edits.
inline QByteArray stripPieceBytes(int strips, int events, bool editing = false)
{
    TesselDocument document;
    QList<Strip> made;
    for (int s = 0; s < strips; ++s) {
        const QString id = QStringLiteral("SEQ%1").arg(s);
        TesselObjectPtr sequence = TesselObject::make<TesselObject>();
        sequence->adoptIdentity(id);
        sequence->setValueForKey(TCValue(id), TCKey("name"));
        // Notes start 0.25 apart and last 0.2, so they never overlap. Pitches run from 48 to 83
        // and repeat: note 36 starts at 9.0 with pitch 48 again.
        for (int e = 0; e < events; ++e) {
            TesselObjectPtr note = TesselObject::make<TesselObject>();
            note->setValueForKey(TCValue(e * 0.25), TCKey("start"));
            note->setValueForKey(TCValue(0.2), TCKey("duration"));
            note->setValueForKey(TCValue(48 + e % 36), TCKey("pitch"));
            sequence->addSubObject(note, false);
        }
        sequence->updateDuration();
        document.model().objects().push_back(sequence);
        Strip strip;
        strip.id = QStringLiteral("STRIP%1").arg(s);
        strip.name = id;
        StripLayer layer;
        layer.id = strip.id + QStringLiteral("-L1");
        layer.name = QStringLiteral("Layer");
        layer.containerType = QStringLiteral("Volume");
        // Ties the layer to its sequence, which took the same id through adoptIdentity.
        layer.objectID = id;
        strip.layers = {layer};
        strip.activeLayerID = layer.id;
        strip.height = 40;
        strip.playerKind = QStringLiteral("midi");
        made.append(strip);
    }
    document.strips().setStrips(made);
    if (editing && !made.isEmpty())
        document.strips().setActiveStripID(made.first().id);
    document.resetObjectIndex();
    return document.snapshot(std::nullopt).value_or(QByteArray());
}

/// `stripPieceBytes` written to `path`; false when it could not be.
inline bool writeStripPiece(const QString &path, int strips, int events)
{
    QFile file(path);
    // `> 0` rejects both a failed write (-1) and an empty snapshot (0 bytes).
    return file.open(QIODevice::WriteOnly) && file.write(stripPieceBytes(strips, events)) > 0;
}
