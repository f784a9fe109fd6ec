#pragma once

#include "Values/StripLayout.h"
#include "Values/StripPlaybackRowInputs.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class TesselSmallMenu;
class TesselSymbolButton;
class QHBoxLayout;

/// The M and S switches: a bold letter in a 16-point rounded square, filled with the active colour
/// at 0.85 and lettered black while active.
class MuteSoloSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    MuteSoloSwitch(const QString &letter, const QColor &activeColour, QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }

private:
    QColor m_activeColour;
    bool m_active = false;
};

/// "ready/total" in a thin rounded border: secondary when every event plays, red when none does,
/// orange otherwise.
class ReadinessBadge : public QWidget
{
    Q_OBJECT

public:
    explicit ReadinessBadge(QWidget *parent = nullptr);

    void setReadiness(StripReadiness readiness);
    QColor textColour() const;
    static QString toolTipText(StripReadiness readiness);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text() const;
    StripReadiness m_readiness;
};

/// The one-line playback control of a strip: player kind, its settings, mute, solo and the badge.
/// It changes nothing itself; its looks follow the inputs handed in.
class StripPlaybackRow : public QWidget
{
    Q_OBJECT

public:
    explicit StripPlaybackRow(QWidget *parent = nullptr);

    void setInputs(const StripPlaybackRowInputs &inputs, StripPlaybackRowCallbacks callbacks);

    /// The label of the selected kind, "—" when none is selected or it is not offered.
    static QString selectedLabel(const StripPlaybackRowInputs &inputs);

    TesselSmallMenu *kindMenu() const { return m_menu; }
    TesselSymbolButton *settingsButton() const { return m_settings; }
    MuteSoloSwitch *muteSwitch() const { return m_mute; }
    MuteSoloSwitch *soloSwitch() const { return m_solo; }
    ReadinessBadge *badge() const { return m_badge; }

private:
    StripPlaybackRowInputs m_inputs;
    StripPlaybackRowCallbacks m_callbacks;
    bool m_configured = false;
    TesselSmallMenu *m_menu = nullptr;
    TesselSymbolButton *m_settings = nullptr;
    MuteSoloSwitch *m_mute = nullptr;
    MuteSoloSwitch *m_solo = nullptr;
    ReadinessBadge *m_badge = nullptr;
};
