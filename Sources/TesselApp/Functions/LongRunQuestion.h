#pragma once

#include <QtCore/QString>

#include <functional>

/// The question put to the composer when a custom script has run for a while. The window layer
/// installs one; without it the limit answers Stop. Called on the main thread only.
class LongRunQuestion
{
public:
    enum class Decision { stop, keepRunning, keepRunningWithoutAsking };

    virtual ~LongRunQuestion() = default;
    /// Shows the question without blocking; `answer` runs on the main thread, at most once, unless
    /// `close` came first.
    virtual void ask(const QString &scriptName, double seconds, std::function<void(Decision)> answer) = 0;
    /// The run ended while asked: the question goes and its answer is dropped.
    virtual void close() = 0;

    static LongRunQuestion *installed() { return slot(); }
    static void install(LongRunQuestion *question) { slot() = question; }

    /// The question's message for a run of `seconds`.
    static QString message(const QString &scriptName, double seconds);
    static QString informativeText()
    {
        return QStringLiteral("A script that does not end, an endless loop for instance, runs until it is stopped. "
                              "Stopping leaves everything as it was before the script started.");
    }

private:
    static LongRunQuestion *&slot()
    {
        static LongRunQuestion *question = nullptr;
        return question;
    }
};
