/*
 * Turns uncompressed score-partwise MusicXML into notes timed in seconds. Bytes from a file or
 * from memory go through decode, which builds an element tree, scans the parts into notes and
 * tempo marks counted in quarters, and then converts to seconds. The conversion has to wait until
 * the last part is scanned, because the parts share one tempo list. Ties are joined per voice
 * between the two stages. A step that fails fills the caller's error and ends the read with no
 * partial result.
 */
#include "TesselMusicXMLDecode.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QHash>
#include <QtCore/QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

QString TesselMusicXMLIOErrorDomain()
{
    return QStringLiteral("TesselMusicXMLIOErrorDomain");
}

namespace {

// Code 1 is unreadable input, 2 an unsupported form of score, 3 no parts, 4 no notes and 5 a value
// that cannot be used. A null `out` drops the message; the caller still signals failure by its
// return value.
void fail(TesselError *out, long long code, const QString &message)
{
    if (out)
        *out = TesselError(TesselMusicXMLIOErrorDomain(), code, message);
}

void failUnreadable(TesselError *out, QString reason)
{
    if (reason.isEmpty())
        reason = QStringLiteral("unknown error");
    fail(out, 1, QStringLiteral("not a readable XML file \u2014 %1").arg(reason));
}

// One element. Links are indices into Tree::nodes rather than pointers, because the vector moves
// its elements as it grows.
struct Node
{
    QString name;
    // The element's own character data, without that of its children.
    QString text;
    // Keyed by the qualified name, prefix included, while `name` above is the local name without
    // prefix.
    std::vector<std::pair<QString, QString>> attributes;
    std::vector<int> children;
};

/// The element tree as a flat arena; element 0 is the root.
class Tree
{
public:
    std::vector<Node> nodes;

    // `node` must be a real index: unlike child and text, this does not accept -1. An absent
    // attribute and an empty one both read as empty.
    QString attribute(int node, QLatin1StringView name) const
    {
        for (const auto &[key, value] : nodes[std::size_t(node)].attributes)
            if (key == name)
                return value;
        return {};
    }
    /// The first direct child of that name, or -1.
    int child(int node, QLatin1StringView name) const
    {
        // Passing -1 through lets lookups be chained without a test between them, as scanPart does
        // with direction-type and metronome.
        if (node < 0)
            return -1;
        for (const int c : nodes[std::size_t(node)].children)
            if (nodes[std::size_t(c)].name == name)
                return c;
        return -1;
    }
    /// The string value: all descendant text in document order; empty for a missing element.
    QString text(int node) const
    {
        if (node < 0)
            return {};
        const Node &n = nodes[std::size_t(node)];
        if (n.children.empty())
            return n.text;
        // Text is kept per element, so mixed content reads as the element's own text followed by
        // its descendants'; MusicXML's values are leaves, where both agree.
        QString result = n.text;
        // Children are stacked in reverse, so the first one is on top and text comes out in
        // document order. An explicit stack keeps deep nesting off the call stack.
        std::vector<int> stack(n.children.rbegin(), n.children.rend());
        while (!stack.empty()) {
            // `m` refers into the arena, not into the stack, so it survives the pop and the insert
            // below.
            const Node &m = nodes[std::size_t(stack.back())];
            stack.pop_back();
            result += m.text;
            stack.insert(stack.end(), m.children.rbegin(), m.children.rend());
        }
        return result;
    }
    // A missing child gives -1, which text turns into an empty string, so callers cannot tell a
    // missing element from an empty one.
    QString childText(int node, QLatin1StringView name) const { return text(child(node, name)); }
};

// Fills `tree` in document order, so a parent always has a lower index than its children. On
// failure the tree may be partly filled and must not be used.
bool parse(QByteArrayView bytes, Tree *tree, TesselError *error)
{
    // The reader works on the caller's memory without a copy. The nodes keep strings of their own,
    // so the tree does not depend on `bytes` afterwards.
    QXmlStreamReader reader(QByteArray::fromRawData(bytes.data(), bytes.size()));
    // Indices of the elements whose end tag has not been read yet, innermost last.
    std::vector<int> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const int index = int(tree->nodes.size());
            Node node;
            node.name = reader.name().toString();
            const QXmlStreamAttributes attributes = reader.attributes();
            node.attributes.reserve(std::size_t(attributes.size()));
            for (const QXmlStreamAttribute &a : attributes)
                node.attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
            tree->nodes.push_back(std::move(node));
            if (!open.empty())
                tree->nodes[std::size_t(open.back())].children.push_back(index);
            open.push_back(index);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty()) {
                // Text is appended because one element's characters can arrive in several tokens.
                // White space is kept until the first child appears, since the element may still
                // prove to be a leaf.
                Node &node = tree->nodes[std::size_t(open.back())];
                // Indentation between elements is no value of anything.
                if (!reader.isWhitespace() || node.children.empty())
                    node.text += reader.text();
            }
            break;
        default:
            // Entity references left unresolved (no external DTD is ever fetched) are dropped.
            break;
        }
    }
    // atEnd is also true after an error, so the loop ending does not by itself mean that the
    // document was complete.
    if (reader.hasError()) {
        failUnreadable(error,
            QStringLiteral("%1 (line %2, column %3)")
                .arg(reader.errorString())
                .arg(reader.lineNumber())
                .arg(reader.columnNumber()));
        return false;
    }
    // decode reads nodes[0] without a check, so a tree with no element has to be refused here.
    if (tree->nodes.empty()) {
        failUnreadable(error, QString());
        return false;
    }
    return true;
}

