// How long the real document window's event loop is held by two things that once froze it: the
// first Play of a host (the sound system's stream opened) on a JACK dummy server the benchmark
// starts itself, beside the second Play of the same host and an idle turn in the same run; and an
// inspector edit of the duration of 300 selected events, each of which has a link reading its
// duration through a transfer expression that never ends, beside the same edit with the transfer
// x * 2 (the anchor), the edit after it included; and File > Add Audio File, Ready to Play of a WAV
// of 634 s beside the same of 1 s (the anchor). Each is the longest turn of the event loop from the
// step until the window settles (what a ping would wait).
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/ParameterLink.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/Views/PlaybackMenu.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtGui/QAction>

#include "BenchmarkTiming.h"
#include "JackDummyServer.h"
#include "TimelineStrips.h"
#include "WindowPiece.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

using WindowBench::longestTurn;
using WindowBench::quiet;
using WindowBench::WindowPiece;

TimelineStripsShape oneStrip(int events)
{
    return {1, 1, events, 120, events * 0.25, false,
        [](int, int, int e) { return TimelineEventPlace{e * 0.25, 0.2, -60.0 + (e * 7 % 60)}; }};
}

/// The first Play of the host through the window's Play action (`first_play_ms`), then, after a
/// stop, its second (`second_play_ms`, the anchor), each until the clock has run 0.2 s;
/// `idle_turn_ms` the longest turn with nothing to do.
void BM_WindowFirstPlay(benchmark::State &state)
{
    JackDummyServer server(QStringLiteral("tessel-bench-first-play"));
    if (server.client == nullptr) {
        state.SkipWithError("the JACK dummy server did not start");
        return;
    }
    // Installed before the window is made: its transport asks for the host it was given.
    TesselAudioHost host;
    PlaybackMenu::install(&host);
    const auto uninstall = qScopeGuard([] { PlaybackMenu::install(nullptr); });
    WindowPiece piece(oneStrip(400), 10, [](TesselDocument &made) {
        QList<Strip> assigned = made.strips().strips();
        for (Strip &strip : assigned)
            strip.playerKind = QStringLiteral("midi");
        made.strips().setStrips(assigned);
    });
    if (!piece.isOpen()) {
        state.SkipWithError("the piece did not open in its window");
        return;
    }
    QAction *play = piece.action("playAction");
    if (!play) {
        state.SkipWithError("no Play action");
        return;
    }
    DocumentPlayback &playback = piece.document().playback();
    double first = 1e300, second = 1e300;
    for (auto _ : state) {
        const auto playing = [&] { return playback.isPlaying() && host.currentTime() > 0.2; };
        const auto stop = [&] {
            play->trigger();
            quiet();
            return !playback.isPlaying();
        };
        const double firstPlay = longestTurn([&] { play->trigger(); }, playing);
        if (!playback.isPlaying() || !stop()) {
            const std::string why = "the first Play did not start, or did not stop: playing "
                + std::to_string(playback.isPlaying()) + " at " + std::to_string(host.currentTime()) + " "
                + piece.document().notices().errorMessage().value_or(QString()).toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
        const double secondPlay = longestTurn([&] { play->trigger(); }, playing);
        if (!playback.isPlaying() || !stop()) {
            state.SkipWithError("the second Play did not start, or did not stop");
            return;
        }
        first = std::min(first, firstPlay);
        second = std::min(second, secondPlay);
        state.SetIterationTime(firstPlay);
    }
    state.counters["first_play_ms"] = first * 1000;
    state.counters["second_play_ms"] = second * 1000;
    state.counters["idle_turn_ms"] = longestTurn([] {}) * 1000;
    state.counters["target_ms"] = 16;
}
BENCHMARK(BM_WindowFirstPlay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The duration of each of 300 selected events set to 0.4 through the inspector, then to 0.5; each
/// event's "gain" follows its duration through a transfer: x * 2 (`runaway` 0, the anchor) or a
/// loop of its own text that never ends (`runaway` 1). `checked`: the gains read what the links
/// give (twice the duration, or the duration itself where the transfer gave up).
void BM_WindowTransferEdit(benchmark::State &state)
{
    constexpr int events = 300;
    const bool runaway = state.range(0) != 0;
    WindowPiece piece(oneStrip(events), 10, [runaway](TesselDocument &made) {
        int i = 0;
        for (const TesselObjectPtr &sequence : made.model().objects())
            for (const TesselObjectPtr &event : sequence->subObjects()) {
                const QString transfer = runaway
                    ? QStringLiteral("Function('whi'+'le(1){}')() + %1").arg(i++)
                    : QStringLiteral("x * 2");
                event->setValueForKey(
                    TCValue(ParameterLink{event->uuid(), QStringLiteral("duration"), transfer}.parameterLinkRecord()),
                    TCKey("gainLink"));
            }
    });
    if (!piece.isOpen()) {
        state.SkipWithError("the piece did not open in its window");
        return;
    }
    TesselDocument &document = piece.document();
    const auto gainsRead = [&](double duration) {
        for (const TesselObjectPtr &event : document.canvas().editedSequence()->subObjects()) {
            const double gain = event->valueForKey(u"gain").realValue();
            if (std::abs(gain - 2 * duration) > 1e-9 && (!runaway || std::abs(gain - duration) > 1e-9))
                return false;
        }
        return true;
    };
    double firstEdit = 1e300, secondEdit = 1e300;
    bool checked = true;
    for (auto _ : state) {
        piece.selectEveryEditedEvent();
        quiet();
        const double made = longestTurn(
            [&] { document.inspector().setParameterForSelection(QStringLiteral("duration"), QStringLiteral("0.4")); });
        checked = checked && gainsRead(0.4);
        const double again = longestTurn(
            [&] { document.inspector().setParameterForSelection(QStringLiteral("duration"), QStringLiteral("0.5")); });
        checked = checked && gainsRead(0.5);
        firstEdit = std::min(firstEdit, made);
        secondEdit = std::min(secondEdit, again);
        state.SetIterationTime(made + again);
    }
    state.counters["first_edit_ms"] = firstEdit * 1000;
    state.counters["second_edit_ms"] = secondEdit * 1000;
    state.counters["checked"] = checked ? 1 : 0;
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_WindowTransferEdit)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("runaway")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// Answers every Open panel with one file.
class OneFilePanel : public FilePanelService
{
public:
    explicit OneFilePanel(QString path)
        : m_path(std::move(path))
    { }
    QStringList chooseFilesToOpen(const OpenRequest &) override { return {m_path}; }
    std::optional<QString> chooseSaveDestination(const SaveRequest &) override { return std::nullopt; }

private:
    QString m_path;
};

/// A 16-bit stereo WAV of `seconds` at 44.1 kHz, a slow sweep in both channels.
bool writeWav(const QString &path, int seconds)
{
    constexpr int rate = 44100;
    constexpr int channels = 2;
    const quint32 frames = quint32(seconds) * rate;
    const quint32 dataBytes = frames * channels * 2;
    QByteArray header;
    const auto u32 = [&](quint32 v) { v = qToLittleEndian(v); header.append(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&](quint16 v) { v = qToLittleEndian(v); header.append(reinterpret_cast<const char *>(&v), 2); };
    header.append("RIFF");
    u32(36 + dataBytes);
    header.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    header.append("data");
    u32(dataBytes);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size())
        return false;
    std::vector<qint16> block(std::size_t(rate) * channels);
    for (int s = 0; s < seconds; ++s) {
        for (int f = 0; f < rate; ++f) {
            const auto value = qint16(8000 * std::sin(2 * M_PI * (110 + s) * f / rate));
            block[std::size_t(f) * 2] = qToLittleEndian(value);
            block[std::size_t(f) * 2 + 1] = qToLittleEndian(value);
        }
        const auto bytes = qint64(block.size() * sizeof(qint16));
        if (file.write(reinterpret_cast<const char *>(block.data()), bytes) != bytes)
            return false;
    }
    return true;
}

/// File > Add Audio File, Ready to Play of a WAV of `seconds` through the window's menu item, until
/// its strip shows: the longest turn (`ready_ms`) beside its seconds of sound.
void BM_WindowReadyToPlay(benchmark::State &state)
{
    const int seconds = int(state.range(0));
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("Long.wav"));
    if (!writeWav(wav, seconds)) {
        state.SkipWithError("the WAV could not be written");
        return;
    }
    // The envelope comes from the built-in function, as in the application.
    if (!TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("Audio2Envelope")))
        TesselPlugins::registerAll();
    OneFilePanel panel(wav);
    FilePanelService::install(&panel);
    const auto uninstall = qScopeGuard([] { FilePanelService::install(nullptr); });
    WindowPiece piece(oneStrip(10), 5);
    QAction *ready = piece.isOpen() ? piece.action("addAudioFileReadyToPlayAction") : nullptr;
    if (!ready) {
        state.SkipWithError("no window or no Ready to Play item");
        return;
    }
    DocumentStrips &strips = piece.document().strips();
    double longest = 1e300;
    for (auto _ : state) {
        const qsizetype before = strips.strips().size();
        const double held = longestTurn([&] { ready->trigger(); }, [&] { return strips.strips().size() > before; });
        if (strips.strips().size() <= before) {
            state.SkipWithError("no strip came");
            return;
        }
        longest = std::min(longest, held);
        state.SetIterationTime(held);
    }
    state.counters["ready_ms"] = longest * 1000;
    state.counters["target_ms"] = 50;
}
BENCHMARK(BM_WindowReadyToPlay)
    ->Arg(1)
    ->Arg(634)
    ->ArgName("seconds")
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
