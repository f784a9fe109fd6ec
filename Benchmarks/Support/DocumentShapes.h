#pragma once

// Generated documents of the shapes composers make, built through the model's own writes: flat
// events, rich events (nested dictionary, two-real list, text with tabs, line breaks and XML
// specials, non-ASCII names), many small sequences, deep nesting, long texts, non-ASCII names,
// events with data and dates and long non-ASCII comments, small leaves three sequences deep beside
// automation curves of 1,000 points, envelopes of 10,000 frames, pots with parameters of every kind.
// The benchmarks read and write them at full size (and a quarter of it, from two seeds); the tests
// use the small sizes.

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/Pot.h>
#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QString>

#include "BenchmarkMeasures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

enum class DocumentShape {
    Flat,
    Rich,
    ManySmall,
    Deep,
    LongTexts,
    NonASCII,
    DataAndDates,
    NestedWithAutomation,
    Envelopes,
    Pots
};

struct DocumentShapeInfo
{
    DocumentShape shape;
    const char *name;
    /// Top-level sequences and events per sequence (per level for the deep shape).
    int sequences, eventsPerSequence;
    int smallSequences, smallEventsPerSequence;
};

/// Levels of sequences in the deep shape, the top one included.
constexpr int deepShapeLevels = 12;

inline const std::vector<DocumentShapeInfo> &documentShapes()
{
    static const std::vector<DocumentShapeInfo> shapes{
        {DocumentShape::Flat, "flat", 100, 1000, 2, 20},
        {DocumentShape::Rich, "rich", 200, 500, 3, 12},
        {DocumentShape::ManySmall, "manySmall", 10000, 10, 20, 3},
        {DocumentShape::Deep, "deep", 100, 83, 2, 3},
        {DocumentShape::LongTexts, "longTexts", 100, 1000, 2, 6},
        {DocumentShape::NonASCII, "nonASCII", 100, 1000, 2, 20},
        {DocumentShape::DataAndDates, "dataAndDates", 100, 500, 2, 6},
        // Per top sequence: 10 x 10 sequences of this many events, and one automation.
        {DocumentShape::NestedWithAutomation, "nestedAutomation", 50, 10, 1, 2},
        // Per sequence: this many envelopes.
        {DocumentShape::Envelopes, "envelopes", 20, 10, 1, 2},
        {DocumentShape::Pots, "pots", 100, 100, 2, 5},
    };
    return shapes;
}

