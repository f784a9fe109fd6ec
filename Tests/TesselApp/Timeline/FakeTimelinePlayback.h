/*
 * Implements the playback interface with fields that a test sets and reads directly, so time moves
 * only when the test or a start changes `clock`. Starts and taps are also logged in order.
 */
#pragma once

#include "TesselApp/Timeline/TimelinePlaybackTarget.h"

#include <utility>
#include <vector>

/// The document's run and the host's clock as plain fields.
class FakePlayback : public TimelinePlaybackTarget
{
public:
    bool isPlaying() const override { return playing; }
    void startPlayback(double from) override
    {
        playing = true;
        startTime = from;
        clock = from;
        starts.push_back(from);
    }
    // The clock and start time stay, so the stop position can still be read.
    void stopPlayback() override { playing = false; }
    double playbackStartTime() const override { return startTime; }
    double currentTime() const override { return clock; }
    double interpolatedCurrentTime() const override { return clock; }
    void setVideoPreviewTime(double time) override { videoPreviewTime = time; }
    bool tapEventDuringPlayback(double time, double duration) override
    {
        // Logged even when the tap is set to fail.
        taps.push_back({time, duration});
        return tapSucceeds;
    }

    bool playing = false;
    double startTime = 0;
    double clock = 0;
    double videoPreviewTime = -1;
    bool tapSucceeds = true;
    std::vector<double> starts;
    std::vector<std::pair<double, double>> taps;
};
