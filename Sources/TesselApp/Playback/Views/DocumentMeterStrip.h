#pragma once

#include <Meters/LevelMeterBar.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <optional>

class TesselAudioHost;
class TesselDocument;

/// The meter strip over the application's audio host: the host's levels, its max-recorded
/// clearing and a fader on its master volume, 10 apart.
namespace HostLevelMeterBar {
LevelMeterBar::Inputs inputs(TesselAudioHost &host, bool isPlaying, std::optional<int> channelCount);
}

/// A document's meters panel: the host's strip inset by 10 on every side, one bar per channel of
/// the document's output set-up, following the document's playing state.
class DocumentMeterStrip : public QWidget
{
    Q_OBJECT

public:
    DocumentMeterStrip(TesselDocument &document, TesselAudioHost &host, QWidget *parent = nullptr);

    LevelMeterBar &bar() const { return *m_bar; }
    static int channelCount(const TesselDocument &document);

private:
    QPointer<TesselDocument> m_document;
    LevelMeterBar *m_bar = nullptr;
};
