#include "TCPropertyListCodecs.h"
#include "TCPropertyListInternal.h"

#include "TesselCore/TCStackRoom.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <string>

// Writes XML byte for byte as the platform's writer does: tab indentation, keys sorted by UTF-16
// code units, `<true/>`, empty containers as `<array/>` and `<dict/>`, dates truncated to whole
// seconds, data as base64 lines whose length shrinks by 8 per tab of indentation (at most 8 tabs
// counted). Only &, < and > are escaped; other characters, control characters included, are written
// as they are.

namespace TCPropertyListInternal {

namespace {

/// The UTF-8 form of every character of a block of 64 (the text's unit shifted right by six), with
/// its six low bits left clear: the bytes in the low three bytes of a little-endian word, where the
/// low bits go (shifted by bits 27-28) and the length (bits 30-31).
constexpr std::array<std::uint32_t, 1024> utf8Forms = [] {
    std::array<std::uint32_t, 1024> forms{};
    for (std::uint32_t high = 0; high < 1024; ++high) {
        if (high < 2)
            forms[high] = high << 6 | 1u << 30;
        else if (high < 32)
            forms[high] = (0xC0 | high) | 0x80u << 8 | 1u << 27 | 2u << 30;
        else
            forms[high] = (0xE0 | high >> 6) | (0x80 | (high & 0x3F)) << 8 | 0x80u << 16 | 2u << 27 | 3u << 30;
    }
    return forms;
}();

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

class Writer
{
public:
    Writer(QByteArray *out, bool textsEndAtNUL)
        : m_out(out)
        , m_textsEndAtNUL(textsEndAtNUL)
    {
        m_out->clear();
        m_capacity = 1 << 16;
        m_out->resize(qsizetype(m_capacity));
        m_data = m_out->data();
    }

    bool write(const TCValue &value, TesselError *error)
    {
        append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n");
        if (!writeValue(value, 0)) {
            QStringList path(m_path.rbegin(), m_path.rend());
            const QString where = path.isEmpty() ? QStringLiteral("the root") : path.join(QLatin1Char('/'));
            setError(error, TCPropertyList::NotWritable,
                QStringLiteral("XML property list: %1 (at %2)").arg(m_errorText, where));
            m_prefaulter.stop();
            m_out->clear();
            return false;
        }
        append("</plist>\n");
        m_prefaulter.stop();
        m_out->resize(qsizetype(m_size));
        return true;
    }

private:
    void ensure(size_t extra)
    {
        m_prefaulter.progress(m_size);
        if (m_size + extra <= m_capacity)
            return;
        while (m_size + extra > m_capacity)
            m_capacity *= 2;
        // A large output goes at once to the size the document will likely take: pages never
        // written cost nothing, and a later growth may copy it all.
        const size_t needed = m_capacity;
        if (m_capacity >= OutputPrefaulter::worthwhileCapacity)
            m_capacity = m_progress.capacityFor(m_size, 0, m_capacity);
        m_prefaulter.stop();
        m_capacity = WriteProgress::resize(m_out, m_capacity, needed);
        m_data = m_out->data();
        if (m_capacity >= OutputPrefaulter::worthwhileCapacity)
            m_prefaulter.start(m_data, m_size + extra, m_capacity);
    }

    void append(const char *text, size_t size)
    {
        ensure(size);
        std::memcpy(m_data + m_size, text, size);
        m_size += size;
    }

    template <size_t N> void append(const char (&text)[N]) { append(text, N - 1); }

    void indent(int level)
    {
        ensure(size_t(level));
        std::memset(m_data + m_size, '\t', size_t(level));
        m_size += size_t(level);
    }

    /// Eight characters of the Basic Multilingual Plane, none a surrogate or escaped, as UTF-8:
    /// mixed scripts would mispredict a branch on nearly every one. Stores four bytes for each (the
    /// room `appendEscaped` ensures covers the excess).
    static char *encodeEight(const char16_t *p, char *out) noexcept
    {
        for (int k = 0; k < 8; ++k) {
            const std::uint32_t c = p[k];
            const std::uint32_t form = utf8Forms[c >> 6];
            std::uint32_t word = (form & 0xFFFFFF) | (c & 0x3F) << (form >> 24 & 0x18);
            std::memcpy(out, &word, 4);
            out += form >> 30;
        }
        return out;
    }

