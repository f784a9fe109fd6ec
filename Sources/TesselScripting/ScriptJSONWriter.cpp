// Writing of ScriptValue as compact JSON text.
#include "ScriptValue.h"

#include <TesselCore/TCNumberFormatting.h>

#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void writeNumber(std::string &out, double x)
{
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    char buffer[TCShortestDoubleMaxLength];
    char *end = nullptr;
    if (ScriptValue::isWhole(x) && std::fabs(x) < ScriptValue::integerLimit) {
        // -0.0 is the integer 0.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(x));
        end = result.ptr;
    } else {
        end = TCFormatDoubleTo(buffer, buffer + sizeof buffer, x);
    }
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

void writeString(std::string &out, QStringView text)
{
    out += '"';
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    const char escape[] = {'\\', 'u', '0', '0', hexDigits[c >> 4], hexDigits[c & 0xF]};
                    out.append(escape, sizeof escape);
                } else {
                    out += static_cast<char>(c);
                }
            }
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A lone surrogate has no UTF-8 form: it is written as the replacement character.
            if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
            else
                c = 0xFFFD;
        }
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out += '"';
}

void writeValue(std::string &out, const ScriptValue &value)
{
    switch (value.kind()) {
    case ScriptValue::Kind::Null:
        out += "null";
        return;
    case ScriptValue::Kind::Bool:
        out += *value.boolValue() ? "true" : "false";
        return;
    case ScriptValue::Kind::Number:
        writeNumber(out, *value.doubleValue());
        return;
    case ScriptValue::Kind::String:
        writeString(out, *value.stringValue());
        return;
    case ScriptValue::Kind::Array: {
        out += '[';
        bool first = true;
        for (const ScriptValue &element : *value.arrayElements()) {
            if (!first)
                out += ',';
            first = false;
            writeValue(out, element);
        }
        out += ']';
        return;
    }
    case ScriptValue::Kind::Object: {
        out += '{';
        bool first = true;
        for (const ScriptValue::Member &member : *value.objectMembers()) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, member.first);
            out += ':';
            writeValue(out, member.second);
        }
        out += '}';
        return;
    }
    }
}

} // namespace

void ScriptValue::writeJSON(QByteArray &out) const
{
    std::string text;
    writeValue(text, *this);
    out.append(text.data(), static_cast<qsizetype>(text.size()));
}
