/*
 * Turns the bytes of an XML property list into a tree of TCValue, or into an error with a line and
 * column. readXMLPropertyList makes one Reader per input; readDocument handles the prolog and the
 * root, and readValue loops over the elements, moving the shared cursor m_p forward. Scalar text
 * goes to the parser for its type, deliver puts each finished value into the innermost Frame, and
 * closeFrame turns that into a value at its end tag. A failing step records its error with fail
 * and returns false up the chain. For large inputs a second thread decodes long strings ahead.
 */
#include "TCPropertyListCodecs.h"

#include "TCPropertyListInternal.h"

#include <TesselCore/TCBase64.h>

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A hand-written reader for the property-list dialect of XML. Strict XML readers refuse the raw
// control characters that the platform's writer leaves in strings, and they are slower than this
// needs to be; so this reads exactly the elements property lists use, accepts any byte in text
// except '<' and '&', and keeps text verbatim (no line-end normalisation), so that what our writer
// writes comes back unchanged. Containers are read with an explicit stack: nesting costs heap, not
// machine stack, and is bounded by the caller's depth limit.

namespace TCPropertyListInternal {

namespace {

enum class Tag { Unknown, Plist, Dict, Array, Key, String, Integer, Real, Date, Data, True, False };

// The length picks the few names worth comparing, so memcmp reads exactly `size` bytes of `name`,
// which points into the input and has no terminator. Matching is exact and case-sensitive: "Dict"
// and "dicts" both give Unknown, which the callers turn into an error.
Tag classify(const char *name, size_t size) noexcept
{
    switch (size) {
    case 3:
        if (std::memcmp(name, "key", 3) == 0)
            return Tag::Key;
        break;
    case 4:
        if (std::memcmp(name, "dict", 4) == 0)
            return Tag::Dict;
        if (std::memcmp(name, "real", 4) == 0)
            return Tag::Real;
        if (std::memcmp(name, "date", 4) == 0)
            return Tag::Date;
        if (std::memcmp(name, "data", 4) == 0)
            return Tag::Data;
        if (std::memcmp(name, "true", 4) == 0)
            return Tag::True;
        break;
    case 5:
        if (std::memcmp(name, "array", 5) == 0)
            return Tag::Array;
        if (std::memcmp(name, "false", 5) == 0)
            return Tag::False;
        if (std::memcmp(name, "plist", 5) == 0)
            return Tag::Plist;
        break;
    case 6:
        if (std::memcmp(name, "string", 6) == 0)
            return Tag::String;
        break;
    case 7:
        if (std::memcmp(name, "integer", 7) == 0)
            return Tag::Integer;
        break;
    }
    return Tag::Unknown;
}

// The four white space characters of XML. A form feed or a no-break space is not among them, so
// between elements it is refused as text.
inline bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A name ends at the first byte that could begin what follows it in a tag. Other bytes are
// accepted, so an odd name is collected whole, fails to match in classify, and can be shown in the
// message.
inline bool isNameChar(char c) noexcept
{
    return !(isSpace(c) || c == '>' || c == '/' || c == '<' || c == '=' || c == '"' || c == '\'');
}

// Expects a code point up to 0x10FFFF that is not a surrogate; readEntity checks both before
// calling. The first byte takes the top bits and each later one six more: 0x20AC gives E2 82 AC.
void appendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

/// UTF-16 of well-formed UTF-8 into `out` (room for `end - p` units); -1 for anything else, which
/// the caller leaves to QString::fromUtf8 and its replacement characters. Qt's decoder takes a slow
/// step per character in mixed scripts; here runs of ASCII go sixteen bytes at a time and the
/// other characters of a run straight after each other.
qsizetype decodeUtf8(const unsigned char *p, const unsigned char *end, char16_t *out) noexcept
{
    char16_t *d = out;
    // Each pass takes a run of ASCII and then the run of longer characters behind it. One, two or
    // three bytes give one unit and four bytes give two, so `d` never gets further ahead than `p`
    // does, and no step below has to check the room in `out`.
    while (p < end) {
#if defined(__SSE2__)
        if (end - p >= 16) {
            // Sixteen units stored whatever the bytes: the ones past the ASCII are overwritten. Each
            // byte gives at most one unit, so they fit in the room `out` has.
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // One bit per byte, set where the byte is 0x80 or more, so zero means sixteen ASCII
            // characters. Otherwise the number of the lowest set bit is the count of ASCII bytes
            // in front: for "abc" followed by a two-byte character it is 3, and both pointers move
            // on by 3 to that character.
            const int high = _mm_movemask_epi8(bytes);
            // Interleaving with zero bytes widens each byte to a 16-bit unit, low byte first,
            // which is the UTF-16 of an ASCII character.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
            if (high == 0) {
                p += 16;
                d += 16;
                continue;
            }
            const int ascii = __builtin_ctz(unsigned(high));
            p += ascii;
            d += ascii;
        } else
#endif
        {
            // With fewer than sixteen bytes left a vector load would read past the input, so the
            // tail goes byte by byte. The loop further down reads *p before it tests anything,
            // hence the break when the ASCII reached the end.
            while (p < end && *p < 0x80)
                *d++ = *p++;
            if (p == end)
                break;
        }
        // On both ways here `p` is at a byte of 0x80 or more. Staying in this loop while such
        // bytes follow spares text in a non-Latin script a useless vector load for every
        // character.
        do {
            const unsigned c = p[0];
            if (c < 0xE0) {
                // The comparison with 0xC2 refuses two things at once: 0x80 to 0xBF, which
                // continue a character that never began, and 0xC0 and 0xC1, which could only spell
                // ASCII in two bytes. C3 A9 passes and gives 3 << 6 | 0x29, which is 0xE9.
                if (c < 0xC2 || end - p < 2 || (p[1] & 0xC0) != 0x80)
                    return -1;
                *d++ = char16_t((c & 0x1F) << 6 | (p[1] & 0x3F));
                p += 2;
            } else if (c < 0xF0) {
                if (end - p < 3)
                    return -1;
                const unsigned c1 = p[1];
                const unsigned c2 = p[2];
                if (((c1 & 0xC0) != 0x80) | ((c2 & 0xC0) != 0x80))
                    return -1;
                const unsigned code = (c & 0xF) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F);
                // A code below 0x800 had a shorter spelling, and 0xD800 to 0xDFFF are surrogates,
                // which well-formed UTF-8 does not hold. The mask 0xF800 tests that whole range in
                // one comparison.
                if (code < 0x800 || (code & 0xF800) == 0xD800)
                    return -1;
                *d++ = char16_t(code);
                p += 3;
            } else {
                // A first byte above 0xF4 could only begin a code point past 0x10FFFF. The length
                // is tested before the three bytes behind it are read.
                if (c > 0xF4 || end - p < 4)
                    return -1;
                const unsigned c1 = p[1];
                const unsigned c2 = p[2];
                const unsigned c3 = p[3];
                if (((c1 & 0xC0) != 0x80) | ((c2 & 0xC0) != 0x80) | ((c3 & 0xC0) != 0x80))
                    return -1;
                const unsigned code = (c & 0x7) << 18 | (c1 & 0x3F) << 12 | (c2 & 0x3F) << 6 | (c3 & 0x3F);
                // Refuses spellings that are longer than needed and codes past the last one. The
                // pair below folds the usual subtraction of 0x10000 into its constant, as 0xD7C0
                // is 0xD800 - 0x40: 0x1F600 gives 0xD7C0 + 0x7D = 0xD83D and 0xDC00 | 0x200 =
                // 0xDE00.
                if (code < 0x10000 || code > 0x10FFFF)
                    return -1;
                *d++ = char16_t(0xD7C0 + (code >> 10));
                *d++ = char16_t(0xDC00 | (code & 0x3FF));
                p += 4;
            }
        } while (p < end && *p >= 0x80);
    }
    return d - out;
}

/// The value of each base64 digit, -1 for every other byte.
const auto base64Digits = [] {
    // The element type is signed so that -1 is still negative when widened to int; parseData
    // relies on this to test four digits with a single OR.
    std::array<signed char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = static_cast<signed char>(TCBase64DigitValue(static_cast<unsigned char>(c)));
    return table;
}();

/// Whether the first and the last `sizeof(Word)` of `size` bytes at `a` and `b` are equal.
template <typename Word> bool sameEnds(const char *a, const char *b, size_t size) noexcept
{
    // The two loads overlap when `size` is under two words, so together they cover every byte for
    // sizes from one word to two. With 8-byte words and 11 bytes they read bytes 0 to 7 and 3 to
    // 10. A smaller `size` would read before the start. memcpy keeps the unaligned reads well
    // defined.
    Word a0, b0, a1, b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&a1, a + size - sizeof(Word), sizeof(Word));
    std::memcpy(&b1, b + size - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

/// Whether `size` bytes at `a` and `b` are equal: for the names and keys of every element, shorter
/// than a call to memcmp costs.
inline bool sameBytes(const char *a, const char *b, size_t size) noexcept
{
    // The limits follow from what sameEnds can cover: 8 to 16 bytes with 8-byte words, 4 to 7 with
    // 4-byte words. Sizes 0 to 3 are left for the loop, where two empty texts count as equal.
    if (size > 16)
        return std::memcmp(a, b, size) == 0;
    if (size >= 8)
        return sameEnds<std::uint64_t>(a, b, size);
    if (size >= 4)
        return sameEnds<std::uint32_t>(a, b, size);
    for (size_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// An empty text counts as ASCII. The check stops at the first block with a high byte, so text in
// another script is mostly answered from its first bytes.
bool isAscii(const char *text, size_t size) noexcept
{
    const char *end = text + size;
#if defined(__SSE2__)
    for (; end - text >= 16; text += 16) {
        if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text))) != 0)
            return false;
    }
#endif
    for (; text < end; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80)
            return false;
    }
    return true;
}

