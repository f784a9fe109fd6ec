#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

#include <mutex>
#include <optional>

/// Splits one output stream of a command into UTF-8 lines. A line that reaches `maximumLineBytes`
/// without a newline is handed on at the last character boundary within the limit and the rest
/// continues as the next line, so a command printing without newlines cannot exhaust memory. A
/// line that is not valid UTF-8 is dropped.
class LineAccumulator
{
public:
    static constexpr qsizetype maximumLineBytes = 64 * 1024;

    QStringList append(const QByteArray &bytes);
    /// The unterminated rest, or nothing.
    std::optional<QString> flush();

private:
    std::mutex m_lock;
    QByteArray m_buffer;
};
