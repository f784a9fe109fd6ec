// Reading of JSON text into ScriptValue, through nlohmann's SAX parser with a depth limit.
#include "ScriptValue.h"

#include <nlohmann/json.hpp>

#include <string>

namespace {

// Receives the parser's events in text order and builds values from the inside out. A start event
// pushes a frame, and an end event pops it and adds the finished container to the frame below. For
// {"a":[1]} the object's frame holds the key "a" while the array's frame collects 1; the array
// then joins the object, which becomes the result. Returning false from a method stops the parse.
class ScriptValueBuilder
{
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    bool null() { return add(ScriptValue()); }
    bool boolean(bool value) { return add(ScriptValue(value)); }
    // Integers are held as doubles, so beyond 2^53 neighbours merge: 9007199254740993 becomes
    // 9007199254740992.
    bool number_integer(number_integer_t value) { return add(ScriptValue(static_cast<double>(value))); }
    bool number_unsigned(number_unsigned_t value) { return add(ScriptValue(static_cast<double>(value))); }
    bool number_float(number_float_t value, const string_t &) { return add(ScriptValue(value)); }
    bool string(string_t &value) { return add(ScriptValue(QString::fromUtf8(value.data(), qsizetype(value.size())))); }
    // JSON text has no binary values; the method is there because nlohmann's SAX interface demands
    // it.
    bool binary(binary_t &) { return add(ScriptValue()); }

    bool start_object(std::size_t) { return open(true); }
    bool key(string_t &value)
    {
        // The key waits in the object's frame until its value is complete, however many nested
        // frames come and go above it.
        m_frames.back().key = QString::fromUtf8(value.data(), qsizetype(value.size()));
        return true;
    }
    bool end_object()
    {
        // The frame must be off the stack before add runs, since add puts the value into whichever
        // frame is last.
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        return add(ScriptValue::object(std::move(frame.members)));
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array()
    {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        return add(ScriptValue(std::move(frame.elements)));
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error)
    {
        QString message = QString::fromUtf8(error.what());
        // "[json.exception.parse_error.101] parse error at ..." loses its bracketed prefix.
        if (message.startsWith(QLatin1Char('['))) {
            const qsizetype close = message.indexOf(QLatin1String("] "));
            if (close >= 0)
                message = message.mid(close + 2);
        }
        m_error = message;
        return false;
    }

    ScriptValue take() { return std::move(m_result); }
    const QString &error() const { return m_error; }

private:
    struct Frame
    {
        bool isObject = false;
        QString key;
        std::vector<ScriptValue::Member> members;
        ScriptValue::Array elements;
    };

    bool open(bool isObject)
    {
        // Checked before the push, so exactly maximumDepth containers may be open at once. The
        // message is set here because the parser does not call parse_error when a handler stops
        // it.
        if (m_frames.size() >= std::size_t(ScriptValue::maximumDepth)) {
            m_error = QStringLiteral("nesting deeper than %1 levels").arg(ScriptValue::maximumDepth);
            return false;
        }
        m_frames.emplace_back();
        m_frames.back().isObject = isObject;
        return true;
    }

    bool add(ScriptValue value)
    {
        // No open frame means this is the outermost value, which may also be a plain number or
        // string.
        if (m_frames.empty()) {
            m_result = std::move(value);
            return true;
        }
        Frame &frame = m_frames.back();
        if (frame.isObject)
            frame.members.emplace_back(std::move(frame.key), std::move(value));
        else
            frame.elements.push_back(std::move(value));
        return true;
    }

    // The containers still open, outermost first; empty before and after a complete value.
    std::vector<Frame> m_frames;
    ScriptValue m_result;
    QString m_error;
};

} // namespace

// The parser is strict by default, so text after the first value fails like empty input does, and
// either ends in a ScriptError and not in a partial value.
ScriptValue ScriptValue::parse(const QByteArray &json)
{
    ScriptValueBuilder builder;
    const char *begin = json.constData();
    const bool ok = nlohmann::json::sax_parse(begin, begin + json.size(), &builder);
    if (!ok) {
        // Unwind nested frames iteratively before the builder's vectors go.
        throw ScriptError::parseError(builder.error().isEmpty() ? QStringLiteral("malformed JSON") : builder.error());
    }
    return builder.take();
}
