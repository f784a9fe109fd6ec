#pragma once

// Generated documents of the shapes composers make, built through the model's own writes: flat
// events, rich events (nested dictionary, two-real list, text with tabs, line breaks and XML
// specials, non-ASCII names), many small sequences, deep nesting, long texts, non-ASCII names.
// The benchmarks read and write them at full size; the tests use the small sizes.

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QString>

#include "BenchmarkMeasures.h"

#include <cstdint>
#include <memory>
#include <vector>

enum class DocumentShape { Flat, Rich, ManySmall, Deep, LongTexts, NonASCII };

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
    };
    return shapes;
}

namespace DocumentShapesDetail {

/// Every shape draws from the same stream.
struct Random : BenchmarkRandom
{
    Random()
        : BenchmarkRandom(0x2545F4914F6CDD1Dull)
    { }
};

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

} // namespace DocumentShapesDetail

/// The number of events a document of the shape holds.
inline int documentShapeEventCount(const DocumentShapeInfo &info, bool small)
{
    const int sequences = small ? info.smallSequences : info.sequences;
    const int events = small ? info.smallEventsPerSequence : info.eventsPerSequence;
    return sequences * events * (info.shape == DocumentShape::Deep ? deepShapeLevels : 1);
}

/// A document of the shape, at full or small size.
inline std::unique_ptr<TesselDocumentModel> makeShapeDocument(const DocumentShapeInfo &info, bool small)
{
    using namespace DocumentShapesDetail;
    const int sequences = small ? info.smallSequences : info.sequences;
    const int eventsPerSequence = small ? info.smallEventsPerSequence : info.eventsPerSequence;
    auto model = std::make_unique<TesselDocumentModel>();
    Random random;
    int index = 0;
    for (int s = 0; s < sequences; ++s) {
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
