#pragma once

// Small builders the notation suites share: events, export settings and request files for the
// tessel-notate driver.

#include <TesselNotation/Quantizer.h>
#include <TesselNotation/TesselNotationExport.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>
#include <ostream>
#include <vector>

namespace NotationTest {

struct Event
{
    Event(double onset, double duration, double frequency, double volume = -20, std::optional<QString> text = {},
        std::optional<QString> dynamic = {}, double glissandoTarget = 0)
        : onset(onset)
        , duration(duration)
        , frequency(frequency)
        , volume(volume)
        , text(std::move(text))
        , dynamic(std::move(dynamic))
        , glissandoTarget(glissandoTarget)
    { }

    double onset = 0;
    double duration = 0.5;
    double frequency = 440;
    double volume = -20;
    std::optional<QString> text;
    std::optional<QString> dynamic;
    double glissandoTarget = 0;
};

std::vector<TesselNotationEvent> events(const std::vector<Event> &list);

/// 120 BPM, 4/4, max. subdivision 4, one staff, no dynamics, semitones, reference 440.
NotationExportSettings plainSettings();

/// The request JSON that tessel-notate reads.
QByteArray requestJson(const std::vector<Event> &list, const NotationExportSettings &settings);

/// Exports and fails the test on an error.
QString exportText(const std::vector<Event> &list, const NotationExportSettings &settings);

/// The lines between the staff's tempo line and its closing brace (the voice text), unindented.
QString voiceText(const QString &document);

} // namespace NotationTest

void PrintTo(const Fraction &value, std::ostream *out);
void PrintTo(const QuantizedSegment &segment, std::ostream *out);
void PrintTo(const QString &text, std::ostream *out);
