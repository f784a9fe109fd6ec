#pragma once

#include "TesselApp/Playback/Views/OptionsSheet.h"

#include "TesselApp/Playback/AudioBounce.h"

#include <QtCore/QPointer>

class QCheckBox;
class QLineEdit;
class TesselDocument;
class TesselSmallMenu;

/// The "Bounce to Disk" sheet: sample rate, bit depth, format and normalising, then a save panel;
/// the sheet closes once a file is chosen and the bounce runs in the background. Every showing
/// starts from the same options, at the output device's rate; nothing is remembered.
class BounceOptionsView : public OptionsSheet
{
    Q_OBJECT

public:
    BounceOptionsView(TesselDocument &document, QWidget *parent = nullptr);

    const AudioBounceOptions &options() const { return m_options; }
    /// A menu's choice by id, as the sheet's menus report it.
    void chooseSampleRate(const std::optional<QString> &id);
    void chooseBitDepth(const std::optional<QString> &id);
    void chooseFormat(const std::optional<QString> &id);

    TesselSmallMenu *sampleRateMenu() const { return m_sampleRate; }
    TesselSmallMenu *bitDepthMenu() const { return m_bitDepth; }
    TesselSmallMenu *formatMenu() const { return m_format; }
    QCheckBox *normaliseSwitch() const { return m_normalise; }
    QLineEdit *targetLevelField() const { return m_targetLevel; }
    QWidget *targetLevelRow() const { return m_targetRow; }

    /// "44.1 kHz" for 44100, "48 kHz" for 48000; below 1000 Hz, the whole number and " Hz".
    static QString sampleRateTitle(double rate);

private:
    void chooseDestinationAndBounce();
    void refresh();
    void startAtTheDeviceRate();

    QPointer<TesselDocument> m_document;
    AudioBounceOptions m_options;
    bool m_rateChosen = false;
    TesselSmallMenu *m_sampleRate = nullptr;
    TesselSmallMenu *m_bitDepth = nullptr;
    TesselSmallMenu *m_format = nullptr;
    QCheckBox *m_normalise = nullptr;
    QLineEdit *m_targetLevel = nullptr;
    QWidget *m_targetRow = nullptr;
    QWidget *m_targetLabel = nullptr;
};
