/*
 * Writes the texts of playback log lines and decides whether the logs hold a problem.
 * playbackLogLine joins an event's name, its place among the strips and its time with a detail
 * text. The other functions work on finished lines by their wording alone, so a change to a prefix
 * or marker has to be made on both sides.
 */
#include "TesselApp/Playback/DocumentPlayback.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/TesselObject.h>

QString DocumentPlayback::playbackEventName(const PlayableEvent &event)
{
    if (const TesselObjectPtr object = m_document.objectIndex().value(event.objectID())) {
        const TCValue name = object->valueForKey(u"name");
        if (name.isText() && !name.textView().isEmpty())
            return name.text();
    }
    // For an object that is gone or has no usable name, the first 8 characters of its id stand in.
    return event.objectID().left(8);
}

// Names the place as strip and layer, counted from 1: "layer2.3" is the third layer of the second
// strip. Without a matching layer only "layer2" is given, and "layer?" if the strip no longer
// exists.
QString DocumentPlayback::playbackLayerLabel(const PlayableEvent &event)
{
    const QList<Strip> &strips = m_document.strips().strips();
    qsizetype position = -1;
    for (qsizetype i = 0; i < strips.size(); ++i)
        if (strips[i].id == event.stripID()) {
            position = i;
            break;
        }
    if (position < 0)
        return QStringLiteral("layer?");
    const Strip &strip = strips[position];
    const QString prefix = QStringLiteral("layer") + QString::number(position + 1);

    // The uuids of the event's object and its ancestors. A layer shows a container, so it is found
    // through the ancestors of the leaf that plays.
    QSet<QString> lineage;
    if (TesselObjectPtr object = m_document.objectIndex().value(event.objectID())) {
        for (; object; object = object->superObject())
            lineage.insert(object->uuid());
    }
    const QList<StripLayer> layers = playbackLayers(strip);
    const StripLayer *taken = nullptr;
    for (const StripLayer &layer : layers)
        if (lineage.contains(*layer.objectID)) {
            taken = &layer;
            break;
        }
    // With a single playback layer there is no doubt, even if the object has since been deleted or
    // moved.
    if (!taken && layers.size() == 1)
        taken = &layers.front();
    if (!taken)
        return prefix;
    // Counted among all layers of the strip, not just those that play: behind a TimeGrid layer,
    // the first playback layer is number 2.
    for (qsizetype i = 0; i < strip.layers.size(); ++i)
        if (strip.layers[i].id == taken->id)
            return prefix + QLatin1Char('.') + QString::number(i + 1);
    return prefix;
}

QString DocumentPlayback::playbackLogLine(const QString &label, const PlayableEvent &event, const QString &detail)
{
    return label + QLatin1Char(' ') + playbackEventName(event) + QStringLiteral(" in ") + playbackLayerLabel(event)
        + QStringLiteral(" at ") + QString::asprintf("%.2f", event.time()) + QStringLiteral("s - ") + detail;
}

DocumentPlayback::LogCounts DocumentPlayback::playbackLogCounts(const QStringList &lines)
{
    LogCounts counts;
    for (const QString &line : lines) {
        // Any line without this exact prefix, capitals and space included, counts as skipped.
        if (line.startsWith(u"WARNING "))
            ++counts.warnings;
        else
            ++counts.skipped;
    }
    return counts;
}

// True for a line with "] ! " or one that ends in a non-zero exit code. "] exit 1" and "] exit -9"
// are problems, "] exit 0" is not.
bool DocumentPlayback::shellLineIsAProblem(const QString &line)
{
    if (line.contains(u"] ! "))
        return true;
    const qsizetype at = line.indexOf(u"] exit ");
    if (at < 0)
        return false;
    // 7 is the length of "] exit ".
    QStringView rest = QStringView(line).mid(at + 7);
    while (!rest.isEmpty() && (rest.front() == u' ' || rest.front() == u'\t'))
        rest = rest.mid(1);
    while (!rest.isEmpty() && (rest.back() == u' ' || rest.back() == u'\t'))
        rest.chop(1);
    QStringView digits = rest;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return false;
    // Digits are checked one by one without conversion, so a very long code cannot overflow. "+00"
    // counts as zero, and "1 (core)" is no code at all.
    bool nonZero = false;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        nonZero = nonZero || c != u'0';
    }
    return nonZero;
}

bool DocumentPlayback::logsContainProblems(const QStringList &playbackLog, const QStringList &shellOutputLog)
{
    // One playback line of any kind is enough, warnings included; shell lines are examined one by
    // one.
    if (!playbackLog.isEmpty())
        return true;
    return std::any_of(shellOutputLog.begin(), shellOutputLog.end(), &DocumentPlayback::shellLineIsAProblem);
}

bool DocumentPlayback::logsContainProblems() const
{
    return logsContainProblems(m_logs->playbackLog(), m_logs->shellOutputLog());
}
