#pragma once

#include "ScriptError.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

/// Orders texts by Unicode code point (the byte order of their UTF-8 form), not by UTF-16 unit:
/// the one order of object keys wherever scripting sorts them.
struct ScriptKeyLess
{
    bool operator()(const QString &a, const QString &b) const noexcept { return compare(a, b) < 0; }
    static int compare(QStringView a, QStringView b) noexcept;
};

/// An in-memory JSON value of the scripting protocol: a Boolean, a number (always a double), a
/// text, an array, an object or null. Immutable once built and cheap to copy (containers are
/// shared). Object members are unique and kept sorted by `ScriptKeyLess`.
class ScriptValue
{
public:
    enum class Kind : std::uint8_t { Bool, Number, String, Array, Object, Null };
    using Array = std::vector<ScriptValue>;
    using Member = std::pair<QString, ScriptValue>;
    /// Sorted by key, keys unique.
    using Object = std::vector<Member>;

    /// Deepest nesting of arrays and objects the reader accepts.
    static constexpr int maximumDepth = 512;
    /// Magnitude from which a whole double no longer counts as an integer.
    static constexpr double integerLimit = 9e15;

    ScriptValue() noexcept { }
    ScriptValue(std::nullptr_t) noexcept { }
    ScriptValue(const ScriptValue &other) { copyFrom(other); }
    ScriptValue(ScriptValue &&other) noexcept { moveFrom(std::move(other)); }
    ScriptValue &operator=(const ScriptValue &other)
    {
        if (this != &other) {
            ScriptValue copy(other);
            destroy();
            moveFrom(std::move(copy));
        }
        return *this;
    }
    ScriptValue &operator=(ScriptValue &&other) noexcept
    {
        if (this != &other) {
            destroy();
            moveFrom(std::move(other));
        }
        return *this;
    }
    ~ScriptValue() { destroy(); }
    ScriptValue(bool value) noexcept
        : m_kind(Kind::Bool)
        , m_bool(value)
    { }
    ScriptValue(int value) noexcept
        : ScriptValue(static_cast<double>(value))
    { }
    ScriptValue(long value) noexcept
        : ScriptValue(static_cast<double>(value))
    { }
    ScriptValue(long long value) noexcept
        : ScriptValue(static_cast<double>(value))
    { }
    ScriptValue(double value) noexcept
        : m_kind(Kind::Number)
        , m_number(value)
    { }
    ScriptValue(const QString &text)
        : m_kind(Kind::String)
        , m_text(text)
    { }
    ScriptValue(QString &&text)
        : m_kind(Kind::String)
        , m_text(std::move(text))
    { }
    ScriptValue(const char *text)
        : ScriptValue(QString::fromUtf8(text))
    { }
    ScriptValue(Array array)
        : m_kind(Kind::Array)
        , m_array(std::make_shared<const Array>(std::move(array)))
    { }
    /// An object from key/value pairs; of a repeated key, the later pair wins.
    ScriptValue(std::initializer_list<Member> members);

    /// A number made from an integer.
    static ScriptValue integer(std::int64_t value) { return ScriptValue(static_cast<double>(value)); }
    /// An object from pairs in any order; of a repeated key, the later pair wins.
    static ScriptValue object(std::vector<Member> members);
    /// An object from members already sorted and unique (not checked).
    static ScriptValue sortedObject(Object members);
    static ScriptValue emptyObject();

    Kind kind() const noexcept { return m_kind; }
    bool isNull() const noexcept { return kind() == Kind::Null; }
    bool isObject() const noexcept { return kind() == Kind::Object; }
    bool isArray() const noexcept { return kind() == Kind::Array; }

    std::optional<QString> stringValue() const;
    /// The text of a string without a copy; empty for another kind.
    QStringView stringView() const noexcept { return m_kind == Kind::String ? QStringView(m_text) : QStringView(); }
    std::optional<double> doubleValue() const;
    /// Numbers are not Booleans.
    std::optional<bool> boolValue() const;
    /// A whole number of magnitude below 9e15, as an integer.
    std::optional<std::int64_t> intValue() const;
    /// The member, when this is an object holding the key.
    std::optional<ScriptValue> operator[](const QString &key) const;
    /// The elements of an array; none for another kind.
    const Array *arrayElements() const;
    /// The members of an object, sorted; none for another kind.
    const Object *objectMembers() const;

    // Parameter accessors, called on a request's parameter object. Each throws `invalidParams`
    // with a message that names the key between apostrophes.

    /// Throws "'key' must be a string" unless the member is a string.
    QString string(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    /// Throws "'key' must be true or false" for a present member that is not a Boolean.
    std::optional<bool> optionalBool(const QString &key) const;
    /// Throws "'key' must be a whole number" for a present member that `intValue` refuses.
    std::optional<std::int64_t> optionalInt(const QString &key) const;

    /// Hints the processor to fetch a text's characters or an array's or object's container (step 1) or its first
    /// elements (step 2, once step 1 has landed): long writes walk many small containers.
    void prefetchContainer() const noexcept
    {
        if (m_kind == Kind::Object)
            __builtin_prefetch(m_object.get());
        else if (m_kind == Kind::Array)
            __builtin_prefetch(m_array.get());
        else if (m_kind == Kind::String)
            __builtin_prefetch(m_text.constData());
    }
    void prefetchElements() const noexcept
    {
        if (m_kind == Kind::Object)
            __builtin_prefetch(m_object->data());
        else if (m_kind == Kind::Array)
            __builtin_prefetch(m_array->data());
    }

    /// Reads one JSON value (UTF-8, surrounding white space allowed, a bare scalar too). Throws
    /// `ScriptError::parseError` with the reader's description of the fault.
    static ScriptValue parse(const QByteArray &json);
    /// Compact JSON: keys sorted, whole numbers below 9e15 without fraction, NaN and infinities as
    /// null, the solidus plain. Never fails.
    QByteArray jsonData() const;
    /// Appends the JSON text to `out`.
    void writeJSON(QByteArray &out) const;

    /// From an object-model value: integers and reals become numbers, a date ISO 8601 UTC text,
    /// data the text "<n> bytes".
    static ScriptValue fromFoundation(const TCValue &value);
    /// To an object-model value: a whole number below 9e15 becomes an integer, another finite
    /// number a real, NaN and infinities null.
    TCValue foundation() const;

    /// Whether x is whole (rounding halves away from zero gives x back).
    static bool isWhole(double x) noexcept;

    friend bool operator==(const ScriptValue &a, const ScriptValue &b);

private:
    explicit ScriptValue(std::shared_ptr<const Object> members) noexcept
        : m_kind(Kind::Object)
        , m_object(std::move(members))
    { }
    template <typename Source> void constructFrom(Source &&other);
    void copyFrom(const ScriptValue &other);
    void moveFrom(ScriptValue &&other) noexcept;
    void destroy() noexcept;

    // A tagged union rather than std::variant: GCC 12 misreads variant moves inside coroutine
    // frames, and a small value keeps large replies cache-friendly (32 bytes).
    Kind m_kind = Kind::Null;
    union {
        bool m_bool;
        double m_number = 0;
        QString m_text;
        std::shared_ptr<const Array> m_array;
        std::shared_ptr<const Object> m_object;
    };
};

void PrintTo(const ScriptValue &value, std::ostream *out);
