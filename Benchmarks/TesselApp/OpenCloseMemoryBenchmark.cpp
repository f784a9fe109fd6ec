// Memory the running application keeps after each open and close of a piece of 64 strips of 1,000
// events, read over the scripting socket (`app.health`), beside a piece of 3 small strips in the same
// process as the anchor. The figure that counts is the growth from the first cycle to the last.
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QLocalSocket>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

constexpr int cycles = 20;

/// `strips` strips, each showing a sequence of `events` notes.
QByteArray pieceBytes(int strips, int events)
{
    TesselDocument document;
    QList<Strip> made;
    for (int s = 0; s < strips; ++s) {
        const QString id = QStringLiteral("SEQ%1").arg(s);
        TesselObjectPtr sequence = TesselObject::make<TesselObject>();
        sequence->adoptIdentity(id);
        sequence->setValueForKey(TCValue(id), TCKey("name"));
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
        layer.objectID = id;
        strip.layers = {layer};
        strip.activeLayerID = layer.id;
        strip.height = 40;
        strip.playerKind = QStringLiteral("midi");
        made.append(strip);
    }
    document.strips().setStrips(made);
    document.resetObjectIndex();
    return document.snapshot(std::nullopt).value_or(QByteArray());
}

/// The real application, offscreen, in folders of its own, driven over its socket.
class RunningTessel
{
public:
    explicit RunningTessel(const QTemporaryDir &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("TESSEL_SCRIPTING"), QStringLiteral("1"));
        env.insert(QStringLiteral("TESSEL_SCRIPTING_SOCKET"), home.filePath(QStringLiteral("s.sock")));
        env.insert(QStringLiteral("TESSEL_SCRIPTING_PREFERENCES"), home.filePath(QStringLiteral("suite.plist")));
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(
            QStringLiteral(TESSEL_EXECUTABLE), {QStringLiteral("-TesselScriptingNoFilePanels"), QStringLiteral("YES")});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            m_socket.connectToServer(home.filePath(QStringLiteral("s.sock")));
            if (m_socket.waitForConnected(200))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~RunningTessel()
    {
        call(QStringLiteral("app.quit"), {{QStringLiteral("discard"), true}});
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool connected() const { return m_socket.state() == QLocalSocket::ConnectedState; }

    std::optional<QJsonValue> call(const QString &method, const QJsonObject &params = {})
    {
        QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("method"), method},
            {QStringLiteral("id"), ++m_nextID}};
        if (!params.isEmpty())
            request.insert(QStringLiteral("params"), params);
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        while (!m_socket.canReadLine())
            if (!m_socket.waitForReadyRead(180000))
                return std::nullopt;
        const QJsonObject reply = QJsonDocument::fromJson(m_socket.readLine()).object();
        if (reply.contains(QStringLiteral("error")))
            return std::nullopt;
        return reply.value(QStringLiteral("result"));
    }

    /// Waits until the launch's own untitled document is open.
    bool waitForLaunch()
    {
        for (int i = 0; i < 600; ++i) {
            if (call(QStringLiteral("document.info")))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    double memoryMB()
    {
        const std::optional<QJsonValue> health = call(QStringLiteral("app.health"));
        return health ? health->toObject().value(QStringLiteral("memoryMB")).toDouble() : -1;
    }

private:
    QProcess m_process;
    QLocalSocket m_socket;
    int m_nextID = 0;
};

void BM_OpenCloseMemory(benchmark::State &state)
{
    const int strips = int(state.range(0));
    const int events = int(state.range(1));
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("piece.tessel"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pieceBytes(strips, events)) <= 0) {
            state.SkipWithError("the piece could not be written");
            return;
        }
    }
    for (auto _ : state) {
        RunningTessel tessel(home);
        if (!tessel.connected() || !tessel.waitForLaunch()) {
            state.SkipWithError("Tessel did not answer on its socket");
            return;
        }
        double first = 0;
        double last = 0;
        std::printf("%d strips of %d events, MB after each open and close:", strips, events);
        for (int cycle = 0; cycle < cycles; ++cycle) {
            if (!tessel.call(QStringLiteral("document.open"),
                    {{QStringLiteral("path"), path}, {QStringLiteral("discard"), true}})
                || !tessel.call(QStringLiteral("document.close"), {{QStringLiteral("discard"), true}})) {
                state.SkipWithError("an open or close failed");
                return;
            }
            // Windows and views go with deleteLater: a main-thread round trip lets them.
            tessel.call(QStringLiteral("app.mainPing"));
            last = tessel.memoryMB();
            if (cycle == 0)
                first = last;
            std::printf(" %.1f", last);
        }
        std::printf("\n");
        state.counters["first_MB"] = first;
        state.counters["last_MB"] = last;
        state.counters["kept_MB"] = last - first;
        state.counters["target_kept_MB"] = 10;
    }
}
// The small piece first: its growth is the anchor.
BENCHMARK(BM_OpenCloseMemory)->Args({3, 3})->Args({64, 1000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
