/*
 * Buffers raw output bytes across calls to append, which returns the lines completed so far; flush
 * gives up the unterminated rest. Both take the lock, so they may run on different threads.
 */
#include "TesselPlayback/LineAccumulator.h"

#include <QtCore/QUtf8StringView>

#include <algorithm>

namespace {

std::optional<QString> decoded(QByteArrayView bytes)
{
    const QUtf8StringView text(bytes.data(), bytes.size());
    if (!text.isValidUtf8())
        return std::nullopt;
    return text.toString();
}

} // namespace

QStringList LineAccumulator::append(const QByteArray &bytes)
{
    QStringList lines;
    if (bytes.isEmpty())
        return lines;
    std::lock_guard lock(m_lock);
    m_buffer.append(bytes);
    qsizetype start = 0;
    for (;;) {
        const QByteArrayView rest = QByteArrayView(m_buffer).sliced(start);
        // Searches one byte past the limit, so a line of exactly 65536 bytes followed by its
        // newline stays whole.
        const qsizetype newline = rest.first(std::min(rest.size(), maximumLineBytes + 1)).indexOf('\n');
        qsizetype length = 0, consumed = 0;
        if (newline >= 0) {
            length = newline;
            consumed = newline + 1;
        } else if (rest.size() > maximumLineBytes) {
            // The byte after the limit is known, so a character is never split: back off its
            // continuation bytes.
            length = maximumLineBytes;
            while (length > 0 && (quint8(rest[length]) & 0xC0) == 0x80)
                --length;
            // Nothing but continuation bytes was found; cutting at the limit keeps the loop
            // advancing.
            if (length == 0)
                length = maximumLineBytes;
            consumed = length;
        } else {
            break;
        }
        // Invalid bytes yield no line but are still consumed below.
        if (std::optional<QString> line = decoded(rest.first(length)))
            lines.push_back(std::move(*line));
        start += consumed;
    }
    m_buffer.remove(0, start);
    return lines;
}

std::optional<QString> LineAccumulator::flush()
{
    std::lock_guard lock(m_lock);
    if (m_buffer.isEmpty())
        return std::nullopt;
    std::optional<QString> text = decoded(m_buffer);
    m_buffer.clear();
    // Also nullopt when the rest is not valid UTF-8.
    return text;
}
