// Writing of ScriptValue as compact JSON text.
#include "ScriptValue.h"

#include <TesselCore/TCNumberFormatting.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

/// A growable byte buffer written through a raw pointer: room is made once per value, not per byte.
class Sink
{
public:
    // Resized and not just reserved, because bytes are written through data() and must lie inside
    // the array's size. m_used tells how many of them count.
    Sink() { m_buffer.resize(65536); }

    // The pointer holds until the next reserve, which may move the buffer. Growth at least
    // doubles: with 65530 of 65536 bytes used, asking for 34 gives 131072.
    char *reserve(std::size_t bytes)
    {
        if (std::size_t(m_buffer.size()) - m_used < bytes)
            m_buffer.resize(qsizetype(std::max(std::size_t(m_buffer.size()) * 2, m_used + bytes)));
        return m_buffer.data() + m_used;
    }
    // Takes the position after the last byte written, which must lie in the room just reserved;
    // what was reserved beyond it is free again.
    void commit(char *end) { m_used = std::size_t(end - m_buffer.data()); }
    void put(char c) { *reserve(1) = c, ++m_used; }
    void put(const char *text, std::size_t size)
    {
        char *p = reserve(size);
        std::memcpy(p, text, size);
        m_used += size;
    }
    QByteArray take()
    {
        // Cuts off the unused tail. The buffer is moved out, so the sink is finished after this.
        m_buffer.resize(qsizetype(m_used));
        return std::move(m_buffer);
    }

private:
    QByteArray m_buffer;
    std::size_t m_used = 0;
};

// JSON has no form for infinity or NaN, so both are written as null and do not come back as
// numbers.
void writeNumber(Sink &out, double x)
{
    if (!std::isfinite(x)) {
        out.put("null", 4);
        return;
    }
    char *p = out.reserve(TCShortestDoubleMaxLength);
    // Whole numbers below the limit go out as integers, 3.0 as 3. The limit must be tested before
    // the cast, which is undefined for a double outside the range of long long.
    if (ScriptValue::isWhole(x) && std::fabs(x) < ScriptValue::integerLimit) {
        // -0.0 is the integer 0.
        out.commit(std::to_chars(p, p + TCShortestDoubleMaxLength, static_cast<long long>(x)).ptr);
    } else {
        out.commit(TCFormatDoubleTo(p, p + TCShortestDoubleMaxLength, x));
    }
}

// Reserves the worst case once and then writes without further checks, so a new escape may not
// take more than six bytes per unit.
void writeString(Sink &out, QStringView text)
{
    // At most six bytes per UTF-16 unit (a control as \u00XX), and the quotes.
    char *p = out.reserve(std::size_t(text.size()) * 6 + 2);
    *p++ = '"';
    const char16_t *in = text.utf16();
    const char16_t *end = in + text.size();
    while (in < end) {
        char32_t c = *in++;
        if (c < 0x80) {
            // Plain ASCII is copied as it is, and the slash and 0x7F are not escaped.
            if (c >= 0x20 && c != '"' && c != '\\') {
                *p++ = char(c);
                continue;
            }
            *p++ = '\\';
            switch (c) {
            case '"':
                *p++ = '"';
                break;
            case '\\':
                *p++ = '\\';
                break;
            case '\b':
                *p++ = 'b';
                break;
            case '\f':
                *p++ = 'f';
                break;
            case '\n':
                *p++ = 'n';
                break;
            case '\r':
                *p++ = 'r';
                break;
            case '\t':
                *p++ = 't';
                break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hexDigits[c >> 4];
                *p++ = hexDigits[c & 0xF];
            }
            continue;
        }
        // A pair is joined into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The check of in against end keeps a high surrogate at the end of the text from
        // reading past it.
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A lone surrogate has no UTF-8 form: it is written as the replacement character.
            if (c <= 0xDBFF && in < end && *in >= 0xDC00 && *in <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*in++) - 0xDC00);
            else
                c = 0xFFFD;
        }
        // UTF-8 by size: é (U+00E9) takes two bytes, C3 A9, and a joined surrogate pair takes
        // four.
        if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        } else {
            *p++ = char(0xF0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3F));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    *p++ = '"';
    out.commit(p);
}

// Recurses once per level of nesting, so the depth of the value is also the depth of the stack.
// The dereferences rely on kind() having named the matching type.
void writeValue(Sink &out, const ScriptValue &value)
{
    switch (value.kind()) {
    case ScriptValue::Kind::Null:
        out.put("null", 4);
        return;
    case ScriptValue::Kind::Bool:
        if (*value.boolValue())
            out.put("true", 4);
        else
            out.put("false", 5);
        return;
    case ScriptValue::Kind::Number:
        writeNumber(out, *value.doubleValue());
        return;
    case ScriptValue::Kind::String:
        writeString(out, value.stringView());
        return;
    case ScriptValue::Kind::Array: {
        out.put('[');
        const ScriptValue::Array &elements = *value.arrayElements();
        const std::size_t count = elements.size();
        // The bounds keep both look-aheads inside the array, so one of four elements or fewer
        // makes none. They affect speed alone, never the output.
        for (std::size_t i = 0; i < count; ++i) {
            // Fetch ahead: every element may be a container of its own elsewhere in memory.
            if (i + 8 < count)
                elements[i + 8].prefetchContainer();
            if (i + 4 < count)
                elements[i + 4].prefetchElements();
            if (i > 0)
                out.put(',');
            writeValue(out, elements[i]);
        }
        out.put(']');
        return;
    }
    case ScriptValue::Kind::Object: {
        out.put('{');
        const ScriptValue::Object &members = *value.objectMembers();
        for (const ScriptValue::Member &member : members)
            member.second.prefetchContainer();
        bool first = true;
        // Members go out in the order the object holds them; no sorting happens here.
        for (const ScriptValue::Member &member : members) {
            if (!first)
                out.put(',');
            first = false;
            writeString(out, member.first);
            out.put(':');
            writeValue(out, member.second);
        }
        out.put('}');
        return;
    }
    }
}

} // namespace

QByteArray ScriptValue::jsonData() const
{
    Sink sink;
    writeValue(sink, *this);
    return sink.take();
}

// Adds after whatever out already holds; the text is built in a buffer of its own first.
void ScriptValue::writeJSON(QByteArray &out) const
{
    out.append(jsonData());
}
