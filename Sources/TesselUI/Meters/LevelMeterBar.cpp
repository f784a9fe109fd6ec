/*
 * Lays out the meter view with an optional fader and decides when the meters redraw. No levels are
 * pushed: a timer only asks the view to update, and the view's paint calls back through the level
 * source with the current clock time. The frame timer runs while the strip is both playing and
 * visible; the settle timer takes over for a limited time when playback stops.
 */
#include "Meters/LevelMeterBar.h"

#include "Meters/LevelMeterView.h"

#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>

#include <chrono>

LevelMeterBar::LevelMeterBar(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("levelMeterBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The gap is truncated to whole pixels, as QHBoxLayout takes an int.
    row->setSpacing(int(m_inputs.faderSpacing));

    m_meters = new LevelMeterView(this);
    m_meters->setRange(floorDB, headroomDB);
    m_meters->setChannelCount(m_inputs.channelCount);
    // The closure reads m_inputs and the clock at each call, so a clock set later takes effect at
    // the next paint.
    m_meters->setLevelSource(
        [this] { return m_inputs.levels ? m_inputs.levels(now()) : std::vector<MeterChannelLevel>{}; });
    m_meters->setOnClearMaxRecorded([this](int channel) {
        if (m_inputs.clearMaxRecorded)
            m_inputs.clearMaxRecorded(channel);
        m_meters->update();
    });
    // Both parts take all the height they are offered; a grid also takes the width.
    row->addWidget(m_meters, 1);
    if (m_inputs.faderGain) {
        m_fader = new MasterFaderView(*m_inputs.faderGain, this);
        row->addWidget(m_fader, 0);
    }
    row->addStretch(0);

    m_frameTimer = new QTimer(this);
    m_frameTimer->setTimerType(Qt::PreciseTimer);
    // Integer division makes this 16 ms.
    m_frameTimer->setInterval(1000 / 60);
    connect(m_frameTimer, &QTimer::timeout, m_meters, qOverload<>(&QWidget::update));
    // A new widget is not visible yet, so the timer stays stopped here even when isPlaying is set;
    // showEvent starts it.
    updateFrameTimer();
}

LevelMeterBar::~LevelMeterBar() = default;

double LevelMeterBar::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void LevelMeterBar::setClock(Clock clock)
{
    // Copied here and moved below, so that the meters and the fader run on the same clock.
    m_clock = clock;
    if (m_fader)
        m_fader->setClock(std::move(clock));
}

void LevelMeterBar::setPlaying(bool playing)
{
    // A repeated stop must not reach startSettling, which would push the end of settling out
    // again.
    if (playing == m_inputs.isPlaying)
        return;
    m_inputs.isPlaying = playing;
    if (playing)
        stopSettling();
    else
        startSettling();
    // Reads m_inputs.isPlaying, so it has to follow the assignment above.
    updateFrameTimer();
    m_meters->update();
}

void LevelMeterBar::setChannelCount(std::optional<int> count)
{
    m_inputs.channelCount = count;
    m_meters->setChannelCount(count);
}

bool LevelMeterBar::isSettling() const
{
    return m_settleTimer != nullptr && m_settleTimer->isActive();
}

bool LevelMeterBar::isFollowingFrames() const
{
    return m_frameTimer->isActive();
}

void LevelMeterBar::startSettling()
{
    // Drops a timer left from an earlier stop, so at most one exists.
    stopSettling();
    // A deadline on the clock of now(), not a count of ticks: a start at 100 s ends at the first
    // tick from 107.1 s on, however many ticks were late.
    m_settleEnd = now() + settleDuration;
    m_settleTimer = new QTimer(this);
    m_settleTimer->setTimerType(Qt::PreciseTimer);
    m_settleTimer->setInterval(1000 / 60);
    connect(m_settleTimer, &QTimer::timeout, this, &LevelMeterBar::settleTimerFired);
    m_settleTimer->start();
}

void LevelMeterBar::stopSettling()
{
    delete m_settleTimer;
    m_settleTimer = nullptr;
}

void LevelMeterBar::settleTimerFired()
{
    // The method is public, so a call without a running timer has to do nothing.
    if (m_settleTimer == nullptr || !m_settleTimer->isActive())
        return;
    // The timer is stopped rather than deleted because this normally runs inside its own timeout
    // signal. Afterwards hasSettleTimer() is still true while isSettling() is false.
    if (now() >= m_settleEnd) {
        // Inert until the next start or stop.
        m_settleTimer->stop();
        return;
    }
    ++m_settleTick;
    m_meters->update();
}

void LevelMeterBar::updateFrameTimer()
{
    if (m_inputs.isPlaying && isVisible())
        m_frameTimer->start();
    else
        m_frameTimer->stop();
}

void LevelMeterBar::showEvent(QShowEvent *event)
{
    updateFrameTimer();
    QWidget::showEvent(event);
}

void LevelMeterBar::hideEvent(QHideEvent *event)
{
    // Settling cut short by hiding is not resumed by the next show, whereas the frame timer is
    // restarted there if playback is still on.
    stopSettling();
    updateFrameTimer();
    QWidget::hideEvent(event);
}
