#pragma once

#include <QtCore/QString>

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

/// The kind's name as it reads in edge ids.
inline QString poolGraphNodeKindName(PoolGraphNode::Kind kind)
{
    static constexpr const char16_t *names[] = {u"sequence", u"automation", u"audioFile", u"videoFile", u"envelope",
        u"alias", u"fft", u"pitchContour", u"textFile", u"midiFile", u"musicXMLFile", u"fftFile", u"pot"};
    return QString::fromUtf16(names[static_cast<int>(kind)]);
}

/// The label the inspector and the pool give an object of class `type` with `childCount` children.
inline QString inspectorTypeLabel(const QString &type, qsizetype childCount)
{
    struct Label
    {
        const char16_t *type;
        const char16_t *label;
    };
    static constexpr Label labels[] = {{u"AudioFile", u"Audio File"}, {u"VideoFile", u"Video File"},
        {u"TextFile", u"Text File"}, {u"MIDIFile", u"MIDI File"}, {u"MusicXMLFile", u"MusicXML File"}, {u"FFT", u"FFT"},
        {u"FFTFile", u"FFT File"}, {u"DataFile", u"Data File"}, {u"Envelope", u"Envelope"},
        {u"PitchContour", u"Pitch Contour"}, {u"Alias", u"Alias"}, {u"AliasSequence", u"Alias Sequence"},
        {u"Pot", u"Pot"}, {u"Automation", u"Automation"}};
    if (type == u"TesselObject")
        return childCount == 0 ? QStringLiteral("Event") : QStringLiteral("Sequence");
    for (const Label &entry : labels)
        if (type == QStringView(entry.type))
            return QString::fromUtf16(entry.label);
    return QStringLiteral("Sequence");
}
