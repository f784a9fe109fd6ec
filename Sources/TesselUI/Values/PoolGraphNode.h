#pragma once

#include <QtCore/QString>

#include <utility>

/// A node of the pool's connection graph: one object, its label and what kind of thing it is.
struct PoolGraphNode
{
    enum class Kind {
        sequence,
        automation,
        audioFile,
        videoFile,
        envelope,
        alias,
        fft,
        pitchContour,
        textFile,
        midiFile,
        musicXMLFile,
        fftFile,
        pot,
    };

    QString id;
    QString label;
    Kind kind = Kind::sequence;

    friend bool operator==(const PoolGraphNode &, const PoolGraphNode &) = default;
};

/// The short (pool) and long (inspector) labels of an object of class `type` with `childCount`
/// children; a plain object is an event without children and a sequence with them, and a class
/// not in the table reads as a sequence.
inline std::pair<QString, QString> objectKindLabels(const QString &type, qsizetype childCount)
{
    struct Label
    {
        const char16_t *type;
        const char16_t *shortLabel;
        const char16_t *longLabel;
    };
    static constexpr Label labels[] = {{u"AudioFile", u"Audio", u"Audio File"}, {u"VideoFile", u"Video", u"Video File"},
        {u"TextFile", u"Text", u"Text File"}, {u"MIDIFile", u"MIDI", u"MIDI File"},
        {u"MusicXMLFile", u"MusicXML", u"MusicXML File"}, {u"FFT", u"FFT", u"FFT"},
        {u"FFTFile", u"FFT File", u"FFT File"}, {u"DataFile", u"Data", u"Data File"},
        {u"Envelope", u"Env", u"Envelope"}, {u"PitchContour", u"Cont", u"Pitch Contour"},
        {u"Alias", u"Alias", u"Alias"}, {u"AliasSequence", u"Alias", u"Alias Sequence"}, {u"Pot", u"Pot", u"Pot"},
        {u"Automation", u"Auto", u"Automation"}};
    if (type == u"TesselObject" && childCount == 0)
        return {QStringLiteral("Event"), QStringLiteral("Event")};
    for (const Label &entry : labels)
        if (type == QStringView(entry.type))
            return {QString::fromUtf16(entry.shortLabel), QString::fromUtf16(entry.longLabel)};
    return {QStringLiteral("Seq"), QStringLiteral("Sequence")};
}

/// The label the inspector gives an object of class `type` with `childCount` children.
inline QString inspectorTypeLabel(const QString &type, qsizetype childCount)
{
    return objectKindLabels(type, childCount).second;
}

/// The label of the pool's Type column.
inline QString poolTypeLabel(const QString &type, qsizetype childCount)
{
    return objectKindLabels(type, childCount).first;
}
