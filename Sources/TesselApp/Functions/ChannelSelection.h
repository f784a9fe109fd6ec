#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstdint>

/// The text that picks the analysed channels of an audio file: "all", "" (nothing checked), or
/// comma-separated channel numbers and "lo-hi" ranges, counted from 1.
namespace ChannelSelection {

/// The channels from 1 to max(count, 1) that the text selects.
QSet<std::int64_t> channels(const QString &text, std::int64_t count);
/// One piece: a number, or a range of at most 1,025 numbers; empty when it does not read.
QList<std::int64_t> channelsInPiece(const QString &piece);
/// "all" for every channel, else the numbers ascending joined with ", ".
QString text(const QSet<std::int64_t> &channels, std::int64_t count);

} // namespace ChannelSelection