namespace DocumentShapesDetail {

/// Every shape draws from one stream per seed.
constexpr std::uint64_t defaultSeed = 0x2545F4914F6CDD1Dull;
constexpr std::uint64_t secondSeed = 0x9E3779B97F4A7C15ull;
using Random = BenchmarkRandom;

/// Points of each automation curve, frames of each envelope.
constexpr int automationPoints = 1000;
constexpr int envelopeFrames = 10000;

inline QString longComment(int index, Random &random)
{
    static const char *const words[] = {"legato", "sostenuto", "crescendo", "pianissimo", "col legno", "sul ponticello",
        "tremolo", "glissando", "staccato", "fermata", "rubato", "espressivo"};
    QString text;
    text.reserve(2100);
    text += QStringLiteral("Note %1: ").arg(index);
    while (text.size() < 2048) {
        text += QLatin1StringView(words[random.next() % 12]);
        text += (random.next() % 9 == 0) ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    text.truncate(2048);
    return text;
}

/// About 2 KB of UTF-8 in words of several scripts.
inline QString longNonASCIIComment(int index, Random &random)
{
    static const char16_t *const words[] = {u"Klangfläche", u"crescendo —", u"音色", u"Ωμέγα", u"tremolo…",
        u"sul ponticello", u"Größe", u"звук", u"„dolce“", u"♯♭", u"ritardando", u"éclat"};
    QString text;
    text.reserve(1100);
    text += QStringLiteral("Anmerkung %1: ").arg(index);
    while (text.toUtf8().size() < 2048 && text.size() < 2048) {
        for (int i = 0; i < 16; ++i) {
            text += QStringView(words[random.next() % 12]);
            text += (random.next() % 11 == 0) ? QLatin1Char('\n') : QLatin1Char(' ');
        }
    }
    return text;
}

/// Whole seconds: the XML form keeps no fraction.
inline TCDate randomDate(Random &random)
{
    return TCDate{double(std::int64_t(random.unit() * 8e8))};
}

inline QByteArray randomData(Random &random, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.next());
    return bytes;
}

inline void decorateEvent(DocumentShape shape, TesselObject &event, int index, Random &random)
{
    switch (shape) {
    case DocumentShape::Flat:
    case DocumentShape::ManySmall:
    case DocumentShape::Deep:
        event.setValueForKey(TCValue(QStringLiteral("Event %1").arg(index)), "name");
        break;
    case DocumentShape::Rich: {
        event.setValueForKey(TCValue(QStringLiteral("Klang %1 – Ü").arg(index)), "name");
        TCDictionary details;
        details.insert("marks", TCArray{TCValue(index % 7), TCValue("arco"), TCValue(random.unit()), TCValue(true)});
        details.insert("serial", TCValue(static_cast<long long>(0x7000000000000000ull + random.next())));
        event.setValueForKey(TCValue(std::move(details)), "details");
        event.setValueForKey(TCValue(TCArray{TCValue(random.unit() * 10), TCValue(-random.unit())}), "range");
        event.setValueForKey(
            TCValue(QStringLiteral("bar %1\tforte\n<cresc.> & \"dolce\"\r\n").arg(index % 64)), "comment");
        break;
    }
    case DocumentShape::LongTexts:
        event.setValueForKey(TCValue(QStringLiteral("Event %1").arg(index)), "name");
        event.setValueForKey(TCValue(longComment(index, random)), "comment");
        break;
    case DocumentShape::NonASCII:
        event.setValueForKey(TCValue(QStringLiteral("Ereignis %1 – Klänge für Gamelan 音 Ω").arg(index)), "name");
        event.setValueForKey(TCValue(QStringLiteral("Instrument „%1“ ♯").arg(index % 8)), "csoundInstrument");
        break;
    case DocumentShape::DataAndDates:
        event.setValueForKey(TCValue(QStringLiteral("Aufnahme %1").arg(index)), "name");
        event.setValueForKey(TCValue(randomDate(random)), "recorded");
        event.setValueForKey(TCValue(randomData(random, 8 + int(random.next() % 57))), "fingerprint");
        event.setValueForKey(TCValue(longNonASCIIComment(index, random)), "comment");
        break;
    case DocumentShape::NestedWithAutomation:
    case DocumentShape::Envelopes:
    case DocumentShape::Pots:
        event.setValueForKey(TCValue(QStringLiteral("Event %1").arg(index)), "name");
        break;
    }
}

inline TesselObjectPtr makeEvent(DocumentShape shape, int index, Random &random)
{
    TesselObjectPtr event = TesselObject::make();
    decorateEvent(shape, *event, index, random);
    event->setValueForKey(TCValue(index * 0.25 + random.unit() * 0.1), "start");
    event->setValueForKey(TCValue(0.05 + random.unit() * 2), "duration");
    event->setValueForKey(TCValue(110.0 + random.unit() * 800), "frequency");
    return event;
}

inline TesselObjectPtr makeSequence(const QString &name, double start)
{
    TesselObjectPtr sequence = TesselObject::make();
    sequence->setValueForKey(TCValue(name), "name");
    sequence->setValueForKey(TCValue(start), "start");
    return sequence;
}

inline TesselObjectPtr makeAutomation(int index, Random &random)
{
    auto automation = TesselObject::make<Automation>();
    automation->setValueForKey(TCValue(QStringLiteral("Volume %1").arg(index)), "name");
    double start = 0;
    for (int p = 0; p < automationPoints; ++p) {
        TesselObjectPtr point = TesselObject::make();
        point->setValueForKey(TCValue(start), "start");
        point->setValueForKey(TCValue(random.unit()), "volume");
        if (p % 4 == 0)
            point->setValueForKey(TCValue(0.5 + random.unit() * 3), "autoExp");
        automation->addSubObject(point, false);
        start += 0.01 + random.unit() * 0.2;
    }
    automation->updateDuration();
    return automation;
}

inline TesselObjectPtr makeEnvelope(int index, Random &random)
{
    auto envelope = TesselObject::make<Envelope>();
    envelope->setValueForKey(TCValue(QStringLiteral("Envelope %1").arg(index)), "name");
    envelope->setValueForKey(TCValue(index * 12.5), "start");
    envelope->setValueForKey(TCValue(44100), "sampleRate");
    envelope->setValueForKey(TCValue(512), "samplesPerWindow");
    envelope->setValueForKey(TCValue(QStringLiteral("Take %1 – Flöte.wav").arg(index % 9)), "audioFile");
    (void)random;
    return envelope;
}

/// The frames an outside writer leaves in an envelope's form (the model itself never writes them).
inline TCArray envelopeFramesArray(Random &random)
{
    TCArray frames;
    frames.reserve(envelopeFrames);
    for (int f = 0; f < envelopeFrames; ++f)
        frames.append(TCValue(random.unit() * random.unit()));
    return frames;
}

inline TesselObjectPtr makePot(int index, Random &random)
{
    auto pot = TesselObject::make<Pot>();
    pot->setValueForKey(TCValue(QStringLiteral("Pot %1").arg(index)), "name");
    pot->setValueForKey(TCValue(index * 2.0 + random.unit()), "start");
    pot->setRecipeName(TCValue(QStringLiteral("Brühe %1").arg(index % 5)));
    pot->setJellyID(TCValue(QStringLiteral("jelly-%1").arg(random.next() % 100000)));
    pot->setPantryID(TCValue(QStringLiteral("pantry-%1").arg(index % 17)));
    TCDictionary parameters;
    parameters.insert("count", TCValue(static_cast<long long>(random.next() % 1000) - 500));
    parameters.insert("serial", TCValue(static_cast<long long>(0x6000000000000000ull + random.next())));
    parameters.insert("gain", TCValue(random.unit() * 2 - 1));
    parameters.insert("enabled", TCValue(random.next() % 2 == 0));
    parameters.insert("label", TCValue(QStringLiteral("Stufe %1 – Ü").arg(index % 31)));
    parameters.insert("due", TCValue(randomDate(random)));
    parameters.insert("seed", TCValue(randomData(random, 16)));
    parameters.insert("steps",
        TCValue(TCArray{
            TCValue(int(random.next() % 12)), TCValue(random.unit()), TCValue(QStringLiteral("ppp")), TCValue(false)}));
    TCDictionary range;
    range.insert("low", TCValue(random.unit()));
    range.insert("high", TCValue(1 + random.unit()));
    range.insert("unit", TCValue(QStringLiteral("dB")));
    parameters.insert("range", TCValue(std::move(range)));
    pot->replaceParameters(parameters);
    return pot;
}

} // namespace DocumentShapesDetail

