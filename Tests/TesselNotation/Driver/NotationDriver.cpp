/*
 * Turns a JSON request file into LilyPond text. The JSON parser feeds its events to a reader that
 * tracks nesting depth and the last key, checks each value's kind and fills the request's settings
 * and events. The command then passes that request to the exporter and reports the outcome through
 * its streams and exit code. A callback that returns false stops the parse, and the first fault
 * found becomes the error text.
 */
#include "NotationDriver.h"

#include <TesselCore/TCFiles.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>

namespace {

using Json = nlohmann::json;
using Value = std::variant<std::monostate, bool, double, QString>;

// Gathers one event's fields in whatever order the JSON gives them, since the event itself is
// constructed from all seven values at once. Numbers left out stay 0 and texts left out stay
// unset.
struct EventFields
{
    double onsetSeconds = 0;
    double durationSeconds = 0;
    double frequencyHz = 0;
    double volumeDB = 0;
    std::optional<QString> text;
    std::optional<QString> dynamicOverride;
    double glissandoTargetFrequencyHz = 0;
};

// Builds the request straight from the parse events, so no document tree is held and the depth of
// the input stays bounded by the request's own shape.
class RequestReader : public nlohmann::json_sax<Json>
{
public:
    explicit RequestReader(NotationRequest &request)
        : m_request(request)
    { }

    QString fault;