// A note still timed in quarters from the start of the part, before ties are joined. The pitch is
// a MIDI-style number that may have a fraction; 69 stays for a note without a <pitch> element.
struct RawNote
{
    /// Where the note was read, for a refusal of the times it gives.
    QString measure;
    QString durationText;
    double startQuarter = 0;
    double durationQuarters = 0;
    double pitch = 69;
    qint64 voice = 1;
    bool tieStart = false;
    bool tieStop = false;
    std::optional<QString> dynamicMarking;
};

struct PartScan
{
    QString partID;
    std::optional<QString> partName;
    std::vector<RawNote> notes;
};

double number(const QString &text)
{
    return TCLenientDouble(text);
}

/// Refuses a value that the note arithmetic cannot use, naming where it stands and what it is.
void failValue(TesselError *error, const QString &partID, const QString &measure, QLatin1StringView element,
    const QString &text, const QString &fault)
{
    // The five values are filled in by one arg call, so a "%1" inside text from the file is not
    // taken for a placeholder.
    fail(error, 5,
        QStringLiteral("part \u201c%1\u201d, measure %2: <%3> \u201c%4\u201d %5")
            .arg(partID, measure, element, text.trimmed(), fault));
}

/// The number in the element's first child of that name (0 when empty), refused when not finite.
std::optional<double> finiteNumber(const Tree &tree, int element, QLatin1StringView name, const PartScan &scan,
    const QString &measure, TesselError *error)
{
    // An empty result here means that the error is already filled in, so callers just return
    // false.
    const QString text = tree.childText(element, name);
    const double value = number(text);
    if (!std::isfinite(value)) {
        failValue(error, scan.partID, measure, name, text, QStringLiteral("is not a finite number"));
        return std::nullopt;
    }
    return value;
}

/// Beats may be a sum such as "3+2".
double beatsValue(const QString &text)
{
    if (!text.contains(QLatin1Char('+')))
        return number(text);
    // "3+2" gives 5; over a beat-type of 8 that makes a measure of 5 * 4 / 8 = 2.5 quarters.
    double sum = 0;
    for (const QStringView piece : QStringView(text).split(QLatin1Char('+')))
        sum += TCLenientDouble(piece);
    return sum;
}