/// The size and seed of one generated document: the top-level sequences divided by `divisor`.
struct DocumentShapeVariant
{
    int divisor = 1;
    std::uint64_t seed = DocumentShapesDetail::defaultSeed;
};

inline int documentShapeSequenceCount(const DocumentShapeInfo &info, bool small, DocumentShapeVariant variant = {})
{
    return std::max(1, (small ? info.smallSequences : info.sequences) / variant.divisor);
}

/// The number of events a document of the shape holds.
inline int documentShapeEventCount(const DocumentShapeInfo &info, bool small, DocumentShapeVariant variant = {})
{
    const int sequences = documentShapeSequenceCount(info, small, variant);
    const int events = small ? info.smallEventsPerSequence : info.eventsPerSequence;
    switch (info.shape) {
    case DocumentShape::Deep:
        return sequences * events * deepShapeLevels;
    case DocumentShape::NestedWithAutomation:
        return sequences * 100 * events;
    case DocumentShape::Envelopes:
    case DocumentShape::Pots:
        return 0;
    default:
        return sequences * events;
    }
}

/// Every object a document of the shape holds, sequences, points, envelopes and pots included.
inline int documentShapeObjectCount(const DocumentShapeInfo &info, bool small, DocumentShapeVariant variant = {})
{
    const int sequences = documentShapeSequenceCount(info, small, variant);
    const int events = small ? info.smallEventsPerSequence : info.eventsPerSequence;
    switch (info.shape) {
    case DocumentShape::Deep:
        return sequences * deepShapeLevels * (1 + events);
    case DocumentShape::NestedWithAutomation:
        return sequences * (1 + 10 + 100 + 100 * events + 1 + DocumentShapesDetail::automationPoints);
    default:
        return sequences * (1 + events);
    }
}

