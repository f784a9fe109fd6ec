#pragma once

#include "TesselApp/Spectral/FFTEditorCanvasState.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

class FFTEditorCanvasView;
class LevelMeterBar;
class QLabel;
class QTimer;
class TesselButton;

/// The one view of the spectral editor window: the top bar with the Change, Gate and Partials
/// groups, the 190-point left bar (tools and their settings, the selection, the readout, time,
/// frequency and view controls, the analysis summary), the canvas area and the transport bar. It
/// observes the editor state and runs the snapshot refresh, the lasso's closing and the debounced
/// write-back of edits into the object.
class FFTEditorView : public QWidget
{
public:
    /// `reservesToolSettings`: the measuring copy keeps room for the tallest tool settings.
    FFTEditorView(
        FFTEditorState &state, const QString &objectName, bool reservesToolSettings, QWidget *parent = nullptr);
    ~FFTEditorView() override;

    FFTEditorState &state() const { return m_state; }
    FFTEditorCanvasState &canvas() const { return *m_canvas; }
    FFTEditorCanvasView *canvasView() const { return m_canvasView; }
    /// What the play button does (the window's toggle; the state's own by default).
    void setPlayAction(std::function<void()> togglePlay) { m_togglePlay = std::move(togglePlay); }
    /// The help button (and the window's help items) ask for this topic.
    static QString helpTopic() { return QStringLiteral("The FFT Editor"); }
    /// A button of the top bar or the left bar by its title, for tests.
    TesselButton *button(const QString &title) const;
    QLabel *readoutLabel() const { return m_readout; }
    QLabel *transportTime() const { return m_transportTime; }
    /// The preview's level meter at the foot of the left bar, while there is an engine.
    LevelMeterBar *previewMeter() const { return m_meter; }
    /// Writes the edits into the object now (the 600 ms debounce's end).
    void flush();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeTopBar();
    QWidget *makeLeftBar();
    QWidget *makeTransportBar();
    QWidget *makeToolPalette();
    TesselButton *actionButton(const QString &title, std::function<void()> action, const QString &tip = {});
    void refreshControls();
    void refreshReadout();
    void scheduleSnapshot();
    void revisionChanged();
    void rebuildMeter();

    FFTEditorState &m_state;
    QString m_objectName;
    bool m_reservesToolSettings;
    FFTEditorCanvasState *m_canvas;
    FFTEditorCanvasView *m_canvasView = nullptr;
    std::vector<std::function<void()>> m_refreshers;
    QList<TesselButton *> m_buttons;
    QLabel *m_readout = nullptr;
    QLabel *m_transportTime = nullptr;
    QWidget *m_meterBlock = nullptr;
    LevelMeterBar *m_meter = nullptr;
    QTimer *m_flushTimer;
    bool m_snapshotScheduled = false;
    std::function<void()> m_togglePlay;
};
