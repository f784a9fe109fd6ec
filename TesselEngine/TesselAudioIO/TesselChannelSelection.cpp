/*
 * Converts between a channel selection and its text form, such as "1,3-5". Parsing splits the text
 * at commas and runs a PartScanner over each part, which must be one number or an ascending range
 * and nothing else. Blank text and "all" give nullopt, while a single malformed part discards the
 * whole selection and gives an empty list. The result of parsing is sorted and free of duplicates.
 */
#include "TesselAudioDecode.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <limits>

namespace {

/// A cursor over one comma-separated part that skips white space before every token, as a text
/// scanner does.
class PartScanner
{
public:
    explicit PartScanner(QStringView text)
        : m_text(text)
    { }

    bool atEnd()
    {
        skipSpace();
        return m_position == m_text.size();
    }

    /// An optional sign and at least one ASCII digit; saturates at the 64-bit bounds.
    bool scanInteger(std::int64_t *value)
    {
        skipSpace();
        qsizetype position = m_position;
        bool negative = false;
        if (position < m_text.size() && (m_text[position] == u'+' || m_text[position] == u'-')) {
            negative = m_text[position] == u'-';
            ++position;
        }
        const qsizetype firstDigit = position;
        std::int64_t magnitude = 0;
        bool saturated = false;
        while (position < m_text.size() && m_text[position] >= u'0' && m_text[position] <= u'9') {
            const int digit = m_text[position].unicode() - u'0';
            // Tests before multiplying, so the sum cannot overflow. After 922337203685477580 a 7
            // still fits and gives the 64-bit maximum, while an 8 saturates. The flag is kept
            // because later digits are still consumed and may pass this test again.
            if (magnitude > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
                saturated = true;
            else
                magnitude = magnitude * 10 + digit;
            ++position;
        }
        // A lone sign or no digit at all fails, and m_position stays before the sign.
        if (position == firstDigit)
            return false;
        if (saturated)
            magnitude = std::numeric_limits<std::int64_t>::max();
        *value = negative ? -magnitude : magnitude;
        m_position = position;
        return true;
    }

    bool scanCharacter(char16_t character)
    {
        skipSpace();
        if (m_position < m_text.size() && m_text[m_position] == character) {
            ++m_position;
            return true;
        }
        return false;
    }

private:
    void skipSpace()
    {
        while (m_position < m_text.size() && m_text[m_position].isSpace())
            ++m_position;
    }

    QStringView m_text;
    qsizetype m_position = 0;
};

// Bounds the end of a range, and so the number of entries one range can add; a single channel
// number is not held to it.
constexpr std::int64_t largestRangeEnd = 1024;

} // namespace

TesselChannelSelection TesselAudioDecode::channelsFromSelectionString(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(u"all", Qt::CaseInsensitive) == 0)
        return std::nullopt;

    std::vector<std::uint32_t> channels;
    for (QStringView rawPart : trimmed.split(u',')) {
        const QStringView part = rawPart.trimmed();
        if (part.isEmpty())
            continue;
        PartScanner scanner(part);
        std::int64_t first = 0;
        if (!scanner.scanInteger(&first) || first <= 0)
            return std::vector<std::uint32_t>{};
        if (scanner.atEnd()) {
            // A number beyond 32 bits is clamped, not wrapped: 5000000000 becomes 4294967295.
            const auto clamped = std::min<std::int64_t>(first, std::numeric_limits<std::uint32_t>::max());
            channels.push_back(static_cast<std::uint32_t>(clamped));
            continue;
        }
        std::int64_t last = 0;
        // "3-5" passes; "5-3", "3-", "3-5x" and "1000-1025" each make the selection empty.
        if (!scanner.scanCharacter(u'-') || !scanner.scanInteger(&last) || last > largestRangeEnd || last < first
            || !scanner.atEnd())
            return std::vector<std::uint32_t>{};
        for (std::int64_t channel = first; channel <= last; ++channel)
            channels.push_back(static_cast<std::uint32_t>(channel));
    }
    // Parts may overlap: "3,1-3" collects 3, 1, 2, 3 and ends as 1, 2, 3.
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    return channels;
}

// Ranges are written out in full, as "3,4,5". Nullopt and an empty list both give empty text, so
// an empty list comes back from parsing as nullopt.
QString TesselAudioDecode::selectionStringFromChannels(const TesselChannelSelection &channels)
{
    QString text;
    if (!channels)
        return text;
    for (std::size_t i = 0; i < channels->size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QString::number((*channels)[i]);
    }
    return text;
}
