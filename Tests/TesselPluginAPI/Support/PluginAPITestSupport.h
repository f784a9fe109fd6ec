#pragma once

#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace PluginAPITest {

/// Captures what is logged under "de.dravolt.tessel.plugins" while it lives.
class PluginLogCapture
{
public:
    PluginLogCapture();
    ~PluginLogCapture();
    PluginLogCapture(const PluginLogCapture &) = delete;
    PluginLogCapture &operator=(const PluginLogCapture &) = delete;

    const QStringList &lines() const;
};

/// Empties the function and recipe registries before and after each test.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

/// Registers the toy functions under their current names: Normalise, TimeQuantisation, Coll2Seq,
/// JoinSimilar, Probe, Mix, Thrower, NeedsFFT, NeedsAudioFile, NeedsDataFile.
void registerToyFunctions();

/// Every object the Probe function received, in order (cleared by RegistryTest).
std::vector<TesselObjectPtr> &probedObjects();

/// The "trace" text of an object: the toy functions append their names to it.
QString traceOf(const TesselObjectPtr &object);
TesselObjectPtr objectWithTrace(const QString &trace);

/// A player that records every call.
class RecordingPlayer : public TesselPlayer
{
public:
    void begin() override { calls.append(QStringLiteral("begin")); }
    bool canPlay(const PlayableEvent &event) override;
    std::optional<QString> schedule(const PlayableEvent &event) override;
    void stop() override { calls.append(QStringLiteral("stop")); }
    bool isPlaying() const override { return playing; }

    QStringList calls;
    std::vector<PlayableEvent> scheduled;
    bool playing = false;
};

} // namespace PluginAPITest
