/*
 * Translates between JSON text and TCValue trees. Reading runs the parser's events through a
 * builder that keeps a stack of open containers: an opening bracket pushes one, a key is
 * remembered on the top one, and a closing bracket pops it and places it in its parent or, with
 * nothing left open, as the root. Writing is a recursive walk that appends to a byte array, where
 * one signed indent selects pretty or compact output. Both directions report failure by an empty
 * result, and a caller that wants the reason passes an error string.
 */
#include "TesselApp/Csound/CsoundSideFileJSON.h"

#include <TesselCore/TCNumberFormatting.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace CsoundSideFileJSON {

namespace {

/// Builds the TCValue tree from SAX events; containers are finished bottom-up, so nothing points
/// into a growing container.
class Builder : public nlohmann::json_sax<nlohmann::json>
{
public:
    TCValue root;
    // Set before an event returns false, which stops the parse; `read` puts it into the error
    // message.
    std::string fault;

    bool null() override { return place(TCValue()); }
    bool boolean(bool value) override { return place(TCValue(value)); }
    bool number_integer(number_integer_t value) override { return place(TCValue(static_cast<long long>(value))); }
    bool number_unsigned(number_unsigned_t value) override
    {
        // A value up to 9223372036854775807 stays an integer; one above, such as
        // 9223372036854775809, becomes a real and may lose its low digits.
        if (value <= static_cast<number_unsigned_t>(INT64_MAX))
            return place(TCValue(static_cast<long long>(value)));
        return place(TCValue(static_cast<double>(value)));
    }
    bool number_float(number_float_t value, const string_t &) override { return place(TCValue(double(value))); }
    bool string(string_t &value) override
    {
        // The length is passed along, so a string with an embedded zero character is kept whole.
        return place(TCValue(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()))));
    }
    bool binary(binary_t &) override
    {
        fault = "binary values are not JSON";
        return false;
    }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t &value) override
    {
        // The key waits on its own object while a nested value is built, so in {"a": {"b": 1}} the
        // inner object is still stored under "a".
        m_stack.back().key = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) override
    {
        fault = error.what();
        return false;
    }

private:
    struct Open
    {
        bool isObject = false;
        TCArray array;
        TCDictionary dictionary;
        QString key;
    };

    bool open(bool isObject)
    {
        // Tested before the push: with a limit of 64, a 64th nested container still opens and a
        // 65th stops the parse.
        if (static_cast<int>(m_stack.size()) >= maximumDepth) {
            fault = "nesting deeper than " + std::to_string(maximumDepth) + " levels";
            return false;
        }
        m_stack.push_back(Open{isObject, {}, {}, {}});
        return true;
    }
    bool close()
    {
        // Moved out and popped before placing, so that `place` finds the parent on top, or an
        // empty stack for the outermost container.
        Open done = std::move(m_stack.back());
        m_stack.pop_back();
        return place(done.isObject ? TCValue(std::move(done.dictionary)) : TCValue(std::move(done.array)));
    }
    bool place(TCValue value)
    {
        if (m_stack.empty()) {
            root = std::move(value);
            return true;
        }
        Open &parent = m_stack.back();
        if (parent.isObject)
            parent.dictionary.insert(TCKey(parent.key), std::move(value));
        else
            parent.array.append(std::move(value));
        return true;
    }

    std::vector<Open> m_stack;
};

// Works on UTF-8 bytes, so characters beyond ASCII pass through unescaped: their bytes are all
// 0x80 or higher and match no case.
void writeString(QByteArray &out, const QString &text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '/':
            out.append("\\/");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out.append(escaped);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

/// A negative `indent` writes compactly, members in their stored order.
bool writeValue(QByteArray &out, const TCValue &value, int indent, QString *error)
{
    const bool compact = indent < 0;
    // Level 2 gives a line break and four spaces; compact mode writes nothing here.
    const auto newline = [&out, compact](int level) {
        if (compact)
            return;
        out.append('\n');
        out.append(QByteArray(level * 2, ' '));
    };
    switch (value.type()) {
    case TCValueType::Null:
        out.append("null");
        return true;
    case TCValueType::Boolean:
        out.append(value.boolValue() ? "true" : "false");
        return true;
    case TCValueType::Integer:
        out.append(value.isUnsignedInteger() ? QByteArray::number(value.unsignedIntegerValue())
                                             : QByteArray::number(value.integerValue()));
        return true;
    case TCValueType::Real: {
        const double real = value.realValue();
        // JSON has no infinity or NaN, so this is tested before any digits are written, and the
        // failure passes up through the enclosing containers.
        if (!std::isfinite(real)) {
            if (error)
                *error = QStringLiteral("JSON has no form for the number %1.").arg(TCFormatDouble(real));
            return false;
        }
        out.append(TCFormatDoubleBytes(real));
        return true;
    }
    case TCValueType::Text:
        writeString(out, value.text());
        return true;
    case TCValueType::Array: {
        const TCArray &array = value.array();
        if (array.isEmpty()) {
            out.append("[]");
            return true;
        }
        out.append('[');
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                out.append(',');
            newline(indent + 1);
            // Compact mode passes the negative indent on unchanged; adding 1 to -1 would give 0
            // and switch nested values to pretty output.
            if (!writeValue(out, array.at(i), compact ? indent : indent + 1, error))
                return false;
        }
        newline(indent);
        out.append(']');
        return true;
    }
    case TCValueType::Dictionary: {
        const TCDictionary &dictionary = value.dictionary();
        if (dictionary.isEmpty()) {
            out.append("{}");
            return true;
        }
        QStringList keys = dictionary.keys();
        // Sorting makes the pretty text independent of the order in which members were inserted.
        if (!compact)
            std::sort(keys.begin(), keys.end());
        out.append('{');
        bool first = true;
        for (const QString &key : keys) {
            if (!first)
                out.append(',');
            first = false;
            newline(indent + 1);
            writeString(out, key);
            out.append(compact ? ":" : " : ");
            if (!writeValue(out, *dictionary.find(key), compact ? indent : indent + 1, error))
                return false;
        }
        newline(indent);
        out.append('}');
        return true;
    }
    case TCValueType::Date:
    case TCValueType::Data:
        break;
    }
    if (error)
        *error = QStringLiteral("JSON has no form for dates and data.");
    return false;
}

} // namespace

std::optional<TCValue> read(const QByteArray &text, QString *error)
{
    Builder builder;
    // The final `true` asks for strict parsing, so text after the first complete value is an
    // error.
    const bool ok = nlohmann::json::sax_parse(
        text.constData(), text.constData() + text.size(), &builder, nlohmann::json::input_format_t::json, true);
    if (!ok) {
        if (error)
            *error = QStringLiteral("The file is not valid JSON (%1).")
                         .arg(QString::fromStdString(builder.fault.empty() ? "unreadable" : builder.fault));
        return std::nullopt;
    }
    return std::move(builder.root);
}

std::optional<QByteArray> write(const TCValue &value, QString *error)
{
    QByteArray out;
    // An indent of 0 starts the pretty form; on failure the text written so far is dropped.
    if (!writeValue(out, value, 0, error))
        return std::nullopt;
    return out;
}

std::optional<QByteArray> writeCompact(const TCValue &value, QString *error)
{
    QByteArray out;
    if (!writeValue(out, value, -1, error))
        return std::nullopt;
    return out;
}

} // namespace CsoundSideFileJSON