/// The next '<' or '&' at or after `p`, or `end`.
const char *nextMarkup(const char *p, const char *end) noexcept
{
#if defined(__SSE2__)
    // The lowest set bit stands for the lowest address, so counting the trailing zeros gives the
    // first match of the block. The last bytes, too few for a full load, go through the loop
    // below.
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int found = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&'))));
        if (found != 0)
            return p + __builtin_ctz(unsigned(found));
    }
#endif
    while (p < end && *p != '<' && *p != '&')
        ++p;
    return p;
}

/// Texts longer than the shared ones, each in a string of its own size (Qt's keeps room for one
/// unit per byte).
class TextDecoder
{
public:
    QString text(const char *text, size_t size)
    {
        // A byte order mark that begins the text stays, which Qt's decoder would drop.
        if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
            return utf8Text(text, qsizetype(size));
        const auto *bytes = reinterpret_cast<const unsigned char *>(text);
        if (size > scratchLimit) {
            // Not copied through the scratch room, which would hold as much again.
            QString result(qsizetype(size), Qt::Uninitialized);
            // decodeUtf8 writes at most one unit per byte, so `size` units are enough room here
            // and in the scratch array. A negative result drops whatever was written, and Qt
            // decodes the text again from its first byte.
            const qsizetype units = decodeUtf8(bytes, bytes + size, reinterpret_cast<char16_t *>(result.data()));
            if (units < 0)
                return QString::fromUtf8(text, qsizetype(size));
            result.truncate(units);
            return result;
        }
        // The room grows to the largest text met and is kept for the next one. Its old content is
        // not carried over, since nothing in it is needed once text() has returned. This shared
        // state is why the Reader and the predecoding thread each have a decoder of their own.
        if (m_scratchSize < size) {
            m_scratchSize = std::max<size_t>(size, 4096);
            m_scratch = std::make_unique<char16_t[]>(m_scratchSize);
        }
        const qsizetype units = decodeUtf8(bytes, bytes + size, m_scratch.get());
        if (units < 0)
            return QString::fromUtf8(text, qsizetype(size));
        return QString(reinterpret_cast<const QChar *>(m_scratch.get()), units);
    }

private:
    // Counted in bytes of input: 1 MiB of text needs at most as many units, so the scratch array
    // stays within 2 MiB.
    static constexpr size_t scratchLimit = size_t(1) << 20;
    std::unique_ptr<char16_t[]> m_scratch;
    size_t m_scratchSize = 0;
};

/// Decodes the long texts of a large input on a thread of its own, ahead of the reader: in files
/// of long non-ASCII texts, decoding is about a third of the reading. The reader takes each text
/// the thread has done when it reaches it, and decodes the others itself; the thread skips to
/// where the reader is when it falls behind.
class TextPredecoder
{
public:
    /// Smaller inputs are read before a thread has done much.
    static constexpr size_t worthwhileSize = size_t(8) << 20;

    TextPredecoder(const char *begin, const char *end)
        : m_readerAt(begin)
    {
        // The thread starts in the body, when every member it uses has been constructed. When
        // starting it fails, m_thread stays without a thread, the destructor skips the join, and
        // the reader gets by without help.
        try {
            m_thread = std::thread([this, begin, end] {
                // An exception that left the thread's function would end the process, so running
                // out of memory has to be caught in here.
                try {
                    run(begin, end);
                } catch (const std::bad_alloc &) {
                    // Out of memory here: the reader decodes the rest itself (or meets the same).
                }
            });
        } catch (const std::system_error &) {
            // No thread to spare: the reader decodes every text itself.
        }
    }

    ~TextPredecoder()
    {
        // run tests this flag before each search and hands it to waitForRoom, so the join does not
        // have to wait for the rest of the input. Relaxed order is enough because the flag
        // announces no other data. The join must come before the members and the input bytes go
        // away, as the thread uses both.
        m_stop.store(true, std::memory_order_relaxed);
        if (m_thread.joinable())
            m_thread.join();
    }

    /// When the thread has decoded a text that starts at `text`, moves it into `out` and gives the
    /// size of its bytes, which end at an end tag.
    bool take(const char *text, QString *out, size_t *size)
    {
        // A text is known by the address of its first byte, right after the start tag, which is
        // the same for both threads because they read the same input.
        switch (m_made.take(text, out, size)) {
        case MadeTexts<const char *, size_t>::Taken::Found:
            return true;
        case MadeTexts<const char *, size_t>::Taken::None:
            m_readerAt.store(text, std::memory_order_relaxed); // the thread is behind
            return false;
        default:
            return false;
        }
    }

private:
    void run(const char *p, const char *end)
    {
        TextDecoder decoder;
        constexpr std::string_view tag = "<string>";
        while (!m_stop.load(std::memory_order_relaxed)) {
            // Starts from whichever is further on, the thread's own place or the reader's. Texts
            // the reader has already passed are skipped, as it will not ask for them again.
            p = std::max(p, m_readerAt.load(std::memory_order_relaxed));
            // A plain search for the bytes, with no parsing. A match inside a comment or a CDATA
            // section costs some needless decoding but changes no result, because the reader asks
            // only for addresses where it has itself read a start tag. A tag with attributes or
            // spaces is not found, and its text is left to the reader.
            const auto *found = static_cast<const char *>(memmem(p, size_t(end - p), tag.data(), tag.size()));
            if (!found)
                return;
            const char *text = found + tag.size();
            p = nextMarkup(text, end);
            const size_t size = size_t(p - text);
            // Texts the reader reads straight from the input: no reference, no CDATA, an end tag.
            // ASCII is left to the reader: it decodes as fast as it is copied, and strings made here
            // come from this thread's heap, which the process grows and gives back on every read.
            if (size <= sharedTextLimit || end - p < 2 || p[0] != '<' || p[1] != '/' || isAscii(text, size))
                continue;
            // The flag goes along so that a thread waiting for room can be released when the
            // Reader is destroyed.
            if (!m_made.waitForRoom(m_stop))
                return;
            m_made.put(text, size, decoder.text(text, size));
        }
    }

