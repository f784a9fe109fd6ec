#pragma once

#include <QtCore/QString>

/// A player of a running playback, as the document sees it. Players run on other threads; `stop`
/// returns once the player no longer touches the document.
class DocumentPlayer
{
public:
    virtual ~DocumentPlayer() = default;
    virtual QString kind() const = 0;
    virtual void stop() = 0;
};

/// The audio-file player: its fade settings follow the document's copies.
class AudioFilePlayer : public DocumentPlayer
{
public:
    QString kind() const override { return QStringLiteral("audioFile"); }
    virtual void setFadeEnabled(bool enabled) = 0;
    virtual void setFadeMilliseconds(double milliseconds) = 0;
};
