#pragma once

#include "Meters/MasterFaderView.h"
#include "Meters/MeterChannelLevel.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

class LevelMeterView;
class QTimer;

/// The meter strip as windows place it: the meters between −60 and 0 dB and, when a gain is
/// bound, the master fader beside them. While playing it redraws on every display frame (60 Hz);
/// after playback stops it keeps redrawing for 7.1 s while the meters settle; otherwise it redraws
/// only with its window. Each redraw asks `levels` once.
class LevelMeterBar : public QWidget
{
    Q_OBJECT

public:
    /// Steady-clock seconds, the clock of the level sources.
    using Clock = std::function<double()>;

    struct Inputs
    {
        /// Per-channel levels at a display time, channel 0 first.
        std::function<std::vector<MeterChannelLevel>(double time)> levels;
        /// Clears the max recorded level of a 0-based channel.
        std::function<void(int channel)> clearMaxRecorded;
        /// The fader's gain (an audio host's master volume, or any other); none: no fader.
        std::optional<MasterFaderView::GainBinding> faderGain;
        /// The number of bars wanted; absent or below 1: one per level.
        std::optional<int> channelCount;
        /// Gap between the meters and the fader.
        double faderSpacing = 10;
        bool isPlaying = false;
    };

    static constexpr double floorDB = -60;
    static constexpr double headroomDB = 0;
    static constexpr double settleDuration = 7.1;

    explicit LevelMeterBar(Inputs inputs, QWidget *parent = nullptr);
    ~LevelMeterBar() override;

    /// Starting playback cancels settling; stopping it starts 7.1 s of settling redraws.
    void setPlaying(bool playing);
    bool isPlaying() const { return m_inputs.isPlaying; }
    void setChannelCount(std::optional<int> count);
    void setClock(Clock clock);

    LevelMeterView *meters() const { return m_meters; }
    MasterFaderView *fader() const { return m_fader; }

    int settleTick() const { return m_settleTick; }
    /// Whether the settling timer exists and still fires.
    bool isSettling() const;
    bool hasSettleTimer() const { return m_settleTimer != nullptr; }
    /// One fire of the settling timer: a redraw, or the end of settling once 7.1 s have passed.
    void settleTimerFired();
    bool isFollowingFrames() const;

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void startSettling();
    void stopSettling();
    void updateFrameTimer();
    double now() const;

    Inputs m_inputs;
    Clock m_clock;
    LevelMeterView *m_meters = nullptr;
    MasterFaderView *m_fader = nullptr;
    QTimer *m_frameTimer = nullptr;
    QTimer *m_settleTimer = nullptr;
    double m_settleEnd = 0;
    int m_settleTick = 0;
};