    MadeTexts<const char *, size_t> m_made; // each text's size: its bytes end at an end tag
    // The alignment starts a new 64-byte block, apart from m_made: the reader stores here while
    // the thread is at work, and sharing a cache line would slow both.
    alignas(64) std::atomic<const char *> m_readerAt;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// One open container. Frames sit in m_frames by depth and are used again: closeFrame empties the
// contents and openFrame resets the state, while the room of the vectors, pastKeys and pastTexts
// stay for the next container at the same depth.
struct Frame
{
    Tag tag = Tag::Array;
    const char *start = nullptr; // for messages
    // True from the end of a <key> until deliver takes its value. `key` and `keyAt` mean something
    // only during that time; deliver may move the key away.
    bool hasKey = false;
    bool keysShared = true; // every key so far came shared from the cache: equal keys are identical
    TCKey key;
    const char *keyAt = nullptr;
    // An array collects in `items`, a dictionary in `entries`; the other one stays empty.
    std::vector<TCValue> items;
    std::vector<TCDictionaryEntry> entries;
    /// The first keys of the last dictionary at this depth, in order: dictionaries beside each
    /// other mostly have the same keys, which are then known without a look-up.
    struct PastKey
    {
        TCKey key;
        std::string bytes;
        bool shared = false;
    };
    std::vector<PastKey> pastKeys;
    // Counts the keys read, repeated ones included, so it can be larger than the number of
    // entries. It is the index into pastKeys and, less one, into pastTexts.
    size_t keyCount = 0;
    /// Likewise the short texts at the first places of the last container at this depth (type
    /// names, lists of keys), each with the value made for it.
    struct PastText
    {
        std::string bytes;
        TCValue value; // null until a text is read there
    };
    std::vector<PastText> pastTexts;
    // Past the scan threshold, entries go into a dictionary with its own index.
    TCDictionary large;
    // Once set, `entries` is empty and further values go straight into `large`, until closeFrame
    // clears the flag for the next container.
    bool isLarge = false;
};

// Reads one document once: the cursor, the depth and the recorded error are not reset, so another
// input needs another Reader. The input is not copied, and names, texts and error positions are
// pointers into it, so the bytes must outlive the Reader.
class Reader
{
public:
    Reader(const char *begin, const char *end, int maximumDepth)
        : m_begin(begin)
        , m_p(begin)
        , m_end(end)
        , m_maximumDepth(maximumDepth)
    {
        // The thread may be running before the first tag is read. Below this size m_predecoder
        // stays null, and readScalar takes that as the sign to decode each string itself.
        if (size_t(end - begin) >= TextPredecoder::worthwhileSize)
            m_predecoder = std::make_unique<TextPredecoder>(begin, end);
    }

    int deepestNesting() const noexcept { return m_deepest; }

    TCValue read(TesselError *error)
    {
        TCValue result;
        // Reading keeps no count of lines. The position of the error is turned into a line and a
        // column here, from the start of the input, so that only a failed read pays for it.
        if (!readDocument(&result)) {
            qsizetype line = 0;
            qsizetype column = 0;
            lineAndColumn(m_begin, m_errorAt ? m_errorAt : m_p, &line, &column);
            setError(error, m_errorCode,
                QStringLiteral("XML property list: %1 at line %2, column %3").arg(m_errorText).arg(line).arg(column));
            return {};
        }
        return result;
    }

private:
    [[gnu::cold]] [[gnu::noinline]] bool fail(int code, const char *at, const QString &text)
    {
        // The first error is kept, so nothing reported later can hide the cause. A code other than
        // zero is the sign that one is recorded, so zero must not be passed as `code`. The result
        // is false in each case, which lets callers write `return fail(...)`.
        if (!m_errorCode) {
            m_errorCode = code;
            m_errorAt = at;
            m_errorText = text;
        }
        return false;
    }

    bool atEnd() const noexcept { return m_p >= m_end; }
    bool startsWith(const char *text, size_t size) const noexcept
    {
        // The length is compared first, so near the end of the input nothing is read past m_end.
        return size_t(m_end - m_p) >= size && std::memcmp(m_p, text, size) == 0;
    }
    void skipSpace() noexcept
    {
#if defined(__SSE2__)
        // Indentation between elements: a line end and a tab per level, found in one step.
        while (m_end - m_p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_p));
            const __m128i space = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))),
                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
            // The complement sets the bits of bytes that are not white space, and also the upper
            // half of the word, which the mask removes again. Without the mask a block of nothing
            // but spaces would not give zero, and the cursor would move 16 bytes as if a character
            // had been found there.
            const unsigned other = ~unsigned(_mm_movemask_epi8(space)) & 0xFFFF;
            if (other != 0) {
                m_p += __builtin_ctz(other);
                return;
            }
            m_p += 16;
        }
