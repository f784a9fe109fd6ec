#include "TesselApp/Preferences/DocumentSettings.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselPlayback/AudioFilePlayer.h"

#include <QtCore/QStandardPaths>

DocumentSettings::DocumentSettings(TesselDocument &document)
    : QObject(&document)
    , m_document(document)
{ }

QString DocumentSettings::initialShellKind()
{
    static const QString kind = QStandardPaths::findExecutable(QStringLiteral("zsh")).isEmpty() ? QStringLiteral("bash")
                                                                                                : QStringLiteral("zsh");
    return kind;
}

void DocumentSettings::setAudioFileFadesEnabled(bool enabled)
{
    m_audioFileFadesEnabled = enabled;
    if (AudioFilePlayer *player = m_document.playback().audioFilePlayer())
        player->setFadeEnabled(enabled);
}

void DocumentSettings::setAudioFileFadeMilliseconds(double milliseconds)
{
    m_audioFileFadeMilliseconds = milliseconds;
    if (AudioFilePlayer *player = m_document.playback().audioFilePlayer())
        player->setFadeMilliseconds(milliseconds);
}
