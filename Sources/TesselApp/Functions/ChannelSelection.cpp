/*
 * Converts between the text of a channel choice and a set of channel numbers. Reading splits the
 * text at commas, expands each piece and keeps the numbers within the file's range, so a part that
 * does not read drops out without an error. Writing never forms ranges: "1-3" of four channels
 * comes back as "1, 2, 3".
 */
#include "TesselApp/Functions/ChannelSelection.h"

#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QStringList>

#include <algorithm>
#include <optional>

namespace {

QString trimmedHorizontally(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (first < last && blank(text.at(first)))
        ++first;
    while (last > first && blank(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

std::optional<std::int64_t> channelNumber(const QString &part)
{
    // A leading "+" is allowed, a "-" can never reach here (it splits the piece).
    if (part.isEmpty())
        return std::nullopt;
    // The limit of 127 is needed because isDigit also accepts the digits of other scripts.
    for (qsizetype i = part.startsWith(u'+') ? 1 : 0; i < part.size(); ++i)
        if (!part.at(i).isDigit() || part.at(i).unicode() > 127)
            return std::nullopt;
    return TCParseStrictInteger(part);
}

} // namespace

QList<std::int64_t> ChannelSelection::channelsInPiece(const QString &piece)
{
    // "-3" splits into an empty part and "3", and "1-2-3" into three parts; both select nothing.
    const QStringList parts = piece.split(u'-');
    if (parts.size() == 1) {
        if (const std::optional<std::int64_t> number = channelNumber(trimmedHorizontally(parts.at(0))))
            return {*number};
        return {};
    }
    if (parts.size() != 2)
        return {};
    const std::optional<std::int64_t> lo = channelNumber(trimmedHorizontally(parts.at(0)));
    const std::optional<std::int64_t> hi = channelNumber(trimmedHorizontally(parts.at(1)));
    if (!lo || !hi || *hi < *lo)
        return {};
    // "1-5000" ends at 1025. The first test keeps lo + 1024 from overflowing near the top of the
    // 64-bit range.
    const std::int64_t last = *lo > INT64_MAX - 1024 ? *hi : std::min(*hi, *lo + 1024);
    QList<std::int64_t> numbers;
    // The end is tested before the increment, so a range ending at INT64_MAX does not overflow.
    for (std::int64_t n = *lo;; ++n) {
        numbers.append(n);
        if (n == last)
            break;
    }
    return numbers;
}

QSet<std::int64_t> ChannelSelection::channels(const QString &text, std::int64_t count)
{
    // A count of 0 or less is treated as one channel, so "all" still selects channel 1.
    const std::int64_t m = std::max<std::int64_t>(count, 1);
    const QString trimmed = trimmedHorizontally(text);
    QSet<std::int64_t> set;
    if (trimmed.compare(QStringLiteral("all"), Qt::CaseInsensitive) == 0) {
        for (std::int64_t channel = 1; channel <= m; ++channel)
            set.insert(channel);
        return set;
    }
    for (const QString &piece : trimmed.split(u',', Qt::SkipEmptyParts))
        for (const std::int64_t channel : channelsInPiece(piece))
            if (channel >= 1 && channel <= m)
                set.insert(channel);
    return set;
}

QString ChannelSelection::text(const QSet<std::int64_t> &channels, std::int64_t count)
{
    const std::int64_t m = std::max<std::int64_t>(count, 1);
    // A set holds no duplicates, so m members that all lie in 1 to m must be every channel; {1, 3}
    // of 2 has the right size but fails the range test.
    if (channels.size() == m
        && std::all_of(channels.begin(), channels.end(), [m](std::int64_t c) { return c >= 1 && c <= m; }))
        return QStringLiteral("all");
    QList<std::int64_t> sorted(channels.begin(), channels.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (const std::int64_t channel : sorted)
        parts.append(QString::number(channel));
    return parts.join(QStringLiteral(", "));
}