// Walks the measures of one part with two clocks: measureStart and measureLength count quarters,
// while position, chordStart and furthest count divisions from the start of the measure. Dividing
// by `divisions` leads from the second to the first. Notes go to `scan`, tempo marks to the list
// that the parts share. On false the error is set.
bool scanPart(const Tree &tree, int part, PartScan *scan, QList<TXTempoMark> *tempos, TesselError *error)
{
    // Divisions, transposition and measure length carry over from measure to measure until the
    // part gives new ones.
    double divisions = 1;
    // Semitones from written to sounding pitch, by staff (0: every staff the part has).
    std::map<qint64, double> transposition;
    double measureStart = 0;
    // Four quarters, as in 4/4, until a time signature is read.
    double measureLength = 4;
    // `pending` is a dynamic marking read but not yet taken by a note; `current` is the one that
    // belongs to the latest note without <chord>, kept for the chord members that follow it.
    std::optional<QString> pending, current;
    int measureCount = 0;
    for (const int measure : tree.nodes[std::size_t(part)].children) {
        if (tree.nodes[std::size_t(measure)].name != QLatin1String("measure"))
            continue;
        ++measureCount;
        // The label serves error messages alone; timing never depends on how measures are
        // numbered.
        QString measureLabel = tree.attribute(measure, QLatin1String("number")).trimmed();
        if (measureLabel.isEmpty())
            measureLabel = QString::number(measureCount);
        double position = 0;
        double chordStart = 0;
        // The latest position reached in this measure. A backup does not lower it, so a short
        // second voice cannot shorten a pickup.
        double furthest = 0;
        for (const int element : tree.nodes[std::size_t(measure)].children) {
            const QString &name = tree.nodes[std::size_t(element)].name;
            if (name == QLatin1String("attributes")) {
                const QString divisionsText = tree.childText(element, QLatin1String("divisions"));
                if (!divisionsText.isEmpty()) {
                    const double value = number(divisionsText);
                    // Times are divided by this value, so zero would make them infinite. The
                    // negated comparison refuses NaN too.
                    if (!(value > 0) || !std::isfinite(value)) {
                        fail(error, 5,
                            QStringLiteral("part \u201c%1\u201d gives the divisions value \u201c%2\u201d, which "
                                           "must be a positive number (measure %3)")
                                .arg(scan->partID, divisionsText.trimmed(), measureLabel));
                        return false;
                    }
                    divisions = value;
                }
                // One <attributes> may hold several <transpose> elements, one for each staff, so
                // the children are walked instead of taking the first.
                for (const int c : tree.nodes[std::size_t(element)].children) {
                    if (tree.nodes[std::size_t(c)].name != QLatin1String("transpose"))
                        continue;
                    // Diatonic steps only name the written key; chromatic steps and octaves give the sound.
                    const std::optional<double> chromatic
                        = finiteNumber(tree, c, QLatin1String("chromatic"), *scan, measureLabel, error);
                    if (!chromatic)
                        return false;
                    const std::optional<double> octaves
                        = finiteNumber(tree, c, QLatin1String("octave-change"), *scan, measureLabel, error);
                    if (!octaves)
                        return false;
                    // A chromatic of -2 with an octave-change of -1 gives -2 + 12 * -1 = -14
                    // semitones.
                    const double semitones = *chromatic + 12 * *octaves;
                    if (std::fabs(semitones) > 127) {
                        failValue(error, scan->partID, measureLabel, QLatin1String("chromatic"),
                            tree.childText(c, QLatin1String("chromatic")),
                            QStringLiteral("with its octave change is not a transposition from -127 to 127 "
                                           "semitones"));
                        return false;
                    }
                    const QString staffText = tree.attribute(c, QLatin1String("number")).trimmed();
                    const qint64 staff = staffText.isEmpty() ? 0 : TCLenientInteger(staffText);
                    // A transposition without a staff number replaces those set for single staves.
                    // A numbered one overrides its own staff and leaves entry 0 as the fallback
                    // for the others.
                    if (staff == 0)
                        transposition.clear();
                    transposition[staff] = semitones;
                }
                const int time = tree.child(element, QLatin1String("time"));
                if (time >= 0) {
                    const QString beatsText = tree.childText(time, QLatin1String("beats"));
                    const double beats = beatsText.isEmpty() ? 4 : beatsValue(beatsText);
                    const QString beatTypeText = tree.childText(time, QLatin1String("beat-type"));
                    double length = measureLength;
                    // Without a beat-type the beats count as quarters. A beat-type that is not
                    // above zero keeps the previous length, so there is no division by zero. For
                    // 6/8 the result is 6 * 4 / 8 = 3 quarters.
                    if (beatTypeText.isEmpty()) {
                        length = beats;
                    } else {
                        const double beatType = number(beatTypeText);
                        if (beatType > 0)
                            length = beats * 4 / beatType;
                    }
                    if (!std::isfinite(length)) {
                        failValue(error, scan->partID, measureLabel, QLatin1String("beats"), beatsText,
                            QStringLiteral("gives a measure that is not of finite length"));
                        return false;
                    }
                    // The length is added to measureStart at the end of the measure, so a new time
                    // signature already governs the measure it stands in.
                    measureLength = length;
                }
            } else if (name == QLatin1String("direction")) {
                const int directionType = tree.child(element, QLatin1String("direction-type"));
                const int sound = tree.child(element, QLatin1String("sound"));
                // The tempo attribute of <sound> comes first; the printed metronome figure is read
                // when that is missing or empty.
                QString tempoText = sound >= 0 ? tree.attribute(sound, QLatin1String("tempo")) : QString();
                if (tempoText.isEmpty())
                    tempoText = tree.childText(
                        tree.child(directionType, QLatin1String("metronome")), QLatin1String("per-minute"));
                if (!tempoText.isEmpty()) {
                    const double bpm = number(tempoText);
                    if (!std::isfinite(bpm)) {
                        failValue(error, scan->partID, measureLabel, QLatin1String("sound tempo"), tempoText,
                            QStringLiteral("is not a finite number"));
                        return false;
                    }
                    // TXSecondsForQuarter divides by the tempo, so a mark of zero or less is left
                    // out and the earlier tempo goes on.
                    if (bpm > 0) {
                        const std::optional<double> offset
                            = finiteNumber(tree, element, QLatin1String("offset"), *scan, measureLabel, error);
                        if (!offset)
                            return false;
                        // The offset is in divisions, like the position. With 2 divisions, a
                        // measure starting at quarter 8, position 2 and offset 2, the mark lands
                        // at 8 + 4 / 2 = 10.
                        const double at = measureStart + (position + *offset) / divisions;
                        if (!std::isfinite(at)) {
                            failValue(error, scan->partID, measureLabel, QLatin1String("offset"),
                                tree.childText(element, QLatin1String("offset")),
                                QStringLiteral("places the tempo at no finite time"));
                            return false;
                        }
                        tempos->append(TXTempoMark{at, bpm});
                    }
                }
                // The marking is the name of the first element inside <dynamics>, such as "mf". A
                // later marking replaces one that no note has taken yet.
                const int dynamics = tree.child(directionType, QLatin1String("dynamics"));
                if (dynamics >= 0 && !tree.nodes[std::size_t(dynamics)].children.empty())
                    pending = tree.nodes[std::size_t(tree.nodes[std::size_t(dynamics)].children.front())].name;
            } else if (name == QLatin1String("backup") || name == QLatin1String("forward")) {
                const std::optional<double> step
                    = finiteNumber(tree, element, QLatin1String("duration"), *scan, measureLabel, error);
                if (!step)
                    return false;
                const double moved = name == QLatin1String("backup") ? position - *step : position + *step;
                // Both operands are finite, but their sum or difference can still overflow.
                if (!std::isfinite(moved)) {
                    failValue(error, scan->partID, measureLabel, QLatin1String("duration"),
                        tree.childText(element, QLatin1String("duration")),
                        QStringLiteral("moves the position beyond any finite time"));
                    return false;
                }
                position = moved;
                // A trailing <forward> counts towards what the measure holds, just as a rest does.
                furthest = std::max(furthest, position);
            } else if (name == QLatin1String("note")) {
                const bool chord = tree.child(element, QLatin1String("chord")) >= 0;
                const bool grace = tree.child(element, QLatin1String("grace")) >= 0;
                const bool rest = tree.child(element, QLatin1String("rest")) >= 0;
                const std::optional<double> read
                    = finiteNumber(tree, element, QLatin1String("duration"), *scan, measureLabel, error);
                if (!read)
                    return false;
                const double duration = *read;
                // A note without <chord> takes the pending marking, rests and grace notes
                // included. Chord members leave `current` alone and so share the marking of the
                // chord's first note.
                if (!chord) {
                    current = pending;
                    pending.reset();
                }
                // Rests and grace notes give no output note, but a rest still moves the position
                // further down.
                if (!rest && !grace) {
                    RawNote note;
                    note.measure = measureLabel;
                    note.durationText = tree.childText(element, QLatin1String("duration")).trimmed();
                    // The position already stands after the chord's first note, so the other
                    // members start at the remembered chordStart.
                    note.startQuarter = measureStart + (chord ? chordStart : position) / divisions;
                    note.durationQuarters = duration / divisions;
                    const int pitch = tree.child(element, QLatin1String("pitch"));
                    if (pitch >= 0) {
                        const int step = tree.child(pitch, QLatin1String("step"));
                        const int semitone = TXSemitoneForStep(step >= 0 ? tree.text(step) : QStringLiteral("C"));
                        const std::optional<double> alter
                            = finiteNumber(tree, pitch, QLatin1String("alter"), *scan, measureLabel, error);
                        if (!alter)
                            return false;
                        // Beyond a few octaves an alteration names no pitch that anything can sound.
                        if (std::fabs(*alter) > 127) {
                            failValue(error, scan->partID, measureLabel, QLatin1String("alter"),
                                tree.childText(pitch, QLatin1String("alter")),
                                QStringLiteral("is not an alteration from -127 to 127 semitones"));
                            return false;
                        }
                        const QString octaveText = tree.childText(pitch, QLatin1String("octave"));
                        const qint64 octave = TCLenientInteger(octaveText);
                        // An empty octave is allowed and handled on the next line, so the range is
                        // checked only for text that is there.
                        if (!octaveText.isEmpty() && (octave < 0 || octave > 9)) {
                            failValue(error, scan->partID, measureLabel, QLatin1String("octave"), octaveText,
                                QStringLiteral("is not an octave from 0 to 9"));
                            return false;
                        }
                        // Octave 4 gives 12 * 4 + 12 = 60, the same as when the octave is missing.
                        // F sharp in octave 3 becomes 48 + 5 + 1 = 54 before transposition.
                        const double octavePart = octaveText.isEmpty() ? 60.0 : 12.0 * double(octave) + 12.0;
                        const QString staffText = tree.childText(element, QLatin1String("staff")).trimmed();
                        // A note that names no staff belongs to staff 1. The entry for its own
                        // staff wins over entry 0, which covers the whole part; with neither, the
                        // written pitch is the sounding one.
                        auto sounding = transposition.find(staffText.isEmpty() ? 1 : TCLenientInteger(staffText));
                        if (sounding == transposition.end())
                            sounding = transposition.find(0);
                        const double shift = sounding == transposition.end() ? 0.0 : sounding->second;
                        // The sum stays a double, so a quarter tone such as an alter of 0.5 is
                        // kept.
                        note.pitch = *alter + octavePart + semitone + shift;
                    }
                    const QString voiceText = tree.childText(element, QLatin1String("voice"));
                    note.voice = voiceText.isEmpty() ? 1 : TCLenientInteger(voiceText);
                    // A note in the middle of a tie chain carries both a stop and a start, so the
                    // <tie> elements are gathered into two separate flags.
                    for (const int c : tree.nodes[std::size_t(element)].children) {
                        if (tree.nodes[std::size_t(c)].name != QLatin1String("tie"))
                            continue;
                        const QString type = tree.attribute(c, QLatin1String("type"));
                        note.tieStart = note.tieStart || type == QLatin1String("start");
                        note.tieStop = note.tieStop || type == QLatin1String("stop");
                    }
                    note.dynamicMarking = current;
                    scan->notes.push_back(std::move(note));
                }
                // Chord members sound together with the first note and grace notes take no
                // measured time, so neither moves the position.
                if (!chord && !grace) {
                    // This has to be stored before the position moves on, or the chord members
                    // would start at the end of the first note.
                    chordStart = position;
                    position += duration;
                    if (!std::isfinite(position)) {
                        failValue(error, scan->partID, measureLabel, QLatin1String("duration"),
                            tree.childText(element, QLatin1String("duration")),
                            QStringLiteral("moves the position beyond any finite time"));
                        return false;
                    }
                    furthest = std::max(furthest, position);
                }
            }
        }
        // A pickup (the first measure, or one marked as not counted) lasts as long as what it holds,
        // so the next measure starts where a player starts it.
        const bool pickup
            = measureCount == 1 || tree.attribute(measure, QLatin1String("implicit")).trimmed() == QLatin1String("yes");
        // With 2 divisions, a first measure holding a single quarter has furthest 2 and held 1, so
        // the second measure starts at quarter 1 instead of 4. An empty or overfull pickup, like
        // an ordinary measure, counts its full nominal length.
        const double held = furthest / divisions;
        measureStart += pickup && held > 0 && held < measureLength ? held : measureLength;
    }
    return true;
}

