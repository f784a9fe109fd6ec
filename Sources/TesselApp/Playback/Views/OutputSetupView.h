#pragma once

#include "TesselApp/Playback/Views/OptionsSheet.h"

#include <TesselPlayback/OutputSetup.h>

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <memory>
#include <optional>

class OutputChannelTest;
class QAbstractButton;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QVBoxLayout;
class TesselAudioHost;
class TesselDocument;
class TesselPreferences;
class TesselSmallMenu;

/// The "Output Setup" sheet: the document's internal channel count, ring or line, and the device
/// output each internal channel feeds, edited on a copy; Test sounds a noise burst on each channel
/// in turn through the edited routing, and OK hands the set-up to the document as one undo step.
class OutputSetupView : public OptionsSheet
{
    Q_OBJECT

public:
    OutputSetupView(
        TesselDocument &document, TesselAudioHost *host, TesselPreferences *preferences, QWidget *parent = nullptr);
    ~OutputSetupView() override;

    /// The set-up as edited: the count at least 1, the ring flag, the routing normalised.
    OutputSetup edited() const;
    void setChannels(int channels);
    void chooseArrangement(const std::optional<QString> &id);
    void choosePreset(const std::optional<QString> &id);
    /// The output menu's choice in internal channel `channel`'s row (1-based).
    void chooseOutput(int channel, const std::optional<QString> &id);
    void setTestLevel(double levelDB);
    void startTest();
    void stopTest();
    std::optional<int> testingChannel() const { return m_testingChannel; }

    QSpinBox *channelsField() const { return m_channelsField; }
    TesselSmallMenu *arrangementMenu() const { return m_arrangement; }
    TesselSmallMenu *presetsMenu() const { return m_presets; }
    QLabel *arrangementNote() const { return m_note; }
    QPushButton *testButton() const { return m_test; }
    /// The header's button that opens the manual's Output Setup chapter.
    QAbstractButton *helpButton() const { return m_help; }
    QSlider *levelSlider() const { return m_level; }
    QLabel *levelLabel() const { return m_levelLabel; }
    /// The output menus, one per internal channel.
    const QList<TesselSmallMenu *> &outputMenus() const { return m_outputMenus; }
    QStringList warnings() const;

    /// "−30 dB": the level rounded, with a real minus sign.
    static QString levelText(double levelDB);

protected:
    void done(int result) override;

private:
    void refresh();
    void rebuildRows();
    void step();
    qint64 deviceOutputs() const;

    QPointer<TesselDocument> m_document;
    QPointer<TesselAudioHost> m_host;
    QPointer<TesselPreferences> m_preferences;
    int m_channels = 2;
    bool m_ring = true;
    QList<qint64> m_routing{1, 2};
    std::optional<int> m_testingChannel;
    int m_testCount = 0;
    std::unique_ptr<OutputChannelTest> m_channelTest;
    QTimer m_testTimer;

    QSpinBox *m_channelsField = nullptr;
    TesselSmallMenu *m_arrangement = nullptr;
    QLabel *m_note = nullptr;
    TesselSmallMenu *m_presets = nullptr;
    QSlider *m_level = nullptr;
    QLabel *m_levelLabel = nullptr;
    QPushButton *m_test = nullptr;
    QAbstractButton *m_help = nullptr;
    QWidget *m_rows = nullptr;
    QList<TesselSmallMenu *> m_outputMenus;
    QList<QLabel *> m_channelLabels;
    QVBoxLayout *m_warnings = nullptr;
};