    /// `endAtNUL`: only the characters before the first U+0000.
    void appendEscaped(QStringView text, bool endAtNUL = false)
    {
        ensure(size_t(text.size()) * 5);
        char *out = m_data + m_size;
        const char16_t *p = text.utf16();
        const char16_t *end = p + text.size();
        while (p < end) {
            // Eight characters at a time where they can: runs of plain ASCII are copied as they are,
            // other runs without surrogates or escapes are encoded without a branch per character.
#if defined(__SSE2__)
            while (end - p >= 8) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                // U+0000 among them: the end of a text cut there.
                const __m128i special = _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('<')), _mm_cmpeq_epi16(units, _mm_setzero_si128())),
                    _mm_or_si128(
                        _mm_cmpeq_epi16(units, _mm_set1_epi16('>')), _mm_cmpeq_epi16(units, _mm_set1_epi16('&'))));
                const __m128i ascii
                    = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
                if (_mm_movemask_epi8(_mm_andnot_si128(special, ascii)) == 0xFFFF) {
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
                    p += 8;
                    out += 8;
                    continue;
                }
                const __m128i surrogate = _mm_cmpeq_epi16(
                    _mm_and_si128(units, _mm_set1_epi16(short(0xF800))), _mm_set1_epi16(short(0xD800)));
                if (_mm_movemask_epi8(_mm_or_si128(special, surrogate)) != 0)
                    break;
                out = encodeEight(p, out);
                p += 8;
            }
#endif
            while (p < end && *p < 0x80 && *p != u'<' && *p != u'>' && *p != u'&' && *p != 0)
                *out++ = char(*p++);
            if (p == end || (*p == 0 && endAtNUL))
                break;
            const char16_t c = *p++;
            if (c < 0x80) {
                if (c == '<') {
                    std::memcpy(out, "&lt;", 4);
                    out += 4;
                } else if (c == '>') {
                    std::memcpy(out, "&gt;", 4);
                    out += 4;
                } else if (c == '&') {
                    std::memcpy(out, "&amp;", 5);
                    out += 5;
                } else {
                    *out++ = char(c);
                }
            } else if (c < 0x800) {
                *out++ = char(0xC0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                const char32_t code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
                *out++ = char(0xF0 | (code >> 18));
                *out++ = char(0x80 | ((code >> 12) & 0x3F));
                *out++ = char(0x80 | ((code >> 6) & 0x3F));
                *out++ = char(0x80 | (code & 0x3F));
            } else {
                // A lone surrogate has no UTF-8 form: it becomes U+FFFD.
                const char16_t unit = (c >= 0xD800 && c <= 0xDFFF) ? char16_t(0xFFFD) : c;
                *out++ = char(0xE0 | (unit >> 12));
                *out++ = char(0x80 | ((unit >> 6) & 0x3F));
                *out++ = char(0x80 | (unit & 0x3F));
            }
        }
        m_size = size_t(out - m_data);
    }

    void appendNumber(std::int64_t value, bool isUnsigned)
    {
        char buffer[24];
        const auto result = isUnsigned ? std::to_chars(buffer, buffer + sizeof buffer, std::uint64_t(value))
                                       : std::to_chars(buffer, buffer + sizeof buffer, value);
        append(buffer, size_t(result.ptr - buffer));
    }

    void appendPadded(std::int64_t value, int width)
    {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        const int length = int(result.ptr - buffer);
        for (int i = length; i < width; ++i)
            append("0");
        append(buffer, size_t(length));
    }

    void appendData(const QByteArray &bytes, int level)
    {
        const int tabs = std::min(level, 8);
        const size_t lineLength = size_t(76 - 8 * tabs);
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        const size_t size = size_t(bytes.size());
        ensure(size / 3 * 4 + 8 + (size / (lineLength / 4 * 3) + 2) * size_t(tabs + 1));
        char line[80];
        size_t position = 0;
        const auto flush = [&] {
            std::memset(m_data + m_size, '\t', size_t(tabs));
            m_size += size_t(tabs);
            std::memcpy(m_data + m_size, line, position);
            m_size += position;
            m_data[m_size++] = '\n';
            position = 0;
        };
        size_t i = 0;
        for (; i < size; ++i) {
            switch (i % 3) {
            case 0:
                line[position++] = base64Alphabet[(p[i] >> 2) & 0x3F];
                break;
            case 1:
                line[position++] = base64Alphabet[((p[i - 1] << 8 | p[i]) >> 4) & 0x3F];
                break;
            default:
                line[position++] = base64Alphabet[((p[i - 1] << 8 | p[i]) >> 6) & 0x3F];
                line[position++] = base64Alphabet[p[i] & 0x3F];
                break;
            }
            if (position >= lineLength)
                flush();
        }
        switch (i % 3) {
        case 1:
            line[position++] = base64Alphabet[(p[i - 1] << 4) & 0x30];
            line[position++] = '=';
            line[position++] = '=';
            break;
        case 2:
            line[position++] = base64Alphabet[(p[i - 1] << 2) & 0x3C];
            line[position++] = '=';
            break;
        default:
            break;
        }
        if (position > 0)
            flush();
    }

    bool fail(const QString &text)
    {
        m_errorText = text;
        return false;
    }

    /// The key lines of one dictionary layout (the keys' storages in entry order), written once in
    /// key order with their indentation, and the entry positions in that order.
    struct Layout
    {
        std::vector<TCDetail::KeyBox *> keys;
        std::vector<std::uint32_t> order;
        std::vector<std::uint32_t> lineEnds; // end of each key line in `lines`, in key order
        std::string lines;
        std::uint64_t lastUse = 0;
    };
    /// Dictionaries of a document repeat a few layouts per nesting level (events beside events,
    /// sequences beside sequences), so each level remembers its last two.
    struct LevelLayouts
    {
        Layout recent[2];
    };

    static bool hasLayout(const Layout &layout, const TCDictionary &dictionary)
    {
        const qsizetype count = dictionary.size();
        if (qsizetype(layout.keys.size()) != count)
            return false;
        for (qsizetype i = 0; i < count; ++i) {
            if (layout.keys[size_t(i)] != TCDetail::KeyAccess::boxOf(dictionary.keyAt(i)))
                return false;
        }
        return true;
    }

    void appendKeyLine(std::string &lines, const TCKey &key, int level)
    {
        // The escaped key goes through the output buffer's own escaping, then moves to the layout.
        const size_t mark = m_size;
        indent(level);
        append("<key>");
        appendEscaped(key.view());
        append("</key>\n");
        lines.append(m_data + mark, m_size - mark);
        m_size = mark;
    }

    /// The layout of the dictionary's keys at `level`; only the dictionary's own key storages
    /// identify it, and they live as long as the value being written, so they cannot be reused by
    /// other texts meanwhile.
    const Layout &layoutOf(const TCDictionary &dictionary, int level)
    {
        if (size_t(level) >= m_levels.size())
            m_levels.resize(size_t(level) + 1);
        if (!m_levels[size_t(level)])
            m_levels[size_t(level)] = std::make_unique<LevelLayouts>();
        LevelLayouts &layouts = *m_levels[size_t(level)];
        ++m_useCount;
        for (Layout &layout : layouts.recent) {
            if (hasLayout(layout, dictionary)) {
                layout.lastUse = m_useCount;
                return layout;
            }
        }
        Layout &layout = layouts.recent[0].lastUse <= layouts.recent[1].lastUse ? layouts.recent[0] : layouts.recent[1];
        layout.lastUse = m_useCount;
        const qsizetype count = dictionary.size();
        layout.keys.resize(size_t(count));
        layout.order.resize(size_t(count));
        bool sorted = true;
        for (qsizetype i = 0; i < count; ++i) {
            layout.keys[size_t(i)] = TCDetail::KeyAccess::boxOf(dictionary.keyAt(i));
            layout.order[size_t(i)] = std::uint32_t(i);
            if (i > 0 && sorted && dictionary.keyAt(i - 1).view().compare(dictionary.keyAt(i).view()) > 0)
                sorted = false;
        }
        if (!sorted) {
            std::sort(layout.order.begin(), layout.order.end(), [&](std::uint32_t a, std::uint32_t b) {
                return dictionary.keyAt(a).view().compare(dictionary.keyAt(b).view()) < 0;
            });
        }
        layout.lines.clear();
        layout.lineEnds.resize(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            appendKeyLine(layout.lines, dictionary.keyAt(layout.order[size_t(i)]), level);
            layout.lineEnds[size_t(i)] = std::uint32_t(layout.lines.size());
        }
        return layout;
    }

    bool writeValue(const TCValue &value, int level)
    {
        return TCStackRoom::withRoom([&] { return writeValueHere(value, level); });
    }

    bool writeValueHere(const TCValue &value, int level)
    {
        indent(level);
        switch (value.type()) {
        case TCValueType::Null:
            return fail(QStringLiteral("a null value cannot be written"));
        case TCValueType::Boolean:
            if (value.boolValue())
                append("<true/>\n");
            else
                append("<false/>\n");
            return true;
        case TCValueType::Integer:
            append("<integer>");
            appendNumber(value.isUnsignedInteger() ? std::int64_t(value.unsignedIntegerValue()) : value.integerValue(),
                value.isUnsignedInteger());
            append("</integer>\n");
            return true;
        case TCValueType::Real: {
            char buffer[32];
            const size_t length = formatReal(value.realValue(), buffer);
            append("<real>");
            append(buffer, length);
            append("</real>\n");
            return true;
        }
        case TCValueType::Text:
            append("<string>");
            appendEscaped(value.textView(), m_textsEndAtNUL);
            append("</string>\n");
            return true;
        case TCValueType::Date: {
            const double seconds = value.date().secondsSinceReferenceDate;
            if (!std::isfinite(seconds) || std::fabs(seconds) > maximumXMLDateSeconds)
                return fail(QStringLiteral("the date %1 is out of range").arg(seconds));
            const CivilTime time = civilTimeFromReferenceSeconds(seconds);
            append("<date>");
            if (time.year < 0)
                append("-");
            appendPadded(time.year < 0 ? -time.year : time.year, 4);
            append("-");
            appendPadded(time.month, 2);
            append("-");
            appendPadded(time.day, 2);
            append("T");
            appendPadded(time.hour, 2);
            append(":");
            appendPadded(time.minute, 2);
            append(":");
            appendPadded(time.second, 2);
            append("Z</date>\n");
            return true;
        }
        case TCValueType::Data:
            append("<data>\n");
            appendData(value.data(), level);
            indent(level);
            append("</data>\n");
            return true;
        case TCValueType::Array: {
            const TCArray &array = value.array();
            if (array.isEmpty()) {
                append("<array/>\n");
                return true;
            }
            if (level >= maximumWriteDepth)
                return fail(QStringLiteral("nesting deeper than %1 levels").arg(maximumWriteDepth));
            append("<array>\n");
            const qsizetype count = array.size();
            for (qsizetype i = 0; i < count; ++i) {
                m_progress.at(level, size_t(i), size_t(count));
                if (!writeValue(array.at(i), level + 1)) {
                    m_path.append(QString::number(i));
                    return false;
                }
            }
            m_progress.at(level, 0, 0);
            indent(level);
            append("</array>\n");
            return true;
        }
        case TCValueType::Dictionary: {
            const TCDictionary &dictionary = value.dictionary();
            if (dictionary.isEmpty()) {
                append("<dict/>\n");
                return true;
            }
            if (level >= maximumWriteDepth)
                return fail(QStringLiteral("nesting deeper than %1 levels").arg(maximumWriteDepth));
            append("<dict>\n");
            // Nested dictionaries use the layouts of deeper levels, so this one stays valid.
            const Layout &layout = layoutOf(dictionary, level + 1);
            size_t lineStart = 0;
            for (qsizetype i = 0; i < dictionary.size(); ++i) {
                const std::uint32_t position = layout.order[size_t(i)];
                const size_t lineEnd = layout.lineEnds[size_t(i)];
                append(layout.lines.data() + lineStart, lineEnd - lineStart);
                lineStart = lineEnd;
                if (!writeValue(dictionary.valueAt(position), level + 1)) {
                    m_path.append(dictionary.keyAt(position).string());
                    return false;
                }
            }
            indent(level);
            append("</dict>\n");
            return true;
        }
        }
        return fail(QStringLiteral("unknown value"));
    }

    QByteArray *m_out;
    bool m_textsEndAtNUL;
    char *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    std::vector<std::unique_ptr<LevelLayouts>> m_levels;
    std::uint64_t m_useCount = 0;
    QStringList m_path;
    QString m_errorText;
    WriteProgress m_progress;
    OutputPrefaulter m_prefaulter; // last: stopped before the buffer's owner goes
};

} // namespace

bool writeXMLPropertyList(const TCValue &value, QByteArray *out, TesselError *error, bool textsEndAtNUL)
{
    Writer writer(out, textsEndAtNUL);
    return writer.write(value, error);
}

} // namespace TCPropertyListInternal