namespace DocumentShapesDetail {

/// Top sequence s of the nested shape: 10 sequences of 10 sequences of `events` events, and an
/// automation curve.
inline TesselObjectPtr makeNestedSequence(int s, int events, int &index, Random &random)
{
    TesselObjectPtr top = makeSequence(QStringLiteral("Sequence %1").arg(s), s * 300.0);
    for (int m = 0; m < 10; ++m) {
        TesselObjectPtr middle = makeSequence(QStringLiteral("Part %1").arg(m), m * 30.0);
        for (int b = 0; b < 10; ++b) {
            TesselObjectPtr bottom = makeSequence(QStringLiteral("Bar %1").arg(b), b * 3.0);
            for (int e = 0; e < events; ++e)
                bottom->addSubObject(makeEvent(DocumentShape::NestedWithAutomation, index++, random), false);
            bottom->updateDuration();
            middle->addSubObject(bottom, false);
        }
        middle->updateDuration();
        top->addSubObject(middle, false);
    }
    top->addSubObject(makeAutomation(s, random), false);
    top->updateDuration();
    return top;
}

} // namespace DocumentShapesDetail

/// A document of the shape, at full or small size.
inline std::unique_ptr<TesselDocumentModel> makeShapeDocument(
    const DocumentShapeInfo &info, bool small, DocumentShapeVariant variant = {})
{
    using namespace DocumentShapesDetail;
    const int sequences = documentShapeSequenceCount(info, small, variant);
    const int eventsPerSequence = small ? info.smallEventsPerSequence : info.eventsPerSequence;
    auto model = std::make_unique<TesselDocumentModel>();
    Random random(variant.seed);
    int index = 0;
    for (int s = 0; s < sequences; ++s) {
        if (info.shape == DocumentShape::NestedWithAutomation) {
            model->objects().push_back(makeNestedSequence(s, eventsPerSequence, index, random));
            continue;
        }
        if (info.shape == DocumentShape::Envelopes || info.shape == DocumentShape::Pots) {
            TesselObjectPtr sequence = makeSequence(QStringLiteral("Sequence %1").arg(s), s * 300.0);
            for (int e = 0; e < eventsPerSequence; ++e) {
                sequence->addSubObject(
                    info.shape == DocumentShape::Envelopes ? makeEnvelope(index, random) : makePot(index, random),
                    false);
                ++index;
            }
            sequence->updateDuration();
            model->objects().push_back(sequence);
            continue;
        }
        TesselObjectPtr top = makeSequence(QStringLiteral("Sequence %1").arg(s), s * 300.0);
        const int levels = info.shape == DocumentShape::Deep ? deepShapeLevels : 1;
        std::vector<TesselObjectPtr> chain{top};
        for (int level = 1; level < levels; ++level) {
            TesselObjectPtr inner = makeSequence(QStringLiteral("Level %1").arg(level), level * 0.5);
            chain.back()->addSubObject(inner, false);
            chain.push_back(inner);
        }
        for (const TesselObjectPtr &sequence : chain) {
            for (int e = 0; e < eventsPerSequence; ++e)
                sequence->addSubObject(makeEvent(info.shape, index++, random), false);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            (*it)->updateDuration();
        model->objects().push_back(top);
    }
    model->setSessionValueForKey(TCValue(QByteArray(2000, 's')), "tesselZendrySession");
    model->setSessionValueForKey(TCValue(index + 1), "nextTesselNumber");
    return model;
}

/// The root dictionary a file of the shape holds. Envelopes get the frames the model never writes,
/// as older writers left them: reading must carry them.
inline TCDictionary shapeFileRoot(
    const TesselDocumentModel &model, const DocumentShapeInfo &info, DocumentShapeVariant variant = {})
{
    TCDictionary root = model.rootDictionary();
    if (info.shape != DocumentShape::Envelopes)
        return root;
    DocumentShapesDetail::Random random(variant.seed ^ 0xD1B54A32D192ED03ull);
    TCValue *objects = root.findMutable(u"objects");
    for (TCValue *sequence = objects->mutableArray().mutableBegin(); sequence != objects->mutableArray().mutableEnd();
         ++sequence) {
        TCValue *children = sequence->mutableDictionary().findMutable(u"subObjects");
        for (TCValue *child = children->mutableArray().mutableBegin(); child != children->mutableArray().mutableEnd();
             ++child)
            child->mutableDictionary().insert("envelope", TCValue(DocumentShapesDetail::envelopeFramesArray(random)));
    }
    return root;
}

// Documents as scripts and other writers make them: each object carries only some of its keys (3 to
// 8, sorted as plistlib writes them, an identifier among them), and the reading gives it the rest.
// Flat events, events three sequences deep, automation curves whose points have no names (with an
// exponent each, or with nothing but their time and value). In the scattered shapes each event
// names a subset of its own (a start, 1 to 6 of ten other keys, an identifier in most), so that
// hardly two neighbours share a layout: in sequences of 1,000, or all 50,000 in one sequence.
enum class PartialKeyShape { Flat, Nested, AutomationPoints, Scattered };

struct PartialKeyShapeInfo
{
    PartialKeyShape shape;
    const char *name;
    /// Top-level sequences; per sequence, events (flat: in it; nested: in each of its 10 x 10
    /// sequences) or automation curves of `automationPoints` points.
    int sequences, perSequence;
    /// The keys of an automation point: "id", "start" and "volume", and "autoExp" at 4.
    int pointKeys = 4;
};

inline const std::vector<PartialKeyShapeInfo> &partialKeyShapes()
{
    static const std::vector<PartialKeyShapeInfo> shapes{
        {PartialKeyShape::Flat, "partialFlat", 100, 1000},
        {PartialKeyShape::Nested, "partialNested", 100, 10},
        {PartialKeyShape::AutomationPoints, "partialAutomation", 10, 10},
        {PartialKeyShape::AutomationPoints, "partialBarePoints", 10, 10, 3},
        {PartialKeyShape::Scattered, "partialScattered", 100, 1000},
        {PartialKeyShape::Scattered, "partialScatteredSequence", 1, 50000},
    };
    return shapes;
}

inline int partialKeyShapeSequenceCount(const PartialKeyShapeInfo &info, DocumentShapeVariant variant = {})
{
    return std::max(1, info.sequences / variant.divisor);
}

/// The events (or automation points) a document of the shape holds, and every object in it.
inline int partialKeyShapeEventCount(const PartialKeyShapeInfo &info, DocumentShapeVariant variant = {})
{
    const int sequences = partialKeyShapeSequenceCount(info, variant);
    switch (info.shape) {
    case PartialKeyShape::Flat:
    case PartialKeyShape::Scattered:
        return sequences * info.perSequence;
    case PartialKeyShape::Nested:
        return sequences * 100 * info.perSequence;
    case PartialKeyShape::AutomationPoints:
        return sequences * info.perSequence * DocumentShapesDetail::automationPoints;
    }
    return 0;
}

inline int partialKeyShapeObjectCount(const PartialKeyShapeInfo &info, DocumentShapeVariant variant = {})
{
    const int sequences = partialKeyShapeSequenceCount(info, variant);
    switch (info.shape) {
    case PartialKeyShape::Flat:
    case PartialKeyShape::Scattered:
        return sequences * (1 + info.perSequence);
    case PartialKeyShape::Nested:
        return sequences * (1 + 10 + 100 + 100 * info.perSequence);
    case PartialKeyShape::AutomationPoints:
        return sequences * (1 + info.perSequence * (1 + DocumentShapesDetail::automationPoints));
    }
    return 0;
}

namespace DocumentShapesDetail {

/// An identifier in the model's own spelling, drawn from the stream.
inline TCValue partialIdentifier(Random &random)
{
    const std::uint64_t high = random.next(), low = random.next();
    return TCValue(QStringLiteral("%1-%2-4%3-8%4-%5")
                       .arg(high >> 21, 8, 16, QLatin1Char('0'))
                       .arg((high >> 5) & 0xFFFF, 4, 16, QLatin1Char('0'))
                       .arg(low >> 42, 3, 16, QLatin1Char('0'))
                       .arg((low >> 30) & 0xFFF, 3, 16, QLatin1Char('0'))
                       .arg(low & 0x3FFFFFFF, 12, 16, QLatin1Char('0'))
                       .toUpper());
}

/// A form of the entries, their keys sorted as plistlib writes them.
inline TCDictionary sortedForm(std::vector<std::pair<const char *, TCValue>> entries)
{
    std::sort(
        entries.begin(), entries.end(), [](const auto &a, const auto &b) { return std::strcmp(a.first, b.first) < 0; });
    TCDictionary form;
    for (auto &[key, value] : entries)
        form.insert(TCKey(QString::fromLatin1(key)), std::move(value));
    return form;
}

/// The keys of an outside writer's event, sorted: "duration", "id", "name" and "start" always, and
/// `extra` (0 to 4) of "frequency", "opacity", "pan", "volume".
inline TCDictionary partialEvent(int index, int extra, Random &random)
{
    const double start = index * 0.25 + random.unit() * 0.1;
    std::vector<std::pair<const char *, TCValue>> entries{{"duration", TCValue(0.05 + random.unit() * 2)},
        {"id", partialIdentifier(random)}, {"name", TCValue(QStringLiteral("Note %1").arg(index))},
        {"start", TCValue(start)}};
    const std::pair<const char *, TCValue> optional[]
        = {{"frequency", TCValue(110.0 + random.unit() * 800)}, {"opacity", TCValue(random.unit())},
            {"pan", TCValue(random.unit() * 2 - 1)}, {"volume", TCValue(random.unit())}};
    for (int i = 0; i < extra; ++i)
        entries.push_back(optional[i]);
    return sortedForm(std::move(entries));
}

/// A sequence as an outside writer gives it: an identifier, a name, a start and its children.
inline TCDictionary partialSequence(const QString &name, double start, TCArray children, Random &random)
{
    TCDictionary form;
    form.insert("id", partialIdentifier(random));
    form.insert("name", TCValue(name));
    form.insert("start", TCValue(start));
    form.insert("subObjects", TCValue(std::move(children)));
    return form;
}

inline TCArray partialEvents(int count, int &index, Random &random)
{
    // The events of one sequence mostly come from one loop of the script: one layout for them all.
    const int extra = int(random.next() % 5);
    TCArray events;
    events.reserve(count);
    for (int e = 0; e < count; ++e)
        events.append(TCValue(partialEvent(index++, extra, random)));
    return events;
}

/// An event naming a subset of its own, sorted: "start", 1 to 6 of ten other keys, and "id" in
/// seven of ten.
inline TCDictionary scatteredEvent(int index, Random &random)
{
    static const char *const optional[]
        = {"comment", "csoundInstrument", "duration", "frequency", "lane", "mute", "name", "opacity", "pan", "volume"};
    std::vector<std::pair<const char *, TCValue>> entries{{"start", TCValue(index * 0.25 + random.unit() * 0.1)}};
    if (random.next() % 10 < 7)
        entries.push_back({"id", partialIdentifier(random)});
    bool chosen[10] = {};
    const int extra = 1 + int(random.next() % 6);
    for (int i = 0; i < extra; ++i) {
        int key = int(random.next() % 10);
        while (chosen[key])
            key = (key + 1) % 10;
        chosen[key] = true;
        const std::string_view name = optional[key];
        TCValue value;
        if (name == "comment")
            value = TCValue(QStringLiteral("c%1").arg(index % 50));
        else if (name == "csoundInstrument")
            value = TCValue(QStringLiteral("instr %1").arg(index % 4));
        else if (name == "lane")
            value = TCValue(int(random.next() % 8));
        else if (name == "mute")
            value = TCValue(random.next() % 2 == 0);
        else if (name == "name")
            value = TCValue(QStringLiteral("Note %1").arg(index));
        else
            value = TCValue(random.unit());
        entries.push_back({optional[key], std::move(value)});
    }
    return sortedForm(std::move(entries));
}

/// An automation curve whose points carry "autoExp" (at 4 `pointKeys`), "id", "start" and "volume" only.
inline TCDictionary partialAutomation(int index, int pointKeys, Random &random)
{
    TCArray points;
    points.reserve(automationPoints);
    double start = 0;
    for (int p = 0; p < automationPoints; ++p) {
        TCDictionary point;
        if (pointKeys > 3)
            point.insert("autoExp", TCValue(0.5 + random.unit() * 3));
        point.insert("id", partialIdentifier(random));
        point.insert("start", TCValue(start));
        point.insert("volume", TCValue(random.unit()));
        points.append(TCValue(std::move(point)));
        start += 0.01 + random.unit() * 0.2;
    }
    TCDictionary form;
    form.insert("id", partialIdentifier(random));
    form.insert("name", TCValue(QStringLiteral("Volume %1").arg(index)));
    form.insert("start", TCValue(index * 2.0));
    form.insert("subObjects", TCValue(std::move(points)));
    form.insert("type", TCValue(QStringLiteral("Automation")));
    return form;
}

} // namespace DocumentShapesDetail

/// The root dictionary of a file of the shape.
inline TCDictionary partialKeyShapeRoot(const PartialKeyShapeInfo &info, DocumentShapeVariant variant = {})
{
    using namespace DocumentShapesDetail;
    Random random(variant.seed);
    TCArray objects;
    int index = 0;
    for (int s = 0; s < partialKeyShapeSequenceCount(info, variant); ++s) {
        TCArray children;
        switch (info.shape) {
        case PartialKeyShape::Flat:
            children = partialEvents(info.perSequence, index, random);
            break;
        case PartialKeyShape::Nested:
            for (int m = 0; m < 10; ++m) {
                TCArray bars;
                for (int b = 0; b < 10; ++b) {
                    bars.append(TCValue(partialSequence(QStringLiteral("Bar %1").arg(b), b * 3.0,
                        partialEvents(info.perSequence, index, random), random)));
                }
                children.append(
                    TCValue(partialSequence(QStringLiteral("Part %1").arg(m), m * 30.0, std::move(bars), random)));
            }
            break;
        case PartialKeyShape::AutomationPoints:
            for (int a = 0; a < info.perSequence; ++a)
                children.append(TCValue(partialAutomation(index++, info.pointKeys, random)));
            break;
        case PartialKeyShape::Scattered:
            children.reserve(info.perSequence);
            for (int e = 0; e < info.perSequence; ++e)
                children.append(TCValue(scatteredEvent(index++, random)));
            break;
        }
        objects.append(
            TCValue(partialSequence(QStringLiteral("Sequence %1").arg(s), s * 300.0, std::move(children), random)));
    }
    TCDictionary root;
    root.insert("objects", TCValue(std::move(objects)));
    root.insert("nextTesselNumber", TCValue(index + 1));
    return root;
}
