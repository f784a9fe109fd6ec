#pragma once

#include "Values/TesselNode.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

/// The texts of one pool row that the list also measures: time cells and the lock tool tip.
struct NodeRow
{
    /// Kinds whose rows show no times.
    static const QSet<QString> &plainFileTypes()
    {
        static const QSet<QString> types{QStringLiteral("DataFile"), QStringLiteral("TextFile")};
        return types;
    }
    /// Every linked-file kind.
    static const QSet<QString> &fileTypes()
    {
        static const QSet<QString> types{QStringLiteral("AudioFile"), QStringLiteral("VideoFile"),
            QStringLiteral("TextFile"), QStringLiteral("MIDIFile"), QStringLiteral("MusicXMLFile"),
            QStringLiteral("FFTFile"), QStringLiteral("DataFile")};
        return types;
    }

    /// m:ss.mmm, milliseconds rounded half away from zero, no hours; negative times read as 0. A
    /// rounding that reaches a whole minute carries into the minutes (59.9996 s is 1:00.000). A time
    /// that is no finite number, or too large for whole minutes, has no text.
    static QString timeLabel(double seconds)
    {
        if (!std::isfinite(seconds))
            return {};
        if (seconds < 0)
            seconds = 0;
        const double wholeMinutes = std::trunc(seconds / 60.0);
        if (wholeMinutes >= 9.0e15)
            return {};
        auto minutes = static_cast<std::int64_t>(wholeMinutes);
        auto milliseconds = static_cast<std::int64_t>(std::round((seconds - wholeMinutes * 60.0) * 1000.0));
        if (milliseconds >= 60000) {
            minutes += milliseconds / 60000;
            milliseconds %= 60000;
        }
        if (milliseconds < 0)
            milliseconds = 0;
        // Written digit by digit into one buffer: every node's start and duration is labelled
        // again after an edit of a large pool.
        char text[32];
        char *end = text + sizeof text;
        char *at = end;
        for (std::int64_t rest = milliseconds, place = 0; place < 5; ++place, rest /= 10) {
            *--at = char('0' + rest % 10);
            if (place == 2)
                *--at = '.';
        }
        *--at = ':';
        do {
            *--at = char('0' + minutes % 10);
            minutes /= 10;
        } while (minutes > 0);
        return QString::fromLatin1(at, end - at);
    }

    /// "locked: k1, k2" for an object with locked keys that is not locked as a whole.
    static std::optional<QString> lockedParametersTooltip(const TesselNode &node)
    {
        if (node.isEffectivelyLocked || node.lockedParameters.isEmpty())
            return std::nullopt;
        return QStringLiteral("locked: ") + node.lockedParameters.join(QStringLiteral(", "));
    }
};
