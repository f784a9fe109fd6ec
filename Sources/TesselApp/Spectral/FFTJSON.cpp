/*
 * Reads JSON text into a tree of Value nodes and writes JSON text piece by piece. For reading,
 * parse runs the SAX parser over a TreeBuilder, which attaches each value to the innermost open
 * container and stops at the first refusal, leaving the reason in fault. For writing, the Writer's
 * calls must come in document order, with each key followed by its value and each begin matched by
 * its end, because commas depend on what came before.
 */
#include "TesselApp/Spectral/FFTJSON.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace FFTJSON {

const Value *Value::member(std::string_view name) const
{
    if (type != Type::Object)
        return nullptr;
    // Members keep their document order, duplicates included, so the first of two equal names
    // wins.
    for (const auto &[key, value] : members) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

namespace {

/// Builds a Value tree from SAX events, refusing nesting deeper than maximumDepth.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json>
{
public:
    Value root;
    std::string fault;

    bool null() override { return place(Value{}); }
    bool boolean(bool value) override
    {
        Value v;
        v.type = Value::Type::Boolean;
        v.boolean = value;
        return place(std::move(v));
    }
    bool number_integer(number_integer_t value) override
    {
        Value v;
        v.type = Value::Type::Integer;
        v.integer = value;
        return place(std::move(v));
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        Value v;
        // The parser reports non-negative integers here, so this is the usual path for whole
        // numbers. 9223372036854775807 still becomes an Integer; one more becomes a Real, and
        // values that large may lose digits.
        if (value <= static_cast<number_unsigned_t>(INT64_MAX)) {
            v.type = Value::Type::Integer;
            v.integer = static_cast<std::int64_t>(value);
        } else {
            v.type = Value::Type::Real;
            v.real = static_cast<double>(value);
        }
        return place(std::move(v));
    }
    bool number_float(number_float_t value, const string_t &) override
    {
        Value v;
        v.type = Value::Type::Real;
        v.real = value;
        return place(std::move(v));
    }
    bool string(string_t &value) override
    {
        Value v;
        v.type = Value::Type::Text;
        v.text = std::move(value);
        return place(std::move(v));
    }
    bool binary(binary_t &) override
    {
        fault = "binary values are not JSON";
        return false;
    }
    bool start_object(std::size_t) override { return open(Value::Type::Object); }
    bool key(string_t &value) override
    {
        m_pendingKey = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value::Type::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) override
    {
        fault = error.what();
        return false;
    }

private:
    bool open(Value::Type type)
    {
        // Checked before anything is placed: sixteen open containers are accepted and the
        // seventeenth ends the parse.
        if (static_cast<int>(m_stack.size()) >= maximumDepth) {
            fault = "nesting deeper than " + std::to_string(maximumDepth) + " levels";
            return false;
        }
        Value v;
        v.type = type;
        if (!place(std::move(v)))
            return false;
        // place moves the value into the tree, so only m_lastPlaced knows the address its children
        // must go to.
        m_stack.push_back(m_lastPlaced);
        return true;
    }
    bool close()
    {
        m_stack.pop_back();
        return true;
    }
    bool place(Value value)
    {
        if (m_stack.empty()) {
            root = std::move(value);
            m_lastPlaced = &root;
            return true;
        }
        Value *parent = m_stack.back();
        if (parent->type == Value::Type::Array) {
            parent->elements.push_back(std::move(value));
            m_lastPlaced = &parent->elements.back();
        } else {
            parent->members.emplace_back(std::move(m_pendingKey), std::move(value));
            m_lastPlaced = &parent->members.back().second;
        }
        return true;
    }

    // Pointers into the tree stay valid: a container only grows while it is the innermost open one.
    std::vector<Value *> m_stack;
    Value *m_lastPlaced = nullptr;
    std::string m_pendingKey;
};

} // namespace

std::optional<Value> parse(const QByteArray &text, QString *error)
{
    TreeBuilder builder;
    // The final true asks for strict parsing, so text after the document is an error.
    const bool ok = nlohmann::json::sax_parse(
        text.constData(), text.constData() + text.size(), &builder, nlohmann::json::input_format_t::json, true);
    if (!ok) {
        if (error)
            *error = QStringLiteral("The selection data is not valid JSON (%1).")
                         .arg(QString::fromStdString(builder.fault.empty() ? "unreadable" : builder.fault));
        return std::nullopt;
    }
    return std::move(builder.root);
}

void Writer::separate()
{
    // A value after its key needs no comma; key has already placed one if it was due.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        // m_first holds one flag per open container. In {"a":1,"b":2} key a clears the flag, and
        // key b finds it cleared and writes the comma.
        if (!m_first.back())
            m_out.push_back(',');
        m_first.back() = false;
    }
}

void Writer::beginObject()
{
    // Runs before the push, since the comma belongs to the enclosing container.
    separate();
    m_out.push_back('{');
    m_first.push_back(true);
}

void Writer::endObject()
{
    m_out.push_back('}');
    m_first.pop_back();
}

void Writer::beginArray()
{
    separate();
    m_out.push_back('[');
    m_first.push_back(true);
}

void Writer::endArray()
{
    m_out.push_back(']');
    m_first.pop_back();
}

void Writer::key(std::string_view name)
{
    separate();
    quoted(name);
    m_out.push_back(':');
    m_afterKey = true;
}

void Writer::integer(std::int64_t value)
{
    separate();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, result.ptr);
}

void Writer::real(float value)
{
    separate();
    if (!std::isfinite(value)) {
        m_out += "null";
        return;
    }
    char buffer[32];
    // The float overload writes 0.1f as 0.1. A whole value such as 2.0f is written as 2 and parses
    // back as an Integer, which Value::number covers.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, result.ptr);
}

void Writer::text(std::string_view value)
{
    separate();
    quoted(value);
}

void Writer::quoted(std::string_view value)
{
    m_out.push_back('"');
    for (const char c : value) {
        // Without the cast, bytes of multi-byte UTF-8 characters could be negative and be taken
        // for control characters.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            m_out.push_back('\\');
            m_out.push_back(c);
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            m_out += escape;
        } else {
            m_out.push_back(c);
        }
    }
    m_out.push_back('"');
}

} // namespace FFTJSON
