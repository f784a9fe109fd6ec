#pragma once

#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class TesselTransportClock;
class TCValue;

/// Runs one shell command per event of "shell" strips at the event's time and hands every line it
/// prints to `onLine`. Launches, output and completions live on the player's own thread
/// ("tessel.shell-player"); `stop` terminates what still runs.
class ShellPlayer : public TesselPlayer
{
public:
    using LineHandler = std::function<void(const QString &line)>;
    /// The shell for a "shellKind" value (null when absent); the default gives /bin/zsh, /bin/csh
    /// or /bin/bash.
    using ShellPaths = std::function<QString(const TCValue *shellKind)>;

    explicit ShellPlayer(const TesselTransportClock &clock, ShellPaths shellPaths = {});
    ~ShellPlayer() override;

    /// Called from the player's thread.
    void setOnLine(LineHandler handler);

    void begin() override { m_started = true; }
    bool canPlay(const PlayableEvent &event) override;
    std::optional<QString> schedule(const PlayableEvent &event) override;
    void stop() override;
    bool isPlaying() const override { return m_started; }
    std::optional<QStringList> missingRequirements(const PlayableEvent &event) override;

    static QStringList missingEventRequirements(const PlayableEvent &event);
    static QString pathForShellKind(const TCValue *shellKind);

    /// The environment variable through which an event's "shellValue" reaches its command.
    static QString valueVariable() { return QStringLiteral("VAL"); }
    /// `command` with every "$VAL" turned into a reference to `valueVariable()` that gives the value as
    /// one word of text where it stands for `shell`: bare, in double or single quotes, in a command
    /// substitution or an unquoted here-document (a quoted one stays as written). The value itself never
    /// becomes command text, so nothing in it is ever run.
    static QString commandReadingValue(const QString &command, const QString &shell = QStringLiteral("/bin/bash"));

private:
    class Worker;

    const TesselTransportClock &m_clock;
    ShellPaths m_shellPaths;
    std::atomic<bool> m_started = false;
    std::unique_ptr<QThread> m_thread;
    Worker *m_worker = nullptr;
};
