/*
 * Turns short event lists into the exporter's events, a settings object or a request file, and
 * runs the export for tests that look at its text. voiceText then cuts the notes out of the
 * exported document, relying on its exact indentation. The printers at the end make failed
 * comparisons readable.
 */
#include "NotationTestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

namespace NotationTest {

std::vector<TesselNotationEvent> events(const std::vector<Event> &list)
{
    std::vector<TesselNotationEvent> result;
    for (const Event &e : list)
        result.emplace_back(e.onset, e.duration, e.frequency, e.volume, e.text, e.dynamic, e.glissandoTarget);
    return result;
}

// The thresholds are filled in although dynamics are off, so a test can switch showDynamics on
// without further setup. Fields not set here keep the defaults of NotationExportSettings.
NotationExportSettings plainSettings()
{
    NotationExportSettings settings;
    settings.tempoBPM = 120;
    settings.beatsPerMeasure = 4;
    settings.beatUnit = 4;
    settings.maxDivider = 4;
    settings.dynamicsThresholds
        = QStringLiteral("ffff=-5 fff=-10 ff=-15 f=-20 mf=-25 mp=-30 p=-35 pp=-40 ppp=-45 pppp=-50");
    settings.showDynamics = false;
    settings.staffLayout = QStringLiteral("single staff");
    settings.shortEventHandling = QStringLiteral("keep");
    return settings;
}

// The keys must match what readNotationRequest accepts, since it refuses unknown settings. Whole
// numbers cast to double are still written without a fraction, 4.0 as 4.
QByteArray requestJson(const std::vector<Event> &list, const NotationExportSettings &s)
{
    QJsonObject settings{{"tempoBPM", s.tempoBPM}, {"beatsPerMeasure", double(s.beatsPerMeasure)},
        {"beatUnit", double(s.beatUnit)}, {"maxDivider", double(s.maxDivider)},
        {"dynamicsThresholds", s.dynamicsThresholds}, {"dynamicsFallback", s.dynamicsFallback},
        {"useQuarterTones", s.useQuarterTones}, {"showCentDeviation", s.showCentDeviation},
        {"isPercussion", s.isPercussion}, {"referenceHz", s.referenceHz}, {"shortEventHandling", s.shortEventHandling},
        {"showGlissando", s.showGlissando}, {"showDynamics", s.showDynamics},
        {"clefRepeatAfterHiddenBars", double(s.clefRepeatAfterHiddenBars)}, {"staffLayout", s.staffLayout},
        {"showTuningReference", s.showTuningReference}};
    // An unset optional leaves its key out rather than writing null; text and dynamicOverride
    // below follow the same rule, whereas a glissando target of 0 is written out.
    if (s.title)
        settings.insert("title", *s.title);
    QJsonArray array;
    for (const Event &e : list) {
        QJsonObject event{{"onsetSeconds", e.onset}, {"durationSeconds", e.duration}, {"frequencyHz", e.frequency},
            {"volumeDB", e.volume}, {"glissandoTargetFrequencyHz", e.glissandoTarget}};
        if (e.text)
            event.insert("text", *e.text);
        if (e.dynamic)
            event.insert("dynamicOverride", *e.dynamic);
        array.append(event);
    }
    return QJsonDocument(QJsonObject{{"settings", settings}, {"events", array}}).toJson();
}

QString exportText(const std::vector<Event> &list, const NotationExportSettings &settings)
{
    TesselError error;
    const std::optional<QString> text = TesselLilyPondExporter::exportWithEvents(events(list), settings, &error);
    // ASSERT_TRUE needs a function returning void, so the failure is recorded and the caller
    // continues with an empty string.
    EXPECT_TRUE(text.has_value()) << error.message().toStdString();
    return text.value_or(QString());
}

// Returns an empty string when no tempo line is found, and everything up to the end of the
// document when the closing brace is missing.
QString voiceText(const QString &document)
{
    const QStringList lines = document.split(u'\n');
    QStringList voice;
    bool inside = false;
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("    \\tempo"))) {
            inside = true;
            continue;
        }
        // The whole line must equal a brace indented by two spaces, so deeper braces within the
        // voice do not end it. Such a line before the tempo is passed over because inside is still
        // false.
        if (inside && line == QStringLiteral("  }"))
            break;
        if (inside)
            voice << line.mid(4);
    }
    return voice.join(u'\n');
}

} // namespace NotationTest

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads stand at global scope
// beside their types; inside NotationTest they would not be picked up.
void PrintTo(const Fraction &value, std::ostream *out)
{
    *out << value.description().toStdString();
}

// Prints all the fields the tests compare, since two segments may differ only in ratio, divider or
// beat.
void PrintTo(const QuantizedSegment &s, std::ostream *out)
{
    *out << "{onset " << s.onset.description().toStdString() << " real " << s.realLength.description().toStdString()
         << " notated " << s.notatedLength.description().toStdString() << " ratio "
         << s.tupletRatio.description().toStdString() << " divider " << s.divider << " beat " << s.beatIndex << "}";
}

// The quotes make an empty string and leading or trailing spaces visible.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
