#pragma once

#include "TesselApp/Spectral/FFTEditorCanvasState.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class FFTPlayheadLine;
class FFTSpectrogramView;
class FFTVerticalScrollBar;
class QLabel;
class QTimer;
class TimeRulerView;
class TimeScrollBar;
class TimelineScrollCatcher;

/// The spectrogram with everything over it, taking the pointer: drags, hover, the cursor, the wheel
/// and pinch. Its layers are mouse-transparent children: the spectrogram, the grid, fill and tool
/// previews, the marching ants, the start marker, the playhead line and the notice.
/// The time the preview is heard at now, extrapolated between renders; nothing without an engine.
std::optional<double> fftPreviewTime(const FFTEditorState &state);

class FFTSpectrogramStack : public QWidget
{
public:
    FFTSpectrogramStack(FFTEditorCanvasState &canvas, QWidget *parent = nullptr);

    FFTSpectrogramView *spectrogram() const { return m_spectrogram; }
    FFTPlayheadLine *playhead() const { return m_playhead; }
    QWidget *antsLayer() const { return m_ants; }
    QLabel *noticeLabel() const { return m_notice; }
    /// Seconds for the ants; tests set a fixed time.
    void setAntsClock(std::function<double()> clock) { m_antsClock = std::move(clock); }
    void refreshSpectrogram();
    void refreshNotice();
    /// The cursor rule for the keys held now (or the given ones, from a key event).
    void applyCursor(std::optional<Qt::KeyboardModifiers> held = std::nullopt);
    void repaintOverlays();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    FFTEditorModifiers modifiers(Qt::KeyboardModifiers handled) const;
    void followSelection();

    FFTEditorCanvasState &m_canvas;
    FFTSpectrogramView *m_spectrogram;
    QWidget *m_overlay;
    QWidget *m_ants;
    QWidget *m_marker;
    FFTPlayheadLine *m_playhead;
    QLabel *m_notice;
    QTimer *m_antsTimer;
    TimelineScrollCatcher *m_catcher;
    std::function<double()> m_antsClock;
    std::optional<QPointF> m_press;
    /// The right button drags as Control does (as its click is Control's click).
    Qt::MouseButton m_pressButton = Qt::LeftButton;
};

/// The canvas area of the spectral editor: the time ruler over the spectrogram stack over the
/// scroll-bar row, and the frequency scroller beside them.
class FFTEditorCanvasView : public QWidget
{
public:
    FFTEditorCanvasView(FFTEditorCanvasState &canvas, QWidget *parent = nullptr);

    FFTSpectrogramStack *stack() const { return m_stack; }
    TimeRulerView *ruler() const { return m_ruler; }
    TimeScrollBar *scrollBar() const { return m_scrollBar; }
    FFTVerticalScrollBar *frequencyScroller() const { return m_frequency; }
    /// Re-reads the geometry into the ruler, the scroll bars and the layers.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FFTEditorCanvasState &m_canvas;
    TimeRulerView *m_ruler;
    FFTSpectrogramStack *m_stack;
    TimeScrollBar *m_scrollBar;
    FFTVerticalScrollBar *m_frequency;
    std::optional<QPointF> m_rulerPress;
};
