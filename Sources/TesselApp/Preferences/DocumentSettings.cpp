/*
 * Creates the settings as a child of their document, picks the first shell kind, and announces the
 * two audio-file fade values on each set, changed or not.
 */
#include "TesselApp/Preferences/DocumentSettings.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Preferences/TesselPreferences.h"

#include <QtCore/QStandardPaths>

DocumentSettings::DocumentSettings(TesselDocument &document)
    : QObject(&document)
{ }

QString DocumentSettings::initialShellKind()
{
    // The search for zsh runs once per process; a shell installed later is noticed at the next
    // start.
    static const QString kind = QStandardPaths::findExecutable(QStringLiteral("zsh")).isEmpty() ? QStringLiteral("bash")
                                                                                                : QStringLiteral("zsh");
    return kind;
}

void DocumentSettings::setAudioFileFadesEnabled(bool enabled)
{
    m_audioFileFadesEnabled = enabled;
    emit audioFileFadesEnabledChanged(enabled);
}

void DocumentSettings::setAudioFileFadeMilliseconds(double milliseconds)
{
    m_audioFileFadeMilliseconds = milliseconds;
    emit audioFileFadeMillisecondsChanged(milliseconds);
}