    bool null() override { return scalar(std::monostate{}); }
    bool boolean(bool value) override { return scalar(value); }
    // Whole numbers are widened to double like the others, so number() has a single kind to accept
    // and integer() can take both 4 and 4.0.
    bool number_integer(number_integer_t value) override { return scalar(double(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(double(value)); }
    bool number_float(number_float_t value, const string_t &) override { return scalar(double(value)); }
    bool string(string_t &value) override { return scalar(QString::fromStdString(value)); }
    bool binary(binary_t &) override { return fail(QStringLiteral("binary values are not part of a request")); }

    // Depth is tested before it is raised: 0 is the request, 1 its settings, 2 an element of the
    // events array. For {"events": [{"frequencyHz": 440}]} the depth goes 1, 2, 3, and the number
    // arrives at 3.
    bool start_object(std::size_t) override
    {
        if (m_depth == 0 || (m_depth == 1 && m_key == "settings") || (m_depth == 2 && m_inEvents)) {
            if (m_depth == 1)
                m_inSettings = true;
            // Starts from defaults again, otherwise a field missing here would keep the previous
            // event's value.
            if (m_depth == 2)
                m_event = EventFields{};
            ++m_depth;
            return true;
        }
        return fail(QStringLiteral("unexpected object at \"%1\"").arg(QString::fromStdString(m_key)));
    }
    bool end_object() override
    {
        --m_depth;
        // The depth is already lowered here, so 2 inside the array means an event has just closed,
        // and 1 means settings has. Closing the request itself gives 0 and needs nothing.
        if (m_depth == 2 && m_inEvents) {
            m_request.events.emplace_back(m_event.onsetSeconds, m_event.durationSeconds, m_event.frequencyHz,
                m_event.volumeDB, m_event.text, m_event.dynamicOverride, m_event.glissandoTargetFrequencyHz);
        } else if (m_depth == 1) {
            m_inSettings = false;
        }
        return true;
    }
    bool start_array(std::size_t) override
    {
        // Only the array directly under the request is accepted. Events are appended, so a
        // repeated "events" key would add to the list rather than replace it.
        if (m_depth == 1 && m_key == "events") {
            m_inEvents = true;
            ++m_depth;
            return true;
        }
        return fail(QStringLiteral("unexpected array at \"%1\"").arg(QString::fromStdString(m_key)));
    }
    bool end_array() override
    {
        --m_depth;
        m_inEvents = false;
        return true;
    }
    bool key(string_t &value) override
    {
        m_key = value;
        return true;
    }
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &ex) override
    {
        return fail(QStringLiteral("not JSON at byte %1: %2").arg(position).arg(QString::fromUtf8(ex.what())));
    }

private:
    bool fail(const QString &message)
    {
        // Keeps the first message, which is the one closest to the cause.
        if (fault.isEmpty())
            fault = message;
        return false;
    }

    bool scalar(const Value &value)
    {
        // Values belong at depth 2 in settings or depth 3 in an event. {"events": [5]} puts its
        // number at depth 2 outside settings, so it is refused.
        if (m_depth == 2 && m_inSettings)
            return setting(value);
        if (m_depth == 3 && m_inEvents)
            return eventField(value);
        return fail(QStringLiteral("unexpected value at \"%1\"").arg(QString::fromStdString(m_key)));
    }

    bool number(const Value &value, double &into)
    {
        if (const double *number = std::get_if<double>(&value)) {
            into = *number;
            return true;
        }
        return fail(QStringLiteral("\"%1\" must be a number").arg(QString::fromStdString(m_key)));
    }
    bool integer(const Value &value, qint64 &into)
    {
        double number = 0;
        if (!this->number(value, number))
            return false;
        // A fraction does not survive the round trip: 4.5 becomes 4 and is refused, while 4.0
        // passes.
        if (number != double(qint64(number)))
            return fail(QStringLiteral("\"%1\" must be an integer").arg(QString::fromStdString(m_key)));
        into = qint64(number);
        return true;
    }
    bool flag(const Value &value, bool &into)
    {
        if (const bool *b = std::get_if<bool>(&value)) {
            into = *b;
            return true;
        }
        return fail(QStringLiteral("\"%1\" must be true or false").arg(QString::fromStdString(m_key)));
    }
    bool text(const Value &value, QString &into)
    {
        if (const QString *s = std::get_if<QString>(&value)) {
            into = *s;
            return true;
        }
        return fail(QStringLiteral("\"%1\" must be a text").arg(QString::fromStdString(m_key)));
    }
    bool optionalText(const Value &value, std::optional<QString> &into)
    {
        // null clears the field, so "title": null means no title. Plain text() refuses null as a
        // wrong kind.
        if (std::holds_alternative<std::monostate>(value)) {
            into.reset();
            return true;
        }
        QString s;
        if (!text(value, s))
            return false;
        into = s;
        return true;
    }

    // The helper picked for each name must match the type of the member it fills. A new setting
    // needs its own line here, or requests that use it are refused as unknown.
    bool setting(const Value &value)
    {
        NotationExportSettings &s = m_request.settings;
        const std::string &k = m_key;
        if (k == "tempoBPM")
            return number(value, s.tempoBPM);
        if (k == "beatsPerMeasure")
            return integer(value, s.beatsPerMeasure);
        if (k == "beatUnit")
            return integer(value, s.beatUnit);
        if (k == "maxDivider")
            return integer(value, s.maxDivider);
        if (k == "dynamicsThresholds")
            return text(value, s.dynamicsThresholds);
        if (k == "dynamicsFallback")
            return text(value, s.dynamicsFallback);
        if (k == "title")
            return optionalText(value, s.title);
        if (k == "useQuarterTones")
            return flag(value, s.useQuarterTones);
        if (k == "showCentDeviation")
            return flag(value, s.showCentDeviation);
        if (k == "isPercussion")
            return flag(value, s.isPercussion);
        if (k == "referenceHz")
            return number(value, s.referenceHz);
        if (k == "shortEventHandling")
            return text(value, s.shortEventHandling);
        if (k == "showGlissando")
            return flag(value, s.showGlissando);
        if (k == "showDynamics")
            return flag(value, s.showDynamics);
        if (k == "clefRepeatAfterHiddenBars")
            return integer(value, s.clefRepeatAfterHiddenBars);
        if (k == "staffLayout")
            return text(value, s.staffLayout);
        if (k == "showTuningReference")
            return flag(value, s.showTuningReference);
        return fail(QStringLiteral("unknown setting \"%1\"").arg(QString::fromStdString(k)));
    }

    // Writes to the pending event only; the request gains it when end_object() sees the closing
    // brace.
    bool eventField(const Value &value)
    {
        const std::string &k = m_key;
        if (k == "onsetSeconds")
            return number(value, m_event.onsetSeconds);
        if (k == "durationSeconds")
            return number(value, m_event.durationSeconds);
        if (k == "frequencyHz")
            return number(value, m_event.frequencyHz);
        if (k == "volumeDB")
            return number(value, m_event.volumeDB);
        if (k == "text")
            return optionalText(value, m_event.text);
        if (k == "dynamicOverride")
            return optionalText(value, m_event.dynamicOverride);
        if (k == "glissandoTargetFrequencyHz")
            return number(value, m_event.glissandoTargetFrequencyHz);
        return fail(QStringLiteral("unknown event field \"%1\"").arg(QString::fromStdString(k)));
    }

    NotationRequest &m_request;
    // Number of objects and arrays now open. Together with the two flags it tells what a value
    // belongs to, because settings and the events array both sit at depth 2.
    int m_depth = 0;
    bool m_inSettings = false;
    bool m_inEvents = false;
    std::string m_key;
    EventFields m_event;
};

} // namespace

// The request is filled while parsing goes on, so after a false return it may already hold
// settings and events read before the fault.
bool readNotationRequest(const QByteArray &json, NotationRequest &request, QString *error)
{
    RequestReader reader(request);
    // Input left over after the closing brace also counts as a parse error.
    const bool ok = Json::sax_parse(json.cbegin(), json.cend(), &reader);
    if (!ok && error)
        *error = reader.fault.isEmpty() ? QStringLiteral("not a notation request") : reader.fault;
    return ok;
}

int TesselNotateRun(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    // Expects the arguments without the program name, which main() removes first.
    if (arguments.size() != 1) {
        err << "usage: tessel-notate REQUEST.json\n";
        return 2;
    }
    TesselError readError;
    QByteArray bytes;
    if (!TCReadRegularFile(arguments.front(), 16 * 1024 * 1024, &bytes, &readError)) {
        err << "error: " << readError.message() << '\n';
        return 2;
    }
    NotationRequest request;
    QString fault;
    if (!readNotationRequest(bytes, request, &fault)) {
        err << "error: " << arguments.front() << ": " << fault << '\n';
        return 2;
    }
    TesselError error;
    const std::optional<QString> text
        = TesselLilyPondExporter::exportWithEvents(request.events, request.settings, &error);
    // An exporter refusal gives 1, unlike the 2 of an unreadable request, and nothing has been
    // written to out by then.
    if (!text) {
        err << "error: " << error.message() << '\n';
        return 1;
    }
    out << *text;
    return 0;
}