/// Whether the seconds can stand in a document: finite and within the limit of the reader.
bool isPlaceable(double seconds)
{
    // The magnitude is compared, so the limit holds on both sides of zero.
    return std::isfinite(seconds) && std::fabs(seconds) <= TXMaximumSeconds;
}

/// Joins tied notes of one voice; the chain stands at its first note.
std::vector<RawNote> joinTies(std::vector<RawNote> notes)
{
    // Notes must come in reading order and from one voice, since ties are matched by pitch alone.
    // A note that continues a chain only lengthens the note already in `kept`; the others are kept
    // as they are, including a tie stop that finds no open chain.
    std::vector<RawNote> kept;
    kept.reserve(notes.size());
    // Maps a sounding pitch to the index in `kept` of the chain still waiting for its next note.
    std::map<double, std::size_t> open;
    for (RawNote &note : notes) {
        auto found = open.find(note.pitch);
        if (found != open.end() && note.tieStop) {
            RawNote &chain = kept[found->second];
            // Measured from the start of the chain to the end of this note: a note at quarter 2
            // tied to one at quarter 4 that lasts 1 gives (4 + 1) - 2 = 3 quarters.
            chain.durationQuarters = (note.startQuarter + note.durationQuarters) - chain.startQuarter;
            // A note that also starts a tie leaves the chain open for the next one.
            if (!note.tieStart)
                open.erase(found);
            continue;
        }
        // kept.size() is the index that the note receives in the push_back below, so it must be
        // read before that call.
        if (note.tieStart)
            open[note.pitch] = kept.size();
        kept.push_back(std::move(note));
    }
    return kept;
}

