#pragma once

#include "TesselApp/Preferences/Views/PreferenceBindings.h"
#include "TesselApp/Preferences/Views/SettingsPane.h"

#include <TesselCore/TCNotificationCenter.h>
#include <TesselPlayback/TesselAudioDevices.h>
#include <TesselPlayback/TesselMIDIDevices.h>

#include <QtCore/QPointer>
#include <QtWidgets/QSplitter>

#include <functional>
#include <vector>

class PrefSection;
class QListWidget;
class QScrollArea;
class TesselAudioHost;
class TesselPreferences;

/// The preferences window's content: the sidebar of panes and the chosen pane's sections. It keeps
/// no values: every control edits the one preferences store at once. The device lists are read on
/// the first show, at every "tesselPreferencesWillShow" and (MIDI alone) when the MIDI setup
/// changes, never while a pane draws. Main thread.
class SettingsView : public QSplitter
{
    Q_OBJECT

public:
    using Pane = SettingsPane;
    static constexpr int sectionSpacing = 18;
    static constexpr int detailMargin = 16;

    explicit SettingsView(TesselPreferences &prefs, TesselAudioHost *audioHost = nullptr, QWidget *parent = nullptr);
    ~SettingsView() override;

    TesselPreferences &prefs() const { return m_prefs; }
    TesselAudioHost *audioHost() const { return m_audioHost; }

    Pane pane() const { return m_pane; }
    /// Builds the pane afresh and retitles the host window.
    void setPane(Pane pane);
    /// "Preferences – " and the pane's title.
    static QString windowTitle(Pane pane);

    QListWidget *sidebar() const { return m_sidebar; }
    QScrollArea *detail() const { return m_detail; }
    /// The chosen pane's bindings; null before the first pane is built.
    PreferenceBindings *bindings() const { return m_bindings; }

    const std::vector<TesselAudioDevice> &cachedAudioOutputs() const { return m_audioOutputs; }
    const std::vector<TesselMIDIDestination> &cachedMIDIDestinations() const { return m_midiDestinations; }
    /// Both lists; the audio query runs off the main thread and the newest one decides.
    void refreshDeviceLists();
    void refreshMIDIDestinations();

    /// "Automation sampling" with one "Sampling rate" row in Hz.
    static PrefSection *automationSamplingSection(PreferenceBindings &bindings, const QString &footer,
        const QString &key, std::function<double()> rate, std::function<void(double)> setRate);

signals:
    void audioOutputsChanged();
    void midiDestinationsChanged();

protected:
    void showEvent(QShowEvent *event) override;
    /// Escape that no control took closes the window, as it does a panel.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void retitle();
    void fitWindowToPane();

    TesselPreferences &m_prefs;
    TesselAudioHost *m_audioHost = nullptr;
    Pane m_pane;
    QListWidget *m_sidebar = nullptr;
    QScrollArea *m_detail = nullptr;
    QPointer<PreferenceBindings> m_bindings;
    std::vector<TesselAudioDevice> m_audioOutputs;
    std::vector<TesselMIDIDestination> m_midiDestinations;
    quint64 m_audioQuery = 0;
    quint64 m_midiQuery = 0;
    bool m_shownOnce = false;
    TCObserverToken m_willShow;
    TCObserverToken m_midiChanged;
};
