#pragma once

#include "ContainerKinds/FFTColourPopover.h"
#include "ContainerKinds/SpectrogramJob.h"
#include "Values/ContainerGeometry.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QTimer;

struct FFTSpectrogramInputs
{
    FFTAxisScale scale = FFTAxisScale::log;
    FFTSnapshot snapshot;
    ContainerGeometry geometry;
    double floorDB = -78;
    double contrast = 1;
    double referenceHz = 440;
    QColor defaultMidColour = QColor(200, 60, 20);
    QColor defaultHighColour = QColor(255, 240, 160);
    bool allowsColourPicker = false;
    /// Extra value span rendered above and below, as a multiple of the visible one; below 0 is 0.
    double verticalOverdraw = 0;
    QString emptyMessage;

    friend bool operator==(const FFTSpectrogramInputs &, const FFTSpectrogramInputs &) = default;
};

struct FFTSpectrogramCallbacks
{
    std::function<void(const QColor &mid, const QColor &high)> onColoursChange;
    std::function<void()> onColoursEditEnd;
};

/// A spectrum drawn as a spectrogram. Pixels are never made on the main thread: renders run one at
/// a time on a shared pool, the newest waiting job replacing an older one; the last finished image
/// is drawn moved and stretched while a newer one is pending, and an edit of some frames re-renders
/// only their columns. A double-click opens the colour popover when allowed.
class FFTSpectrogramView : public QWidget
{
public:
    /// Runs a render job somewhere and returns; tests run it at once.
    using Executor = std::function<void(std::function<void()>)>;

    explicit FFTSpectrogramView(QWidget *parent = nullptr);
    ~FFTSpectrogramView() override;

    /// The newest callbacks are always installed.
    void setInputs(const FFTSpectrogramInputs &inputs, const FFTSpectrogramCallbacks &callbacks);
    const FFTSpectrogramInputs &inputs() const { return m_inputs; }
    void setExecutor(Executor executor) { m_executor = std::move(executor); }

    QColor midColour() const;
    QColor highColour() const;
    SpectrogramRenderKey currentKey() const;
    /// The window and pixel height of a full render.
    static std::pair<SpectrogramRenderKey::Window, int> tallWindow(const SpectrogramRenderKey &key, double overdraw);
    /// Sends a job unless the cached render still covers the view.
    void requestRenderIfNeeded(
        const SpectrogramRenderKey &key, double visibleStart, double visibleSeconds, int viewportWidth);
    /// The debounce timer's end, for tests that drive time themselves.
    void debounceElapsed();

    const std::optional<SpectrogramCachedRender> &cached() const { return m_cached; }
    int jobsSent() const { return m_jobsSent; }
    const std::optional<SpectrogramRenderJob> &lastJob() const { return m_lastJob; }
    FFTColourPopover *colourPopover() const { return m_popover.data(); }
    void openColourPopover();

    static void drawEdgeSmear(QPainter &painter, const QPixmap &image, const QRectF &rect, QSizeF canvas);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Layout
    {
        SpectrogramRenderKey key;
        double visibleStart = 0;
        double visibleSeconds = 0;
        int width = 1;
        int height = 1;
    };
    /// What the worker and the view share; outlives the view while a render runs.
    struct Channel
    {
        std::mutex mutex;
        std::optional<SpectrogramRenderJob> waiting;
        bool running = false;
        std::atomic<bool> cancelled{false};
    };

    Layout layout() const;
    void layoutChanged();
    void send(const SpectrogramRenderJob &job);
    void runNext();
    void finished(const SpectrogramRenderJob &job, std::optional<std::pair<QByteArray, QImage>> result);

    FFTSpectrogramInputs m_inputs;
    FFTSpectrogramCallbacks m_callbacks;
    Executor m_executor;
    std::shared_ptr<Channel> m_channel = std::make_shared<Channel>();
    std::optional<SpectrogramCachedRender> m_cached;
    bool m_streamOpen = false;
    std::optional<SpectrogramRenderJob> m_lastLayoutJob;
    std::optional<int> m_lastConfirmedWidth;
    std::int64_t m_pendingGeneration = 0;
    std::int64_t m_timerGeneration = 0;
    std::optional<Layout> m_pendingLayout;
    QTimer *m_debounce = nullptr;
    int m_jobsSent = 0;
    std::optional<SpectrogramRenderJob> m_lastJob;
    QPointer<FFTColourPopover> m_popover;
};