std::optional<TesselMusicXMLDecodedSequence> decode(QByteArrayView bytes, TesselError *error)
{
    // A compressed score is a zip archive: read as XML it fails as "incorrectly encoded content",
    // which tells the user nothing they can act on.
    if (bytes.startsWith(QByteArrayView("PK\x03\x04", 4))) {
        fail(error, 2,
            QStringLiteral("this is compressed MusicXML (an .mxl archive), which Tessel does not read \u2014 export "
                           "the score as uncompressed MusicXML (.musicxml) from the program that made it, or unzip "
                           "the .mxl and add the score file inside it"));
        return std::nullopt;
    }
    Tree tree;
    if (!parse(bytes, &tree, error))
        return std::nullopt;
    if (tree.nodes[0].name != QLatin1String("score-partwise")) {
        fail(error, 2,
            QStringLiteral("only score-partwise MusicXML is supported (not score-timewise, and not a compressed "
                           ".mxl archive)"));
        return std::nullopt;
    }
    QHash<QString, QString> partNames;
    const int partList = tree.child(0, QLatin1String("part-list"));
    if (partList >= 0) {
        for (const int scorePart : tree.nodes[std::size_t(partList)].children) {
            if (tree.nodes[std::size_t(scorePart)].name != QLatin1String("score-part"))
                continue;
            const QString id = tree.attribute(scorePart, QLatin1String("id"));
            const QString name = tree.childText(scorePart, QLatin1String("part-name"));
            // The first name given for an id wins. A part without a usable name keeps an empty
            // partName.
            if (!id.isEmpty() && !name.isEmpty() && !partNames.contains(id))
                partNames.insert(id, name);
        }
    }
    // Parts are scanned in full before a time is converted, because a tempo mark in a later part
    // also applies to the notes of the earlier ones.
    std::vector<PartScan> scans;
    QList<TXTempoMark> tempos;
    for (const int part : tree.nodes[0].children) {
        if (tree.nodes[std::size_t(part)].name != QLatin1String("part"))
            continue;
        PartScan scan;
        scan.partID = tree.attribute(part, QLatin1String("id"));
        if (partNames.contains(scan.partID))
            scan.partName = partNames.value(scan.partID);
        if (!scanPart(tree, part, &scan, &tempos, error))
            return std::nullopt;
        scans.push_back(std::move(scan));
    }
    if (scans.empty()) {
        fail(error, 3, QStringLiteral("this file has no <part> elements to import"));
        return std::nullopt;
    }
    // Stable, so marks at the same quarter stay in reading order and the one read last takes
    // effect from there on.
    std::stable_sort(tempos.begin(), tempos.end(),
        [](const TXTempoMark &a, const TXTempoMark &b) { return a.atQuarter < b.atQuarter; });
    // Music before the first mark plays at 120. From here on the list is not empty and its first
    // mark stands at quarter 0 or earlier, which is what TXSecondsForQuarter builds on.
    if (tempos.isEmpty() || tempos.front().atQuarter > 0)
        tempos.prepend(TXTempoMark{0, 120});

    TesselMusicXMLDecodedSequence sequence;
    sequence.partCount = qint64(scans.size());
    for (std::size_t partIndex = 0; partIndex < scans.size(); ++partIndex) {
        PartScan &scan = scans[partIndex];
        // Keeps the voices in the order they first appear, which the map, sorted by number, would
        // lose. The output therefore runs by part, then by voice, and is not sorted by time.
        std::vector<qint64> voices;
        std::map<qint64, std::vector<RawNote>> byVoice;
        for (RawNote &note : scan.notes) {
            auto &list = byVoice[note.voice];
            if (list.empty())
                voices.push_back(note.voice);
            list.push_back(std::move(note));
        }
        for (const qint64 voice : voices) {
            for (RawNote &raw : joinTies(std::move(byVoice[voice]))) {
                TesselMusicXMLDecodedNote note;
                note.partIndex = qint64(partIndex);
                note.partName = scan.partName;
                note.voice = raw.voice;
                note.pitch = raw.pitch;
                note.startSeconds = TXSecondsForQuarter(tempos, raw.startQuarter);
                // The end is converted on its own because the tempo may change within the note.
                // With 120 from quarter 0 and 60 from quarter 4, a note from 3 to 5 runs from 1.5
                // s to 3 s.
                const double endSeconds = TXSecondsForQuarter(tempos, raw.startQuarter + raw.durationQuarters);
                if (!isPlaceable(note.startSeconds) || !isPlaceable(endSeconds)) {
                    // Reports the start if that is out of range, otherwise the end.
                    const double beyond = isPlaceable(note.startSeconds) ? endSeconds : note.startSeconds;
                    failValue(error, scan.partID, raw.measure, QLatin1String("duration"), raw.durationText,
                        QStringLiteral("gives a note at %1 s, beyond the %2 s a document can hold")
                            .arg(QString::number(beyond, 'g', 6), QString::number(TXMaximumSeconds, 'g', 6)));
                    return std::nullopt;
                }
                // A negative duration in the file is not refused earlier; here it becomes a note
                // of zero length.
                note.durationSeconds = std::max(endSeconds - note.startSeconds, 0.0);
                note.dynamicMarking = std::move(raw.dynamicMarking);
                sequence.notes.append(std::move(note));
            }
        }
    }
    // Reached when the parts hold nothing but rests, grace notes or empty measures.
    if (sequence.notes.isEmpty()) {
        fail(error, 4, QStringLiteral("this file has no notes to import"));
        return std::nullopt;
    }
    return sequence;
}

} // namespace

