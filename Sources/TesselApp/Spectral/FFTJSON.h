#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The small JSON tree the spectral selections decode from, and the writer they encode with.
/// Parsing goes through a SAX reader with a nesting limit, so a hostile file cannot exhaust the stack.
namespace FFTJSON {

struct Value
{
    enum class Type { Null, Boolean, Integer, Real, Text, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
    std::vector<Value> elements;
    std::vector<std::pair<std::string, Value>> members;

    bool isNumber() const { return type == Type::Integer || type == Type::Real; }
    double number() const { return type == Type::Integer ? static_cast<double>(integer) : real; }
    /// The member of that name, or null when absent (or when this is not an object).
    const Value *member(std::string_view name) const;
};

/// The deepest nesting of arrays and objects accepted.
inline constexpr int maximumDepth = 16;

/// The parsed document, or nothing with `error` set to a message naming the fault.
std::optional<Value> parse(const QByteArray &text, QString *error);

/// Appends JSON text; the caller writes members and elements in order and the writer places commas.
class Writer
{
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void integer(std::int64_t value);
    /// Shortest text that reads back as the same float; non-finite values are written as null.
    void real(float value);
    void text(std::string_view value);

    const std::string &result() const { return m_out; }
    QByteArray bytes() const { return QByteArray::fromStdString(m_out); }

private:
    void separate();
    void quoted(std::string_view value);

    std::string m_out;
    std::vector<bool> m_first;
    bool m_afterKey = false;
};

} // namespace FFTJSON
