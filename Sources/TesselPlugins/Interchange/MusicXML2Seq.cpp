/*
 * Decodes a MusicXML file and builds a tree of parts, voices and note leaves from it. perform
 * first sorts the notes by part and voice, then creates the objects level by level, with
 * addLeafForNote making each leaf. The groups only point to the decoded notes, so the decoded
 * sequence has to stay alive until the tree is built. Each object is updated after its children
 * are in place, from the voices up to the result.
 */
#include "TesselPlugins/Interchange/MusicXML2Seq.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QHash>

#include <map>

namespace {

// Volume for each dynamic marking, in steps of 3 dB from -30 to -3. The table is built at the
// first call and shared from then on.
const QHash<QString, double> &dynamicsDB()
{
    static const QHash<QString, double> table{{QStringLiteral("pppp"), -30}, {QStringLiteral("ppp"), -27},
        {QStringLiteral("pp"), -24}, {QStringLiteral("p"), -21}, {QStringLiteral("mp"), -18},
        {QStringLiteral("mf"), -15}, {QStringLiteral("f"), -12}, {QStringLiteral("ff"), -9},
        {QStringLiteral("fff"), -6}, {QStringLiteral("ffff"), -3}};
    return table;
}

struct PartGroup
{
    qint64 partIndex = 0;
    QString name;
    // The map keeps voices in ascending number, whatever order the notes name them in. The
    // pointers lead into the decoded sequence and own nothing.
    std::map<qint64, QList<const TesselMusicXMLDecodedNote *>> voices;
};

} // namespace

std::vector<TesselInputDescriptor> MusicXML2Seq::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("MusicXMLFile"))};
}

// Returns null and adds nothing when no object can be made; perform goes on with the next note.
TesselObjectPtr MusicXML2Seq::addLeafForNote(const TesselMusicXMLDecodedNote &note, const TesselObjectPtr &container)
{
    const auto ctx = context();
    const TesselObjectPtr leaf = ctx ? ctx->makeObjectOfType(QStringLiteral("TesselObject")) : nullptr;
    if (!leaf)
        return nullptr;
    leaf->setValueForKey(note.pitch, "pitch");
    leaf->setValueForKey(note.startSeconds, "start");
    leaf->setValueForKey(note.durationSeconds, "duration");
    // A note without a marking, or with one the table lacks, gets no volume key at all instead of
    // a guessed level.
    if (note.dynamicMarking) {
        const auto found = dynamicsDB().constFind(*note.dynamicMarking);
        if (found != dynamicsDB().constEnd())
            leaf->setValueForKey(*found, "volume");
    }
    container->addSubObject(leaf, false);
    return leaf;
}

void MusicXML2Seq::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    const QString path = source ? TesselValueText(source->valueForKey(u"filePath")) : QString();
    if (path.isEmpty()) {
        TesselReportError(*this, QStringLiteral("the source MusicXML file has no path"));
        return;
    }
    TesselError error;
    const std::optional<TesselMusicXMLDecodedSequence> decoded = TesselMusicXMLDecode::readSequenceAtPath(path, &error);
    if (!decoded) {
        const QString reason = error.message();
        TesselReportError(*this, reason.isEmpty() ? QStringLiteral("couldn't read the MusicXML file") : reason);
        return;
    }
    std::vector<PartGroup> parts;
    QHash<qint64, std::size_t> partOf;
    for (const TesselMusicXMLDecodedNote &note : decoded->notes) {
        auto found = partOf.constFind(note.partIndex);
        // The first note of a part creates its group and also decides its name. Parts keep the
        // order in which they first appear, and the table stores indexes, which stay valid as the
        // vector grows.
        if (found == partOf.constEnd()) {
            found = partOf.insert(note.partIndex, parts.size());
            parts.push_back({note.partIndex, note.partName.value_or(QString()), {}});
        }
        parts[*found].voices[note.voice].push_back(&note);
    }
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    const auto ctx = context();
    if (!result || !ctx)
        return;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const PartGroup &part = parts[p];
        const TesselObjectPtr partChild = ctx->makeObjectOfType(QStringLiteral("TesselObject"));
        if (!partChild)
            continue;
        // The number counts parts by appearance and not by partIndex: an unnamed part that appears
        // second is "Part 2".
        partChild->setValueForKey(part.name.isEmpty() ? QStringLiteral("Part %1").arg(p + 1) : part.name, "name");
        result->addSubObject(partChild, false);
        // A group is created together with its first note, so there is at least one voice. A
        // single voice puts its leaves straight under the part, without a level in between.
        if (part.voices.size() == 1) {
            for (const TesselMusicXMLDecodedNote *note : part.voices.begin()->second)
                addLeafForNote(*note, partChild);
        } else {
            for (const auto &[voice, notes] : part.voices) {
                const TesselObjectPtr voiceChild = ctx->makeObjectOfType(QStringLiteral("TesselObject"));
                if (!voiceChild)
                    continue;
                voiceChild->setValueForKey(QStringLiteral("Voice %1").arg(voice), "name");
                partChild->addSubObject(voiceChild, false);
                for (const TesselMusicXMLDecodedNote *note : notes)
                    addLeafForNote(*note, voiceChild);
                voiceChild->update();
            }
        }
        partChild->update();
    }
    result->update();
    result->setValueForKey(TesselNameOf(*source) + QStringLiteral("_Seq"), "name");
}