int TXSemitoneForStep(const QString &step)
{
    static const QHash<QString, int> table{{QStringLiteral("C"), 0}, {QStringLiteral("D"), 2}, {QStringLiteral("E"), 4},
        {QStringLiteral("F"), 5}, {QStringLiteral("G"), 7}, {QStringLiteral("A"), 9}, {QStringLiteral("B"), 11}};
    // Gives semitones above C. The lookup is exact, capitals only, and a name not in the table
    // counts as C.
    return table.value(step, 0);
}

double TXSecondsForQuarter(const QList<TXTempoMark> &tempoMarks, double quarter)
{
    // Half a second per quarter, the same 120 that decode assumes before the first mark.
    if (tempoMarks.isEmpty())
        return quarter * 0.5;
    // Adds up the stretches between marks, so the list must be sorted by quarter and hold no tempo
    // of zero. The first mark's tempo applies from quarter 0, wherever that mark stands.
    double bpm = tempoMarks.front().bpm;
    double from = 0;
    double seconds = 0;
    for (qsizetype i = 1; i < tempoMarks.size(); ++i) {
        const TXTempoMark &mark = tempoMarks[i];
        if (!(mark.atQuarter < quarter))
            break;
        // Closes the stretch played at the old tempo before switching. With 120 at 0 and 60 at 4,
        // quarter 6 gives 4 * 60 / 120 + 2 * 60 / 60 = 4 s. Marks at the same quarter add nothing,
        // so the last of them sets the tempo.
        seconds += (mark.atQuarter - from) * 60.0 / bpm;
        bpm = mark.bpm;
        from = mark.atQuarter;
    }
    return seconds + (quarter - from) * 60.0 / bpm;
}

std::optional<TesselMusicXMLDecodedSequence> TesselMusicXMLDecode::readSequenceAtPath(
    const QString &path, TesselError *error)
{
    QByteArray bytes;
    TesselError readError;
    if (!TCReadRegularFile(path, TXMaximumFileBytes, &bytes, &readError)) {
        // The read error's code is an errno value. It is turned into a message under code 1, so
        // callers see a single error domain.
        switch (readError.code()) {
        case EFBIG:
            failUnreadable(error, QStringLiteral("larger than 256 MiB \u2014 too large to read"));
            break;
        case EINVAL:
        case EISDIR:
            failUnreadable(error, QStringLiteral("not a regular file"));
            break;
        default:
            failUnreadable(error, QString::fromLocal8Bit(std::strerror(int(readError.code()))));
        }
        return std::nullopt;
    }
    return decode(bytes, error);
}

std::optional<TesselMusicXMLDecodedSequence> TesselMusicXMLDecode::readSequenceFromBytes(
    QByteArrayView bytes, TesselError *error)
{
    return decode(bytes, error);
}
