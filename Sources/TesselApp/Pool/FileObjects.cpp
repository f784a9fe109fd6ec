#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"

#include <TesselCore/ObjectModel/TesselObjectKinds.h>

#include <array>
#include <utility>

namespace {

bool hasName(const TesselObject &object, const QString &name)
{
    const TCValue *own = object.dictionary().find(u"name");
    return own && own->isText() && own->textView() == name;
}

/// The first object in tree order, each before its sub-objects, that `matches`.
template <class Matches> TesselObjectPtr firstInTreeOrder(const TesselObjectList &objects, const Matches &matches)
{
    for (const TesselObjectPtr &object : objects) {
        if (matches(*object))
            return object;
        if (TesselObjectPtr found = firstInTreeOrder(object->subObjects(), matches))
            return found;
    }
    return nullptr;
}

} // namespace

std::optional<PoolGraphNode::Kind> DocumentPool::sourceFileKind(const TesselObject &object)
{
    using Kind = PoolGraphNode::Kind;
    // Kinds, not exact types, in this order; a kind deriving from two of them takes the first.
    static const std::array<std::pair<QStringView, Kind>, 4> classes{{
        {u"MIDIFile", Kind::midiFile},
        {u"TextFile", Kind::textFile},
        {u"MusicXMLFile", Kind::musicXMLFile},
        {u"FFTFile", Kind::fftFile},
    }};
    const QString type = object.getType();
    for (const auto &[base, kind] : classes)
        if (TesselObjectKinds::kindDerivesFrom(type, base))
            return kind;
    // Audio and video files are data files by kind, but only the plain kind is a source file.
    if (object.isOfType(u"DataFile"))
        return Kind::textFile;
    return std::nullopt;
}

TesselObjectPtr DocumentPool::sourceFile(const TesselObjectList &among)
{
    for (const TesselObjectPtr &object : among)
        if (object && sourceFileKind(*object))
            return object;
    return nullptr;
}

void DocumentPool::recordSourceFile(const TesselObjectPtr &source, TesselObject &result)
{
    if (!source)
        return;
    const TCValue name = source->valueForKey(u"name");
    if (!name.isText() || name.textView().isEmpty())
        return;
    if (const TCValue recorded = result.valueForKey(u"sourceFile"); recorded.isText() && !recorded.textView().isEmpty())
        return;
    result.setValueForKey(name, TCKey("sourceFile"));
}

TesselObjectPtr DocumentPool::sourceFile(const QString &named) const
{
    return firstInTreeOrder(model().objects(),
        [&named](const TesselObject &object) { return sourceFileKind(object) && hasName(object, named); });
}

TesselObjectPtr DocumentPool::audioFile(const QString &named) const
{
    return mediaFile(QStringLiteral("AudioFile"), named);
}

TesselObjectPtr DocumentPool::videoFile(const QString &named) const
{
    return mediaFile(QStringLiteral("VideoFile"), named);
}

TesselObjectPtr DocumentPool::mediaFile(const QString &type, const QString &named) const
{
    if (const std::shared_ptr<PlaybackPreparation> preparation = m_document.playback().preparation) {
        // The preparation has its own view of the media; its answer stands, also when it is none.
        const PlaybackPreparation::MediaTable &table = preparation->mediaTable();
        const auto byName = table.constFind(type);
        if (byName == table.cend())
            return nullptr;
        const TesselObjectPtr found = byName->value(named);
        if (found)
            preparation->noteMedia(found);
        return found;
    }
    return firstInTreeOrder(
        model().objects(), [&](const TesselObject &object) { return object.isOfType(type) && hasName(object, named); });
}