#endif
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }

    bool skipPast(const char *terminator, size_t size, const char *what)
    {
        // The caller has already stepped over the opening characters, so `start`, used in the
        // message, is just behind them. On success the cursor is behind the terminator; on failure
        // it has not moved.
        const char *start = m_p;
        for (const char *p = m_p; size_t(m_end - p) >= size; ++p) {
            if (std::memcmp(p, terminator, size) == 0) {
                m_p = p + size;
                return true;
            }
        }
        return fail(
            TCPropertyList::MalformedXML, start, QStringLiteral("unterminated %1").arg(QLatin1StringView(what)));
    }

    bool skipDoctype()
    {
        const char *start = m_p;
        m_p += 9; // "<!DOCTYPE"
        // The declaration is skipped, not interpreted. A '>' ends it only outside quotes and
        // square brackets: in <!DOCTYPE plist [<!ENTITY a "x>y">]> the first is quoted, the second
        // is inside the brackets, and the third ends it. Entities declared there are not
        // remembered, so readEntity refuses a reference to one.
        int brackets = 0;
        while (m_p < m_end) {
            const char c = *m_p++;
            if (c == '"' || c == '\'') {
                while (m_p < m_end && *m_p != c)
                    ++m_p;
                if (m_p < m_end)
                    ++m_p;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                return true;
            }
        }
        return fail(TCPropertyList::MalformedXML, start, QStringLiteral("unterminated DOCTYPE"));
    }

    /// Comments, processing instructions and white space between elements.
    bool skipMisc(bool allowDoctype)
    {
        // Goes round until nothing more can be skipped, as comments, instructions and space may
        // come in any order. True means only that nothing skipped was broken: the cursor may be at
        // the end, at a tag or at stray text, and the caller has to look.
        for (;;) {
            skipSpace();
            if (startsWith("<!--", 4)) {
                // Stepping over the opening first keeps its two dashes from counting as part of
                // the end, so "<!-->" is not taken for a complete comment.
                m_p += 4;
                if (!skipPast("-->", 3, "comment"))
                    return false;
            } else if (startsWith("<?", 2)) {
                m_p += 2;
                // This also covers the XML declaration. The encoding it may name is not looked at;
                // text is decoded as UTF-8 whatever it says.
                if (!skipPast("?>", 2, "processing instruction"))
                    return false;
            } else if (allowDoctype && startsWith("<!DOCTYPE", 9)) {
                if (!skipDoctype())
                    return false;
            } else {
                return true;
            }
        }
    }

    /// After the name of a start tag: attributes, then '>' or "/>".
    bool finishStartTag(const char *tagStart, bool *isEmpty)
    {
        for (;;) {
            if (atEnd())
                return fail(TCPropertyList::MalformedXML, tagStart, QStringLiteral("unterminated tag"));
            const char c = *m_p;
            if (c == '>') {
                ++m_p;
                *isEmpty = false;
                return true;
            }
            // The '>' must follow the slash at once: "<true/>" is an empty element, "<true/ >" is
            // malformed.
            if (c == '/') {
                if (m_end - m_p >= 2 && m_p[1] == '>') {
                    m_p += 2;
                    *isEmpty = true;
                    return true;
                }
                return fail(TCPropertyList::MalformedXML, m_p, QStringLiteral("malformed tag"));
            }
            if (isSpace(c)) {
                ++m_p;
                continue;
            }
            // An attribute: name = "value".
            const char *nameStart = m_p;
            // Attributes, such as the version of <plist>, are checked for their form and then
            // dropped. The test for an empty name matters: at a stray '=' or quote the cursor
            // would not have moved, and the message should point there.
            while (m_p < m_end && isNameChar(*m_p))
                ++m_p;
            if (m_p == nameStart)
                return fail(TCPropertyList::MalformedXML, m_p, QStringLiteral("malformed tag"));
            skipSpace();
            if (atEnd() || *m_p != '=')
                return fail(TCPropertyList::MalformedXML, m_p, QStringLiteral("malformed attribute"));
            ++m_p;
            skipSpace();
            if (atEnd() || (*m_p != '"' && *m_p != '\''))
                return fail(TCPropertyList::MalformedXML, m_p, QStringLiteral("malformed attribute"));
            const char quote = *m_p++;
            // The value runs to the same kind of quote that opened it, so it may hold the other
            // kind, and '>' or '<' as well.
            while (m_p < m_end && *m_p != quote)
                ++m_p;
            if (atEnd())
                return fail(TCPropertyList::MalformedXML, nameStart, QStringLiteral("unterminated attribute"));
            ++m_p;
        }
    }

    /// Whether the start tag at m_p is `<name>` or `<name/>` exactly; if so, reads it.
    template <size_t N>
    [[gnu::always_inline]] bool plainStartTag(
        const char (&literal)[N], Tag kind, Tag *tag, const char **name, size_t *nameSize, bool *isEmpty) noexcept
    {
        // `size` leaves out the terminating zero of the literal. The cursor and the results change
        // only on a full match, so after a false the next name, or the general reading, starts
        // again from the same '<'.
        constexpr size_t size = N - 1;
        if (std::memcmp(m_p + 1, literal, size) != 0)
            return false;
        // The name must be followed directly by '>' or "/>". "<keys>" and "<key a='b'>" fail here
        // and go to readAnyStartTag, which tells the two apart.
        const char after = m_p[1 + size];
        if (after == '>') {
            *isEmpty = false;
            m_p += size + 2;
        } else if (after == '/' && m_p[2 + size] == '>') {
            *isEmpty = true;
            m_p += size + 3;
        } else {
            return false;
        }
        *tag = kind;
        *name = literal;
        *nameSize = size;
        return true;
    }

    /// The tags property lists are made of, without attributes, read by their first letter.
    [[gnu::always_inline]] bool plainStartTag(Tag *tag, const char **name, size_t *nameSize, bool *isEmpty) noexcept
    {
        // The longest tag handled here, "<integer/>", has 10 bytes, so with 12 left the
        // comparisons need no checks of their own. Closer to the end of the input the general
        // reading takes over.
        if (m_end - m_p < 12)
            return false;
        switch (m_p[1]) {
        case 'k':
            return plainStartTag("key", Tag::Key, tag, name, nameSize, isEmpty);
        case 's':
            return plainStartTag("string", Tag::String, tag, name, nameSize, isEmpty);
        case 'r':
            return plainStartTag("real", Tag::Real, tag, name, nameSize, isEmpty);
        case 'i':
            return plainStartTag("integer", Tag::Integer, tag, name, nameSize, isEmpty);
        case 'd':
            return plainStartTag("dict", Tag::Dict, tag, name, nameSize, isEmpty)
                || plainStartTag("date", Tag::Date, tag, name, nameSize, isEmpty)
                || plainStartTag("data", Tag::Data, tag, name, nameSize, isEmpty);
        case 'a':
            return plainStartTag("array", Tag::Array, tag, name, nameSize, isEmpty);
        case 't':
            return plainStartTag("true", Tag::True, tag, name, nameSize, isEmpty);
        case 'f':
            return plainStartTag("false", Tag::False, tag, name, nameSize, isEmpty);
        default:
            return false;
        }
    }

    /// At '<' of a start tag: reads the name and classifies it.
    [[gnu::always_inline]] bool readStartTag(Tag *tag, const char **name, size_t *nameSize, bool *isEmpty)
    {
        // <plist>, unknown names and tags with attributes or spaces fall through to the general
        // reading, which is kept out of line so that the inlined common path stays small. The
        // caller must have seen the '<' at m_p. `name` then points to a literal or into the input,
        // and both last as long as the Reader does.
        if (plainStartTag(tag, name, nameSize, isEmpty))
            return true;
        return readAnyStartTag(tag, name, nameSize, isEmpty);
    }

    [[gnu::noinline]] bool readAnyStartTag(Tag *tag, const char **name, size_t *nameSize, bool *isEmpty)
    {
        const char *tagStart = m_p;
        ++m_p;
        const char *nameStart = m_p;
        while (m_p < m_end && isNameChar(*m_p))
            ++m_p;
        *name = nameStart;
        *nameSize = size_t(m_p - nameStart);
        if (*nameSize == 0)
            return fail(TCPropertyList::MalformedXML, tagStart, QStringLiteral("malformed tag"));
        *tag = classify(nameStart, *nameSize);
        return finishStartTag(tagStart, isEmpty);
    }

    /// At "</": the end tag must close `name`.
    [[gnu::always_inline]] bool readEndTag(const char *name, size_t size)
    {
        // `</name>` exactly: the '>' ends the name, as the general reading below finds.
        if (size_t(m_end - m_p) >= size + 3 && sameBytes(m_p + 2, name, size) && m_p[2 + size] == '>') {
            m_p += size + 3;
            return true;
        }
        return readAnyEndTag(name, size);
    }

    [[gnu::noinline]] bool readAnyEndTag(const char *name, size_t size)
    {
        const char *tagStart = m_p;
        m_p += 2;
        const char *nameStart = m_p;
        // Collects the name that is really there, so that the message can show both. Unlike the
        // quick path, this accepts white space before the '>', as in "</dict >".
        while (m_p < m_end && isNameChar(*m_p))
            ++m_p;
        const size_t found = size_t(m_p - nameStart);
        if (found != size || std::memcmp(nameStart, name, size) != 0) {
            return fail(TCPropertyList::MalformedXML, tagStart,
                QStringLiteral("</%1> where </%2> was expected")
                    .arg(QString::fromUtf8(nameStart, qsizetype(found)), QString::fromUtf8(name, qsizetype(size))));
        }
        skipSpace();
        if (atEnd() || *m_p != '>')
            return fail(TCPropertyList::MalformedXML, tagStart, QStringLiteral("malformed end tag"));
        ++m_p;
        return true;
    }

    bool readEntity(std::string &out)
    {
        const char *start = m_p; // at '&'
        const char *semicolon = start + 1;
        // The search gives up 12 bytes after the '&', so a stray ampersand in a long text is
        // refused at once instead of being paired with some distant ';'. The longest reference
        // needed, "&#x10FFFF;", fits.
        while (semicolon < m_end && semicolon - start < 12 && *semicolon != ';')
            ++semicolon;
        if (semicolon >= m_end || *semicolon != ';')
            return fail(TCPropertyList::MalformedXML, start, QStringLiteral("malformed entity reference"));
        const std::string_view name(start + 1, size_t(semicolon - start - 1));
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            std::uint32_t code = 0;
            const bool hex = name[1] == 'x' || name[1] == 'X';
            // For "#x41" the digits start after two characters and are read in base 16, for "#65"
            // after one and in base 10; both give 'A'.
            const char *digits = name.data() + (hex ? 2 : 1);
            const char *digitsEnd = name.data() + name.size();
            const auto parsed = std::from_chars(digits, digitsEnd, code, hex ? 16 : 10);
            // The digits must be present and fill the whole reference, so "&#x;" and "&#12z;" are
            // refused, as are numbers too large for 32 bits. Surrogates and codes past 0x10FFFF
            // have no UTF-8 form, and appendUtf8 does not check for them.
            if (digits == digitsEnd || parsed.ec != std::errc() || parsed.ptr != digitsEnd || code > 0x10FFFF
                || (code >= 0xD800 && code <= 0xDFFF))
                return fail(TCPropertyList::MalformedXML, start, QStringLiteral("bad character reference"));
            appendUtf8(out, char32_t(code));
        } else {
            return fail(TCPropertyList::MalformedXML, start,
                QStringLiteral("unknown entity &%1;").arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
        }
        m_p = semicolon + 1;
        return true;
    }

    /// Reads the text of an element up to and including its end tag. The text is either a slice of
    /// the input (`*text`, `*size`) or, when it held references or CDATA, m_buffer.
    bool readText(const char *name, size_t nameSize, const char **text, size_t *size)
    {
        // Most texts hold no references and are returned as a slice, without a copy. Once m_buffer
        // is in use, m_p marks the first byte not yet appended: "a&lt;b" gives "a", then "<", then
        // "b". The buffer is used again by the next readText that needs it, so the caller must
        // finish with the text before that.
        const char *start = m_p;
        bool buffered = false;
        for (;;) {
            const char *q = nextMarkup(m_p, m_end);
            if (q >= m_end)
                return fail(TCPropertyList::MalformedXML, start - nameSize - 2,
                    QStringLiteral("unterminated <%1>").arg(QString::fromUtf8(name, qsizetype(nameSize))));
            if (*q == '&') {
                if (!buffered) {
                    m_buffer.assign(start, size_t(q - start));
                    buffered = true;
                } else {
                    m_buffer.append(m_p, size_t(q - m_p));
                }
                m_p = q;
                if (!readEntity(m_buffer))
                    return false;
                continue;
            }
            // '<'
            if (m_end - q >= 2 && q[1] == '/') {
                if (buffered)
                    m_buffer.append(m_p, size_t(q - m_p));
                // Kept apart because readEndTag moves m_p past the end tag, and the slice must
                // stop in front of it.
                const char *textEnd = q;
                m_p = q;
                if (!readEndTag(name, nameSize))
                    return false;
                if (buffered) {
                    *text = m_buffer.data();
                    *size = m_buffer.size();
                } else {
                    *text = start;
                    *size = size_t(textEnd - start);
                }
                return true;
            }
            const bool cdata = m_end - q >= 9 && std::memcmp(q, "<![CDATA[", 9) == 0;
            const bool comment = m_end - q >= 4 && std::memcmp(q, "<!--", 4) == 0;
            if (!cdata && !comment) {
                return fail(TCPropertyList::MalformedXML, q,
                    QStringLiteral("unexpected tag inside <%1>").arg(QString::fromUtf8(name, qsizetype(nameSize))));
            }
            if (!buffered) {
                // The first reference, CDATA section or comment switches to the buffer, which
                // begins with everything read so far. `assign` also drops what an earlier element
                // left there.
                m_buffer.assign(start, size_t(q - start));
                buffered = true;
            } else {
                m_buffer.append(m_p, size_t(q - m_p));
            }
            m_p = q + (cdata ? 9 : 4);
            const char *contentStart = m_p;
            if (!skipPast(cdata ? "]]>" : "-->", 3, cdata ? "CDATA section" : "comment"))
                return false;
            // The cursor is now behind "]]>", so three bytes are taken off the end. CDATA is
            // copied as it stands, with '&' meaning itself; a comment adds nothing, and the text
            // on both sides of it is joined.
            if (cdata)
                m_buffer.append(contentStart, size_t(m_p - 3 - contentStart));
        }
    }

    /// The start of a refused text, for the message (made only when refusing).
    static QString shownText(const char *text, size_t size)
    {
        return QString::fromUtf8(text, qsizetype(std::min<size_t>(size, 40)));
    }

    // Moves the ends of the slice inward without touching the bytes. White space alone leaves size
    // 0, which the number and date parsers refuse.
    static void trim(const char **text, size_t *size) noexcept
    {
        while (*size > 0 && isSpace(**text)) {
            ++*text;
            --*size;
        }
        while (*size > 0 && isSpace((*text)[*size - 1]))
            --*size;
    }

    bool parseInteger(const char *text, size_t size, const char *at, TCValue *out)
    {
        trim(&text, &size);
        const auto shown = [&] { return shownText(text, size); };
        bool negative = false;
        size_t i = 0;
        if (i < size && (text[i] == '-' || text[i] == '+')) {
            negative = text[i] == '-';
            ++i;
        }
        int base = 10;
        // Needs at least one character after "0x". A bare "0x" stays decimal, where reading stops
        // at the 'x' and the text is refused as malformed.
        if (size - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
        std::uint64_t magnitude = 0;
        const auto parsed = std::from_chars(text + i, text + size, magnitude, base);
        // from_chars goes past all the digits even when the number is too large, so the end is
        // compared first: "99999999999999999999z" is malformed, and without the 'z' it is out of
        // range.
        if (i == size || parsed.ptr != text + size
            || (parsed.ec != std::errc() && parsed.ec != std::errc::result_out_of_range))
            return fail(TCPropertyList::BadInteger, at, QStringLiteral("bad integer \"%1\"").arg(shown()));
        if (parsed.ec == std::errc::result_out_of_range
            || (negative && magnitude > std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1))
            return fail(TCPropertyList::BadInteger, at, QStringLiteral("integer %1 out of range").arg(shown()));
        if (negative)
            *out = TCValue(static_cast<long long>(0 - magnitude));
        else
            *out = TCValue(static_cast<unsigned long long>(magnitude));
        return true;
    }

    bool parseReal(const char *text, size_t size, const char *at, TCValue *out)
    {
        trim(&text, &size);
        const auto shown = [&] { return shownText(text, size); };
        const QByteArrayView view(text, qsizetype(size));
        size_t i = 0;
        bool negative = false;
        if (i < size && (text[i] == '-' || text[i] == '+')) {
            negative = text[i] == '-';
            ++i;
        }
        const QByteArrayView unsignedPart = view.sliced(qsizetype(i));
        // Only the spellings of NaN and infinity begin with a letter.
        const bool spelled
            = !unsignedPart.isEmpty() && ((unsignedPart[0] | 0x20) == 'n' || (unsignedPart[0] | 0x20) == 'i');
        if (spelled && unsignedPart.compare("nan", Qt::CaseInsensitive) == 0) {
            *out = TCValue(std::numeric_limits<double>::quiet_NaN());
            return true;
        }
        if (spelled
            && (unsignedPart.compare("inf", Qt::CaseInsensitive) == 0
                || unsignedPart.compare("infinity", Qt::CaseInsensitive) == 0)) {
            const double infinity = std::numeric_limits<double>::infinity();
            *out = TCValue(negative ? -infinity : infinity);
            return true;
        }
        double value = 0;
        const auto parsed = std::from_chars(text + i, text + size, value, std::chars_format::general);
        if (i == size || parsed.ptr != text + size
            || (parsed.ec != std::errc() && parsed.ec != std::errc::result_out_of_range)) {
            return fail(TCPropertyList::BadReal, at, QStringLiteral("bad real \"%1\"").arg(shown()));
        }
        if (parsed.ec == std::errc::result_out_of_range) {
            // Too large gives infinity, too small zero, as strtod does.
            const qsizetype e = unsignedPart.indexOf('e') >= 0 ? unsignedPart.indexOf('e') : unsignedPart.indexOf('E');
            const bool tiny = e >= 0 && e + 1 < unsignedPart.size() && unsignedPart[e + 1] == '-';
            value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        }
        *out = TCValue(negative ? -value : value);
        return true;
    }

    bool parseDate(const char *text, size_t size, const char *at, TCValue *out)
    {
        trim(&text, &size);
        const auto bad = [&] {
            return fail(TCPropertyList::BadDate, at, QStringLiteral("bad date \"%1\"").arg(shownText(text, size)));
        };
        // [-]YYYY[-MM[-DD[THH[:MM[:SS]]]]]Z, as the platform and plistlib accept.
        size_t i = 0;
        const bool negative = i < size && text[i] == '-';
        if (negative)
            ++i;
        // Reads at most `maximum` digits from `i` and reports whether there were at least
        // `minimum`. The limit of nine digits for a year keeps the sum far inside 64 bits.
        const auto number = [&](size_t minimum, size_t maximum, std::int64_t *value) {
            size_t start = i;
            std::int64_t v = 0;
            while (i < size && i - start < maximum && text[i] >= '0' && text[i] <= '9')
                v = v * 10 + (text[i++] - '0');
            *value = v;
            return i - start >= minimum;
        };
        // Fields that the text leaves out keep these values: "2024-05Z" is midnight on the first
        // of May.
        CivilTime time{0, 1, 1, 0, 0, 0};
        std::int64_t field = 0;
        if (!number(4, 9, &field))
            return bad();
        time.year = negative ? -field : field;
        const char separators[] = {'-', '-', 'T', ':', ':'};
        int *fields[] = {&time.month, &time.day, &time.hour, &time.minute, &time.second};
        for (int f = 0; f < 5; ++f) {
            // The first separator that does not match ends the fields. What stands there must then
            // be the final 'Z', so "2024-05-01 10:00:00Z" is refused at the space.
            if (i >= size || text[i] != separators[f])
                break;
            ++i;
            if (!number(2, 2, &field))
                return bad();
            *fields[f] = int(field);
        }
        // Exactly one character may be left and it must be 'Z'. Other zones, fractions of a second
        // and trailing text are refused.
        if (i + 1 != size || text[i] != 'Z')
            return bad();
        double seconds = 0;
        // The writer's range, so that every date read can be written back.
        if (!referenceSecondsFromCivilTime(time, &seconds) || std::fabs(seconds) > maximumXMLDateSeconds)
            return bad();
        *out = TCValue(TCDate{seconds});
        return true;
    }

    bool parseData(const char *text, size_t size, const char *at, TCValue *out)
    {
        // Four digits make three bytes, and the extra 3 covers an incomplete group: 7 digits make
        // 5 bytes and the room is 6. White space only lowers the need, so the writes below are not
        // checked. The array is kept for the next <data>.
        if (m_bytesSize < size / 4 * 3 + 3) {
            m_bytesSize = std::max<size_t>(size / 4 * 3 + 3, 4096);
            m_bytes = std::make_unique<char[]>(m_bytesSize);
        }
        char *bytes = m_bytes.get();
        size_t count = 0;
        std::uint32_t accumulator = 0;
        int bits = 0;
        int padding = 0;
        const auto *digits = reinterpret_cast<const unsigned char *>(text);
        for (size_t i = 0; i < size;) {
            // Four digits at once where there are four; anything else one character at a time.
            if (padding == 0 && size - i >= 4) {
                const int a = base64Digits[digits[i]];
                const int b = base64Digits[digits[i + 1]];
                const int c = base64Digits[digits[i + 2]];
                const int d = base64Digits[digits[i + 3]];
                // A character that is not a digit gives -1, which makes the OR negative; white
                // space, padding and bad characters then take the slow path, which tells them
                // apart.
                if ((a | b | c | d) >= 0) {
                    // `bits` counts the bits still waiting from before, at most 6 at this point.
                    // The 24 new ones go in below them, three bytes come out from the top, and the
                    // same number stays waiting. From zero, "TWFu" gives 0x4D616E, the bytes 4D 61
                    // 6E.
                    accumulator = accumulator << 24 | std::uint32_t(a << 18 | b << 12 | c << 6 | d);
                    bytes[count] = char(accumulator >> (bits + 16));
                    bytes[count + 1] = char(accumulator >> (bits + 8));
                    bytes[count + 2] = char(accumulator >> bits);
                    count += 3;
                    i += 4;
                    continue;
                }
            }
            const unsigned char c = digits[i++];
            if (isSpace(char(c)))
                continue;
            if (c == '=') {
                ++padding;
                continue;
            }
            const int v = TCBase64DigitValue(c);
            // White space may follow a '=', but a digit may not. The quick path is closed once
            // padding has been seen, so such a digit surely arrives here.
            if (v < 0 || padding > 0) {
                return fail(TCPropertyList::BadBase64, at,
                    v < 0 ? QStringLiteral("bad base64 character '%1' in <data>").arg(QChar(c < 0x80 ? c : '?'))
                          : QStringLiteral("base64 text after padding in <data>"));
            }
            accumulator = (accumulator << 6) | std::uint32_t(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes[count++] = char((accumulator >> bits) & 0xFF);
            }
        }
        // Leftover bits: 0 (complete), 12 - 8 = 4 (one byte) or 18 - 16 = 2 (two bytes); 6 is a
        // stray character that carries no whole byte.
        if (bits == 6 || padding > 2)
            return fail(TCPropertyList::BadBase64, at, QStringLiteral("truncated base64 in <data>"));
        *out = TCValue(QByteArray(bytes, qsizetype(count)));
        return true;
    }

    bool readDocument(TCValue *result)
    {
        // The byte order mark is skipped at the very start only; one at the start of a string is
        // content and is kept by TextDecoder.
        if (startsWith("\xEF\xBB\xBF", 3))
            m_p += 3;
        if (!skipMisc(true))
            return false;
        if (atEnd())
            return fail(TCPropertyList::MalformedXML, m_p, QStringLiteral("no root element"));
        if (*m_p != '<')
            return fail(TCPropertyList::MalformedXML, m_p, QStringLiteral("text outside the root element"));
        const char *rootStart = m_p;
        Tag tag = Tag::Unknown;
        const char *name;
        size_t nameSize;
        bool isEmpty;
        if (!readStartTag(&tag, &name, &nameSize, &isEmpty))
            return false;
        // The value may stand inside <plist> or be the root itself, so "<dict>...</dict>" is read
        // without a wrapper. Inside <plist> there must be exactly one value.
        if (tag == Tag::Plist) {
            if (isEmpty)
                return fail(TCPropertyList::MalformedXML, rootStart, QStringLiteral("empty <plist>"));
            if (!skipMisc(false))
                return false;
            if (startsWith("</", 2))
                return fail(TCPropertyList::MalformedXML, m_p, QStringLiteral("empty <plist>"));
            if (atEnd() || *m_p != '<')
                return fail(TCPropertyList::MalformedXML, m_p,
                    atEnd() ? QStringLiteral("unterminated <plist>") : QStringLiteral("unexpected text"));
            const char *valueStart = m_p;
            if (!readStartTag(&tag, &name, &nameSize, &isEmpty))
                return false;
            if (!readValue(tag, name, nameSize, isEmpty, valueStart, result))
                return false;
            if (!skipMisc(false))
                return false;
            if (!startsWith("</", 2)) {
                return fail(TCPropertyList::MalformedXML, m_p,
                    atEnd() ? QStringLiteral("unterminated <plist>")
                            : QStringLiteral("more than one value inside <plist>"));
            }
            if (!readEndTag("plist", 5))
                return false;
        } else if (tag == Tag::Unknown || tag == Tag::Key) {
            return fail(TCPropertyList::WrongRootElement, rootStart,
                QStringLiteral("root element <%1> where <plist> was expected")
                    .arg(QString::fromUtf8(name, qsizetype(nameSize))));
        } else if (!readValue(tag, name, nameSize, isEmpty, rootStart, result)) {
            return false;
        }
        if (!skipMisc(false))
            return false;
        if (!atEnd())
            return fail(TCPropertyList::MalformedXML, m_p, QStringLiteral("content after the root element"));
        return true;
    }

    /// A scalar element whose start tag has been read.
    // The per-element steps are inlined into the reading loop: their calls cost more than most of them.
    [[gnu::always_inline]] bool readScalar(Tag tag, const char *name, size_t nameSize, bool isEmpty,
        const char *tagStart, TCValue *out, Frame::PastText *past = nullptr)
    {
        // The callers have dealt with containers, keys, <plist> and unknown names, so what arrives
        // here is a scalar. Booleans come first because they carry no text: "<true></true>" with
        // only white space inside is accepted like "<true/>".
        if (tag == Tag::True || tag == Tag::False) {
            if (!isEmpty) {
                skipSpace();
                if (!startsWith("</", 2))
                    return fail(TCPropertyList::MalformedXML, m_p,
                        QStringLiteral("<%1> must be empty").arg(QString::fromUtf8(name, qsizetype(nameSize))));
                if (!readEndTag(name, nameSize))
                    return false;
            }
            *out = TCValue(tag == Tag::True);
            return true;
        }
        if (tag == Tag::String && !isEmpty && m_predecoder) {
            // Decoded ahead: its end is known, and reading the text would find the same end.
            QString decoded;
            size_t size = 0;
            // When the thread has the text, m_p jumps over its bytes to the end tag, which still
            // has to be read and matched. When it has not, nothing has moved and readText starts
            // from the same place.
            if (m_predecoder->take(m_p, &decoded, &size)) {
                m_p += size;
                if (!readEndTag(name, nameSize))
                    return false;
                *out = TCValue(std::move(decoded));
                return true;
            }
        }
        // An empty element counts as empty text: "<string/>" and "<data/>" are valid empty values,
        // while "<integer/>", "<real/>" and "<date/>" are refused by their parsers.
        const char *text = "";
        size_t size = 0;
        if (!isEmpty && !readText(name, nameSize, &text, &size))
            return false;
        switch (tag) {
        case Tag::String:
            if (size <= sharedTextLimit) {
                // The bytes are compared before the remembered value is used, so a different text
                // at the same place is simply looked up and then remembered instead. The null test
                // tells a place not yet filled from one that holds an empty text.
                if (past && !past->value.isNull() && past->bytes.size() == size
                    && sameBytes(past->bytes.data(), text, size)) {
                    *out = past->value;
                    return true;
                }
                *out = m_texts.forUtf8(text, size);
                if (past) {
                    past->bytes.assign(text, size);
                    past->value = *out;
                }
            } else
                *out = TCValue(m_decoder.text(text, size));
            return true;
        case Tag::Integer:
            return parseInteger(text, size, tagStart, out);
        case Tag::Real:
            return parseReal(text, size, tagStart, out);
        case Tag::Date:
            return parseDate(text, size, tagStart, out);
        case Tag::Data:
            return parseData(text, size, tagStart, out);
        default:
            return fail(TCPropertyList::UnknownTag, tagStart, QStringLiteral("unexpected tag"));
        }
    }

    /// Adds a finished value to the innermost open container.
    [[gnu::always_inline]] bool deliver(Frame &frame, TCValue &&value, const char *at)
    {
        // Array items need no key. For a dictionary the value takes the waiting key, which is used
        // up at once, so a second value without its own <key> is refused.
        if (frame.tag == Tag::Array) {
            frame.items.push_back(std::move(value));
            return true;
        }
        if (!frame.hasKey)
            return fail(TCPropertyList::BadDictionary, at, QStringLiteral("value without a <key> in <dict>"));
        frame.hasKey = false;
        if (frame.isLarge) {
            frame.large.insert(frame.key, std::move(value));
            return true;
        }
        // A plain scan is enough because the list is short: past collectedEntriesLimit the entries
        // move to `large`. While every key came shared, equal keys have the same text object and
        // comparing identity is enough; after one that did not, the contents are compared.
        for (TCDictionaryEntry &entry : frame.entries) {
            // A repeated key: the last value wins, the first position stays.
            if (frame.keysShared ? entry.key.sharesTextWith(frame.key) : entry.key == frame.key) {
                entry.value = std::move(value);
                return true;
            }
        }
        frame.entries.push_back({std::move(frame.key), std::move(value)});
        if (qsizetype(frame.entries.size()) > collectedEntriesLimit) {
            // The scan above has kept the keys distinct, so the entries handed over hold no
            // duplicates. Clearing them keeps closeFrame from building a dictionary out of the old
            // list.
            frame.large = TCDetail::ContainerAccess::adoptDictionary(frame.entries.data(), frame.entries.size());
            frame.entries.clear();
            frame.isLarge = true;
        }
        return true;
    }

    // Leaves the frame empty but keeps the room of its vectors, as the next container at this
    // depth uses it again. The caller lowers m_depth afterwards.
    TCValue closeFrame(Frame &frame)
    {
        if (frame.tag == Tag::Array) {
            TCValue value(TCDetail::ContainerAccess::adoptArray(frame.items.data(), frame.items.size()));
            frame.items.clear();
            return value;
        }
        if (frame.isLarge) {
            TCValue value(std::move(frame.large));
            frame.large = TCDictionary();
            frame.isLarge = false;
            return value;
        }
        TCValue value(TCDetail::ContainerAccess::adoptDictionary(frame.entries.data(), frame.entries.size()));
        frame.entries.clear();
        return value;
    }

    // Places beyond this are not remembered, which bounds what each depth keeps however long its
    // containers are.
    static constexpr size_t rememberedPlaces = size_t(collectedEntriesLimit);

    /// Makes `frame.key`; false when it is not the item every equal key gets.
    [[gnu::always_inline]] bool readKey(Frame &frame, const char *text, size_t size)
    {
        // Compares with the key that stood at the same place last time. For a row of dictionaries
        // with keys "a", "b", "c", each key after the first dictionary costs one comparison of
        // bytes.
        const size_t index = frame.keyCount++;
        if (index < frame.pastKeys.size()) {
            Frame::PastKey &past = frame.pastKeys[index];
            if (past.bytes.size() == size && sameBytes(past.bytes.data(), text, size)) {
                frame.key = past.key;
                return past.shared;
            }
        }
        frame.key = m_keys.forUtf8(text, size);
        const bool shared = m_keys.lastWasShared() || frame.key.isInterned();
        // A place that differs is overwritten, so the memory follows the most recent dictionary.
        // New places are added at the end, in step with the index, until rememberedPlaces is
        // reached.
        if (index < frame.pastKeys.size()) {
            Frame::PastKey &past = frame.pastKeys[index];
            past.key = frame.key;
            past.bytes.assign(text, size);
            past.shared = shared;
        } else if (index < rememberedPlaces) {
            frame.pastKeys.push_back({frame.key, std::string(text, size), shared});
        }
        return shared;
    }

    bool openFrame(Tag tag, const char *at)
    {
        if (m_depth >= m_maximumDepth)
            return fail(
                TCPropertyList::TooDeep, at, QStringLiteral("nesting deeper than %1 levels").arg(m_maximumDepth));
        // Frames are made when a depth is first reached and stay in the vector afterwards. Adding
        // one may move the others, so references to frames taken before this call must not be used
        // after it.
        if (size_t(m_depth) == m_frames.size())
            m_frames.emplace_back();
        Frame &frame = m_frames[size_t(m_depth)];
        frame.tag = tag;
        frame.start = at;
        frame.hasKey = false;
        frame.keysShared = true;
        frame.keyCount = 0;
        ++m_depth;
        m_deepest = std::max(m_deepest, m_depth);
        return true;
    }

    bool readValue(Tag tag, const char *name, size_t nameSize, bool isEmpty, const char *tagStart, TCValue *result)
    {
        if (tag != Tag::Dict && tag != Tag::Array) {
            if (tag == Tag::Unknown || tag == Tag::Key || tag == Tag::Plist)
                return unknownTag(tag, name, nameSize, tagStart);
            return readScalar(tag, name, nameSize, isEmpty, tagStart, result);
        }
        // No frame is opened for an empty container, but it still counts as one level in the depth
        // reported at the end.
        if (isEmpty) {
            m_deepest = std::max(m_deepest, m_depth + 1);
            *result = tag == Tag::Dict ? TCValue(TCDictionary()) : TCValue(TCArray());
            return true;
        }
        const int baseDepth = m_depth;
        if (!openFrame(tag, tagStart))
            return false;
        // Each pass handles one thing in the innermost container: its end tag, a comment, a key, a
        // nested container or a scalar. The frame is looked up again every time because the depth,
        // and with it the frame, may have changed.
        while (m_depth > baseDepth) {
            Frame &frame = m_frames[size_t(m_depth - 1)];
            skipSpace();
            if (atEnd())
                return fail(TCPropertyList::MalformedXML, frame.start,
                    QStringLiteral("unterminated <%1>").arg(frame.tag == Tag::Dict ? "dict" : "array"));
            if (*m_p != '<')
                return fail(TCPropertyList::MalformedXML, m_p, QStringLiteral("unexpected text"));
            if (m_end - m_p >= 2 && m_p[1] == '/') {
                const bool isDict = frame.tag == Tag::Dict;
                // Checked before the end tag is read, and reported at the key rather than at
                // </dict>, since the key is what lacks a value.
                if (isDict && frame.hasKey)
                    return fail(TCPropertyList::BadDictionary, frame.keyAt,
                        QStringLiteral("<key>%1</key> without a value").arg(frame.key.string()));
                if (!readEndTag(isDict ? "dict" : "array", isDict ? 4 : 5))
                    return false;
                // The order matters: the value is taken out while the frame is still current, then
                // the depth drops, and then the parent gets it. No frame is added in between, so
                // `frame.start` can still be read for the message.
                TCValue value = closeFrame(frame);
                --m_depth;
                if (m_depth == baseDepth) {
                    *result = std::move(value);
                    return true;
                }
                if (!deliver(m_frames[size_t(m_depth - 1)], std::move(value), frame.start))
                    return false;
                continue;
            }
            if (startsWith("<!--", 4) || startsWith("<?", 2)) {
                if (!skipMisc(false))
                    return false;
                continue;
            }
            const char *childStart = m_p;
            Tag childTag = Tag::Unknown;
            const char *childName;
            size_t childNameSize;
            bool childEmpty;
            if (!readStartTag(&childTag, &childName, &childNameSize, &childEmpty))
                return false;
            if (childTag == Tag::Key) {
                if (frame.tag != Tag::Dict)
                    return fail(TCPropertyList::BadDictionary, childStart, QStringLiteral("<key> outside a <dict>"));
                if (frame.hasKey)
                    return fail(TCPropertyList::BadDictionary, frame.keyAt,
                        QStringLiteral("<key>%1</key> without a value").arg(frame.key.string()));
                const char *text = "";
                size_t size = 0;
                if (!childEmpty && !readText("key", 3, &text, &size))
                    return false;
                // One key that is not shared is enough to make deliver compare contents for the
                // rest of this dictionary.
                if (!readKey(frame, text, size))
                    frame.keysShared = false;
                frame.keyAt = childStart;
                frame.hasKey = true;
                continue;
            }
            if (childTag == Tag::Dict || childTag == Tag::Array) {
                // Checked before the container is opened, so a missing key is reported at the
                // start of the nested value and not after all of it has been read.
                if (frame.tag == Tag::Dict && !frame.hasKey)
                    return fail(
                        TCPropertyList::BadDictionary, childStart, QStringLiteral("value without a <key> in <dict>"));
                if (childEmpty) {
                    m_deepest = std::max(m_deepest, m_depth + 1);
                    if (!deliver(
                            frame, childTag == Tag::Dict ? TCValue(TCDictionary()) : TCValue(TCArray()), childStart))
                        return false;
                    continue;
                }
                if (!openFrame(childTag, childStart)) // may grow m_frames: `frame` is not used after this
                    return false;
                continue;
            }
            if (childTag == Tag::Unknown || childTag == Tag::Plist)
                return unknownTag(childTag, childName, childNameSize, childStart);
            if (frame.tag == Tag::Dict && !frame.hasKey)
                return fail(
                    TCPropertyList::BadDictionary, childStart, QStringLiteral("value without a <key> in <dict>"));
            Frame::PastText *past = nullptr;
            if (childTag == Tag::String && !childEmpty) {
                // In an array the place is the number of items so far, in a dictionary that of the
                // waiting key. A key is waiting here, so keyCount is at least 1 and the
                // subtraction cannot wrap round.
                const size_t position = frame.tag == Tag::Array ? frame.items.size() : frame.keyCount - 1;
                if (position < rememberedPlaces) {
                    if (position >= frame.pastTexts.size())
                        frame.pastTexts.resize(position + 1);
                    // Points into this frame's vector and is used only by the readScalar call
                    // below, which neither resizes it nor adds frames.
                    past = &frame.pastTexts[position];
                }
            }
            TCValue value;
            if (!readScalar(childTag, childName, childNameSize, childEmpty, childStart, &value, past))
                return false;
            if (!deliver(frame, std::move(value), childStart))
                return false;
        }
        return true;
    }

    bool unknownTag(Tag tag, const char *name, size_t nameSize, const char *at)
    {
        // The name comes from the input and may be very long, so the message shows at most 40
        // bytes of it.
        const QString shown = QString::fromUtf8(name, qsizetype(std::min<size_t>(nameSize, 40)));
        if (tag == Tag::Key)
            return fail(TCPropertyList::BadDictionary, at, QStringLiteral("<key> outside a <dict>"));
        if (tag == Tag::Plist)
            return fail(TCPropertyList::MalformedXML, at, QStringLiteral("<plist> inside a value"));
        return fail(TCPropertyList::UnknownTag, at, QStringLiteral("unknown tag <%1>").arg(shown));
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    int m_maximumDepth;
    int m_depth = 0;
    int m_deepest = 0;
    // Grows to the deepest nesting met and does not shrink; only the first m_depth frames are
    // open.
    std::vector<Frame> m_frames;
    KeyCache m_keys;
    TextCache<TCValue> m_texts;
    std::string m_buffer;
    std::unique_ptr<char[]> m_bytes;
    size_t m_bytesSize = 0;
    TextDecoder m_decoder;
    // Declared after the other helpers, so it is destroyed before them, and its destructor waits
    // for the thread to finish.
    std::unique_ptr<TextPredecoder> m_predecoder;

    int m_errorCode = 0;
    const char *m_errorAt = nullptr;
    QString m_errorText;
};

} // namespace

TCValue readXMLPropertyList(QByteArrayView bytes, TesselError *error, int maximumDepth, TCPropertyListShape *shape)
{
    // A limit of zero or less is raised to 1, so a flat dictionary or array can still be read.
    Reader reader(bytes.data(), bytes.data() + bytes.size(), std::max(1, maximumDepth));
    TCValue value = reader.read(error);
    // The shape is filled in after a failure too, and then holds the depth reached before the
    // error.
    if (shape) {
        *shape = TCPropertyListShape();
        shape->deepestNesting = reader.deepestNesting();
    }
    return value;
}

} // namespace TCPropertyListInternal
