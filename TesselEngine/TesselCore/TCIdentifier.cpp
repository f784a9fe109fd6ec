#include "TCIdentifier.h"

#include <QtCore/QRandomGenerator>

#include <array>
#include <cstdint>

namespace {

bool isCanonicalShape(QStringView text, bool upperCaseOnly)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')
                       || (!upperCaseOnly && c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace

QString TCMakeIdentifier()
{
    // The system generator asks the processor for every word, which costs microseconds on some
    // machines, and a copy of a large sequence makes an identifier per event: each thread draws
    // from a generator of its own, seeded once from the system's. Both words in one draw, and the
    // digits two at a time: documents of other writers leave most objects to be given one.
    thread_local QRandomGenerator64 generator = QRandomGenerator64::securelySeeded();
    quint64 words[2];
    generator.fillRange(words, 2);
    std::uint64_t high = words[0];
    std::uint64_t low = words[1];
    high = (high & ~0xF000ULL) | 0x4000ULL; // version 4: random
    low = (low & ~(0xC0ULL << 56)) | (0x80ULL << 56); // the RFC 4122 variant
    static constexpr auto pairs = [] {
        constexpr char16_t digits[] = u"0123456789ABCDEF";
        std::array<std::array<char16_t, 2>, 256> made{};
        for (int byte = 0; byte < 256; ++byte)
            made[std::size_t(byte)] = {digits[byte >> 4], digits[byte & 0xF]};
        return made;
    }();
    QString text(36, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    // `count` bytes of `bits` from its top, `from` bytes in.
    const auto put = [&](std::uint64_t bits, int from, int count) {
        for (int i = 0; i < count; ++i) {
            const auto &pair = pairs[(bits >> (56 - 8 * (from + i))) & 0xFF];
            *out++ = pair[0];
            *out++ = pair[1];
        }
    };
    put(high, 0, 4);
    *out++ = u'-';
    put(high, 4, 2);
    *out++ = u'-';
    put(high, 6, 2);
    *out++ = u'-';
    put(low, 0, 2);
    *out++ = u'-';
    put(low, 2, 6);
    return text;
}

bool TCIsIdentifier(QStringView text)
{
    return isCanonicalShape(text, true);
}

QString TCCanonicalIdentifier(QStringView text)
{
    if (text.size() == 38 && text.front() == u'{' && text.back() == u'}')
        text = text.mid(1, 36);
    if (!isCanonicalShape(text, false))
        return {};
    return text.toString().toUpper();
}
