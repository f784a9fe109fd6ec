#pragma once

#include "TesselApp/Timeline/TransportTexts.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class TesselDocument;
class TesselSmallMenu;
class TesselSymbolButton;
class TimelinePaneModel;
class TransportBarLayout;
class TransportButton;

/// The bottom row of the timeline: the pool's auxiliary-panel menu and the logs button on the
/// left, jump to start, play or stop, pause and the time in the middle, the inspector's menu on
/// the right. It places the playhead when playback stops by itself.
class TimelineTransportBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr double gap = 8;
    static constexpr int padding = 10;
    static constexpr int timeRefreshMilliseconds = 1000 / 15;

    TimelineTransportBar(TesselDocument &document, TimelinePaneModel &model, QWidget *parent = nullptr);

    /// Every measurement of the bar's groups: max(⌈W + 20⌉, 470).
    void setOnMeasured(std::function<void(double)> onMeasured);
    /// Lets go of the document before it is released.
    void detachDocument();

    TransportButton *jumpButton() const { return m_jump; }
    TransportButton *playButton() const { return m_play; }
    TransportButton *pauseButton() const { return m_pause; }
    QLabel *timeLabel() const { return m_time; }
    TesselSymbolButton *logsButton() const { return m_logs; }
    TesselSmallMenu *poolMenu() const { return m_poolMenu; }
    TesselSmallMenu *inspectorMenu() const { return m_inspectorMenu; }
    bool isTimeRefreshRunning() const { return m_timeRefresh.isActive(); }
    TransportLogs logs() const;
    /// The logs button's look: its symbol and whether it is drawn in orange.
    static QString logsSymbol(bool problems, bool activity);

    /// Refreshes every part from the document.
    void refresh();

private:
    void refreshTime();
    void refreshLogs();
    void refreshMenus();

    QPointer<TesselDocument> m_document;
    TimelinePaneModel &m_model;
    TransportBarLayout *m_layout = nullptr;
    QWidget *m_left = nullptr;
    QWidget *m_middle = nullptr;
    QWidget *m_right = nullptr;
    TesselSmallMenu *m_poolMenu = nullptr;
    TesselSymbolButton *m_logs = nullptr;
    TransportButton *m_jump = nullptr;
    TransportButton *m_play = nullptr;
    TransportButton *m_pause = nullptr;
    QLabel *m_time = nullptr;
    TesselSmallMenu *m_inspectorMenu = nullptr;
    QTimer m_timeRefresh;
    QList<QMetaObject::Connection> m_connections;
};
