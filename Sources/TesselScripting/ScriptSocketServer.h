#pragma once

#include <QtCore/QString>

#include <sys/types.h>

#include <exception>
#include <memory>
#include <string>

class ScriptCommandRegistry;

/// Serves the command registry on a Unix-domain stream socket: newline-framed request lines in, one
/// reply line each out. One thread accepts ("tessel-accept"), one thread per connection serves it
/// ("tessel-conn"), strictly one request after another. Only this user's processes may connect:
/// the socket's folder must be private, the socket file is 0600 before anyone can connect, and
/// each connection's peer credentials are checked before anything is read.
class ScriptSocketServer
{
public:
    /// The longest path that fits a socket address with its terminating zero.
    static constexpr int maximumPathBytes = 103;
    static constexpr int backlog = 8;
    /// A request line longer than this is refused without being kept.
    static constexpr qsizetype maximumLineBytes = qsizetype(16) << 20;

    class StartError : public std::exception
    {
    public:
        enum class Kind { system, pathTooLong, inUse, folderNotPrivate };
        StartError(Kind kind, QString call = {}, int errorNumber = 0);

        Kind kind() const { return m_kind; }
        /// The failing system call's name, for `system`.
        const QString &call() const { return m_call; }
        int errorNumber() const { return m_errorNumber; }
        /// "bind failed: Address already in use", "The socket path is too long for a Unix socket", ...
        QString description() const;
        const char *what() const noexcept override { return m_what.c_str(); }

    private:
        Kind m_kind;
        QString m_call;
        int m_errorNumber;
        std::string m_what;
    };

    /// The call that sets the socket file's mode (a seam for tests).
    using ChangeMode = int (*)(const char *path, mode_t mode);

    ScriptSocketServer(QString path, std::shared_ptr<ScriptCommandRegistry> registry);
    /// `stop()`, then `closeConnections()`.
    ~ScriptSocketServer();
    ScriptSocketServer(const ScriptSocketServer &) = delete;
    ScriptSocketServer &operator=(const ScriptSocketServer &) = delete;

    const QString &path() const { return m_path; }
    void setChangeModeForTesting(ChangeMode changeMode) { m_changeMode = changeMode; }

    /// Makes the folder (0700), binds the socket file (0600) and listens. Throws `StartError`.
    void start();
    /// Stops listening and removes the socket file; open connections go on being served. Safe when
    /// not listening and more than once.
    void stop();
    /// Shuts every open connection down and joins its thread. A request still in flight is
    /// abandoned: its connection ends without a reply.
    void closeConnections();
    bool isListening() const;

    /// Creates `folder` and its missing parents with mode 0700 (past the umask); false on failure.
    static bool makePrivateFolder(const QString &folder);
    /// Whether `folder` belongs to this user and neither group nor others may write to it.
    static bool isPrivateFolder(const QString &folder);

private:
    struct State;
    const QString m_path;
    std::shared_ptr<State> m_state;
    ChangeMode m_changeMode;
};
