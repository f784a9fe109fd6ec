/*
 * Takes over Qt's message handler for an object's lifetime and stores each message in a list
 * guarded by a mutex. The handler is a static function with no object of its own, so it finds the
 * collector through one static pointer, which serves one instance at a time. Messages are not
 * passed on to the previous handler.
 */
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

#include <mutex>

namespace PlaybackTesting {

/// Collects the process's log lines while it exists; players log from their own threads too.
class LogLines
{
public:
    LogLines()
    {
        // Set before the handler is installed, so the first message already finds its collector.
        current() = this;
        m_previous = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList found;
        // Works on the copy that lines() returns, so the lock is not held while filtering.
        for (const QString &line : lines())
            if (line.startsWith(prefix))
                found.push_back(line);
        return found;
    }

private:
    static LogLines *&current()
    {
        static LogLines *instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (LogLines *lines = current()) {
            std::lock_guard lock(lines->m_lock);
            lines->m_lines.push_back(message);
        }
    }
    mutable std::mutex m_lock;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace PlaybackTesting
