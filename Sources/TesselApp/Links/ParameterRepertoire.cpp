/*
 * Serves a fixed catalogue of parameters with their group, description, fallback and automatable
 * flag. A constant table is converted to Qt types once, on first use, and the key set, the grouped
 * view and the single lookup are all derived from that list. The shared lists are function-local
 * statics, so references to them stay valid while the program runs. A new parameter needs a row in
 * the table, and its group must be spelled as in groupOrder(), or grouped() leaves it out.
 */
#include "TesselApp/Links/ParameterRepertoire.h"

#include <QtCore/QCollator>

#include <algorithm>

namespace {

// A tagged value that can be built at compile time: `kind` tells which of the other two members
// counts. number(60) gives the number kind with 60 and a null text.
struct Fallback
{
    enum class Kind { number, text, documentDefault };
    Kind kind;
    double number;
    const char16_t *text;
};

constexpr Fallback number(double value)
{
    return {Fallback::Kind::number, value, nullptr};
}
// Only the pointer is kept, so the argument must be a string literal or other text that lives as
// long as the table.
constexpr Fallback text(const char16_t *value)
{
    return {Fallback::Kind::text, 0, value};
}
// Carries neither number nor text; fallbackOf turns it into the RepertoireDocumentDefault marker.
constexpr Fallback documentDefault()
{
    return {Fallback::Kind::documentDefault, 0, nullptr};
}

// One parameter as written in the source. Keys must be unique, because entry() returns the first
// match and keys() would merge duplicates. Adding a key here also stops it from being a text link
// target, as ParameterLink::isTextTargetKey refuses repertoire keys.
struct Row
{
    const char16_t *key;
    // Compared as exact text with the names in groupOrder(), so a difference in case is enough to
    // lose the row from grouped().
    const char16_t *group;
    Fallback fallback;
    // True for the rows of Common, Audio and Video, and false for those of the groups that send
    // messages or run commands.
    bool automatable;
    const char16_t *detail;
};

// clang-format off
constexpr Row table[] = {
    {u"volume", u"Common", number(0), true,
        u"Level in dB, added to its ancestors'; also the MIDI player's velocity."},
    {u"pitch", u"Common", number(60), true,
        u"MIDI note number, 60 is middle C; fine tuning goes in cent. Sets frequency too."},
    {u"frequency", u"Common", number(440), true,
        u"Frequency in Hz. Sets pitch too."},
    {u"cent", u"Common", number(0), true,
        u"Detuning in cents — the Cent container's own parameter."},
    {u"audioStart", u"Audio", number(0), true,
        u"Where in the audio file this event starts, in seconds."},
    {u"pan", u"Audio", number(1), true,
        u"Where the sound sits among the document's output channels (Players ▸ Output Setup): 1 is the first channel, 1.5 halfway to the second."},
    {u"spread", u"Audio", number(1), true,
        u"How far apart a panned file's channels sit, in channels: 1 as recorded, 0 all on one point. Absent: 1, or fitted to the output setup when the file has more channels than it."},
    {u"videoStart", u"Video", number(0), true,
        u"Where in the video file this event starts, in seconds."},
    {u"sourceX", u"Video", number(0), true,
        u"Left edge of the crop taken from the source frame, 0–100%."},
    {u"sourceY", u"Video", number(0), true,
        u"Bottom edge of the crop, 0–100% up from the bottom of the source."},
    {u"sizeX", u"Video", number(100), true,
        u"Width of the part of the source shown, 0–100%, and of the area it fills in the output."},
    {u"sizeY", u"Video", number(100), true,
        u"Height of the part of the source shown, 0–100%, and of the area it fills in the output."},
    {u"targetX", u"Video", number(0), true,
        u"Left edge of the drawn clip, 0–100% across the output."},
    {u"targetY", u"Video", number(0), true,
        u"Bottom edge of the drawn clip, 0–100% UP from the bottom of the output."},
    {u"zoom", u"Video", number(100), true,
        u"Enlarges or shrinks the clip; 100 fits it to the area sizeX and sizeY set."},
    {u"opacity", u"Video", number(100), true,
        u"How opaque the clip is drawn — also the Opacity container's own parameter."},
    {u"midiMessage", u"MIDI", documentDefault(), false,
        u"Which message to send: noteOn, cc, pb or pc."},
    {u"midiChannel", u"MIDI", documentDefault(), false,
        u"MIDI channel, as shown in the UI (1–16)."},
    {u"ctlId", u"MIDI", number(1), false,
        u"Controller number, for a cc message."},
    {u"midiValueSource", u"MIDI", text(u"volume"), false,
        u"Which of this event's own parameters supplies the cc/pb/pc value."},
    {u"oscIPAddress", u"OSC", documentDefault(), false,
        u"Host to send to."},
    {u"oscPort", u"OSC", documentDefault(), false,
        u"UDP port to send to."},
    {u"oscAddress", u"OSC", documentDefault(), false,
        u"OSC address pattern, e.g. /tessel/note."},
    {u"oscValueSource", u"OSC", documentDefault(), false,
        u"Which of this event's own parameters supplies the value sent."},
    {u"oscType", u"OSC", text(u"auto"), false,
        u"Argument type: i (integer), f (float), d (double) or s (string). Without it, numbers go as floats and text as strings."},
    {u"csoundInstrument", u"Csound", number(1), false,
        u"Which instrument of the document's Csound patch plays this event: its number, or its name for a named instrument."},
    {u"shellCommand", u"Shell", text(u""), false,
        u"The command line to run. \"$VAL\" in it is replaced by shellValueSource's value."},
    {u"shellKind", u"Shell", documentDefault(), false,
        u"Which shell runs the command."},
    {u"shellValueSource", u"Shell", text(u"volume"), false,
        u"Which of this event's own parameters is substituted into the command."},
    {u"dmxTransport", u"DMX", documentDefault(), false,
        u"How to reach the fixture: serial or artnet."},
    {u"dmxChannel", u"DMX", documentDefault(), false,
        u"DMX channel to set, 1–512."},
    {u"dmxUniverse", u"DMX", documentDefault(), false,
        u"Art-Net universe."},
    {u"dmxValueSource", u"DMX", documentDefault(), false,
        u"Which of this event's own parameters supplies the channel value."},
    {u"dmxIPAddress", u"DMX", documentDefault(), false,
        u"Art-Net host to send to."},
    {u"dmxPort", u"DMX", documentDefault(), false,
        u"Art-Net UDP port."},
    {u"dmxSerialDevice", u"DMX", documentDefault(), false,
        u"Serial device path of the DMX interface."},
};
// clang-format on

QString fromLiteral(const char16_t *text)
{
    // Reads up to the terminating zero and makes a copy. The char16_t literals carry characters
    // such as dashes and arrows unchanged.
    return QString::fromUtf16(text);
}

RepertoireFallback fallbackOf(const Fallback &fallback)
{
    // The switch has no default label, so a compiler that warns about unhandled enum values points
    // here when a kind is added.
    switch (fallback.kind) {
    case Fallback::Kind::number:
        return fallback.number;
    case Fallback::Kind::text:
        return fromLiteral(fallback.text);
    case Fallback::Kind::documentDefault:
        break;
    }
    return RepertoireDocumentDefault{};
}

} // namespace

