#pragma once

#include <TesselCore/TCNumberFormatting.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

/// Strict readers of session-record fields: text only from strings, flags only from booleans,
/// integers only from integers, reals from reals or integers. A reader that fails sets `ok` to
/// false; the record that uses it is then refused as a whole. Numbers of the right type that no
/// view can show are clamped or read as absent instead, and noted where `NotedRepairs` stands.
namespace SessionValueReading {

using ValueRange = std::pair<double, double>;

/// While one stands on this thread, the readers below note each value they clamp or read as
/// absent, so that the open that reads a session can name what it mended.
class NotedRepairs
{
public:
    struct Repair
    {
        /// Where the value was, "strip Bass"; empty for the session record itself.
        QString where;
        QString what;
    };

    NotedRepairs()
        : m_outer(current())
    {
        current() = this;
    }
    ~NotedRepairs() { current() = m_outer; }
    NotedRepairs(const NotedRepairs &) = delete;
    NotedRepairs &operator=(const NotedRepairs &) = delete;

    std::vector<Repair> repairs;

    static void note(const QString &what)
    {
        if (NotedRepairs *noting = current())
            noting->repairs.push_back({QString(), what});
    }
    /// "height was -5, now 20"; "pixelsPerSecond was nan, now absent".
    static void noteNumber(QAnyStringView key, double was, std::optional<double> now)
    {
        if (current() != nullptr)
            note(key.toString() + QStringLiteral(" was ") + TCFormatDouble(was) + QStringLiteral(", now ")
                + (now ? TCFormatDouble(*now) : QStringLiteral("absent")));
    }
    /// Says where the repairs noted from `first` on were.
    static void placeFrom(std::size_t first, const QString &where)
    {
        if (NotedRepairs *noting = current())
            for (std::size_t i = first; i < noting->repairs.size(); ++i)
                if (noting->repairs[i].where.isEmpty())
                    noting->repairs[i].where = where;
    }
    static std::size_t count() { return current() != nullptr ? current()->repairs.size() : 0; }

private:
    static NotedRepairs *&current()
    {
        thread_local NotedRepairs *noting = nullptr;
        return noting;
    }
    NotedRepairs *m_outer;
};

inline bool readText(const TCValue &value, QString &out)
{
    if (!value.isText())
        return false;
    out = value.text();
    return true;
}
inline bool readFlag(const TCValue &value, bool &out)
{
    if (!value.isBoolean())
        return false;
    out = value.boolValue();
    return true;
}
inline bool readInteger(const TCValue &value, qint64 &out)
{
    if (!value.isInteger() || value.isUnsignedInteger())
        return false;
    out = value.integerValue();
    return true;
}
inline bool readReal(const TCValue &value, double &out)
{
    if (!value.isNumber())
        return false;
    out = value.realValue();
    return true;
}
/// A finite real above 0 (a scale).
inline bool readPositiveReal(const TCValue &value, double &out)
{
    double read = 0;
    if (!readReal(value, read) || !std::isfinite(read) || !(read > 0))
        return false;
    out = read;
    return true;
}
/// Two finite reals, lower bound first; a reversed range, or one with NaN or an infinite end, is
/// refused.
inline bool readRange(const TCValue &value, ValueRange &out)
{
    if (!value.isArray() || value.array().size() != 2)
        return false;
    double lower = 0;
    double upper = 0;
    if (!readReal(value.array().at(0), lower) || !readReal(value.array().at(1), upper) || !std::isfinite(lower)
        || !std::isfinite(upper) || !(lower <= upper))
        return false;
    out = {lower, upper};
    return true;
}

/// An optional value range: two numbers, or the key fails; a range with an end that is not
/// finite, or with its ends reversed, reads as absent, as no view can show it.
inline bool optionalRange(const TCDictionary &record, QAnyStringView key, std::optional<ValueRange> &out)
{
    out.reset();
    const TCValue *value = record.find(key);
    if (value == nullptr)
        return true;
    if (!value->isArray() || value->array().size() != 2 || !value->array().at(0).isNumber()
        || !value->array().at(1).isNumber())
        return false;
    ValueRange range;
    if (readRange(*value, range))
        out = range;
    else
        NotedRepairs::note(key.toString() + QStringLiteral(" was no range from a lower to a higher number, now absent"));
    return true;
}

/// Reads one key of `record`: a required key must be present; a present key must read.
template <class T, class Reader> bool required(const TCDictionary &record, QAnyStringView key, T &out, Reader reader)
{
    const TCValue *value = record.find(key);
    return value != nullptr && reader(*value, out);
}
template <class T, class Reader>
bool optional(const TCDictionary &record, QAnyStringView key, std::optional<T> &out, Reader reader)
{
    const TCValue *value = record.find(key);
    if (value == nullptr) {
        out.reset();
        return true;
    }
    T read{};
    if (!reader(*value, read))
        return false;
    out = std::move(read);
    return true;
}

/// A real held to [lower, upper]: one beyond it is clamped, one that is not finite reads as
/// `fallback`. Only a value that is no number at all fails.
inline auto clampedReal(double lower, double upper, double fallback, QAnyStringView key)
{
    return [=, key = key.toString()](const TCValue &value, double &out) {
        double read = 0;
        if (!readReal(value, read))
            return false;
        out = std::isfinite(read) ? std::clamp(read, lower, upper) : fallback;
        if (out != read)
            NotedRepairs::noteNumber(key, read, out);
        return true;
    };
}
/// An optional real held to [lower, upper]: one that is not finite, or not above `absentUpTo`,
/// reads as absent; one beyond the range is clamped. Only a value that is no number at all fails.
inline bool optionalClampedReal(const TCDictionary &record, QAnyStringView key, std::optional<double> &out,
    double lower, double upper, double absentUpTo = -std::numeric_limits<double>::infinity())
{
    out.reset();
    const TCValue *value = record.find(key);
    if (value == nullptr)
        return true;
    double read = 0;
    if (!readReal(*value, read))
        return false;
    if (std::isfinite(read) && read > absentUpTo)
        out = std::clamp(read, lower, upper);
    if (out != read)
        NotedRepairs::noteNumber(key, read, out);
    return true;
}

inline TCValue rangeValue(const ValueRange &range)
{
    return TCValue(TCArray{TCValue(range.first), TCValue(range.second)});
}

} // namespace SessionValueReading