const QList<RepertoireEntry> &ParameterRepertoire::all()
{
    // The lambda runs on the first call only, and C++ guarantees that this holds when several
    // threads call at once. Entries keep the order of the table.
    static const QList<RepertoireEntry> entries = [] {
        QList<RepertoireEntry> made;
        made.reserve(qsizetype(std::size(table)));
        for (const Row &row : table)
            made.append({fromLiteral(row.key), fromLiteral(row.group), fromLiteral(row.detail),
                fallbackOf(row.fallback), row.automatable});
        return made;
    }();
    return entries;
}

const QStringList &ParameterRepertoire::groupOrder()
{
    // Sets the order in which grouped() returns the groups, whatever the order of the rows. Each
    // group used in the table has to be named here.
    static const QStringList groups{QStringLiteral("Common"), QStringLiteral("Audio"), QStringLiteral("Video"),
        QStringLiteral("MIDI"), QStringLiteral("OSC"), QStringLiteral("Csound"), QStringLiteral("Shell"),
        QStringLiteral("DMX")};
    return groups;
}

const QSet<QString> &ParameterRepertoire::keys()
{
    // Built from the full list, so the DMX keys are included although they are not offered. Link
    // checks that use this set therefore treat "dmxPort" like any other repertoire key.
    static const QSet<QString> keys = [] {
        QSet<QString> made;
        made.reserve(all().size());
        for (const RepertoireEntry &entry : all())
            made.insert(entry.key);
        return made;
    }();
    return keys;
}

QStringList ParameterRepertoire::offeredGroupOrder()
{
    // This is a copy; removing a group from it leaves the shared order of groupOrder() as it was.
    QStringList groups = groupOrder();
    // The DMX keys are read by the players but never suggested.
    groups.removeAll(QStringLiteral("DMX"));
    return groups;
}

QList<std::pair<QString, QList<RepertoireEntry>>> ParameterRepertoire::grouped() const
{
    // Keys are compared by the rules of the default locale, ignoring case and taking digits as
    // plain characters. The Common group, for example, comes out as cent, frequency, pitch,
    // volume, though the table starts with volume.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    QList<std::pair<QString, QList<RepertoireEntry>>> groups;
    for (const QString &group : offeredGroupOrder()) {
        QList<RepertoireEntry> entries;
        for (const RepertoireEntry &entry : all())
            if (entry.group == group)
                entries.append(entry);
        // A group without rows is skipped, so callers never get an empty one.
        if (entries.isEmpty())
            continue;
        // The stable sort keeps table order for keys the collator finds equal, such as two that
        // differ only in case.
        std::stable_sort(
            entries.begin(), entries.end(), [&collator](const RepertoireEntry &a, const RepertoireEntry &b) {
                return collator.compare(a.key, b.key) < 0;
            });
        groups.append({group, std::move(entries)});
    }
    return groups;
}

// Searches the full list for an exact, case-sensitive match and returns a copy. DMX keys are found
// although grouped() omits them, and a key without a row, such as "pitchF", gives no entry.
std::optional<RepertoireEntry> ParameterRepertoire::entry(const QString &key) const
{
    for (const RepertoireEntry &entry : all())
        if (entry.key == key)
            return entry;
    return std::nullopt;
}
