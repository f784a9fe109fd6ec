/*
 * Checks a document's object tree, then its strips, then its choice of active strip, and returns
 * one line of text per problem. No pass stops at its first finding, so one call reports them all,
 * and an empty list means nothing was found.
 */
#include "TesselApp/Scripting/ScriptingValidation.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QSet>

#include <cmath>
#include <vector>

namespace {

// An object named "B" under "/A" gives "/A/B"; one whose name is not text gives "/A/?". Siblings
// with equal names share a path.
QString pathOf(const QString &parentPath, const TesselObject &object)
{
    const TCValue name = object.valueForKey(u"name");
    return parentPath + u'/' + (name.isText() ? name.text() : QStringLiteral("?"));
}

} // namespace

QString ScriptingValidation::nonFiniteDescription(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    // Expects a value already known not to be finite: a finite one would also come out as "inf" or
    // "-inf".
    return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
}

QString ScriptingValidation::durationText(double value)
{
    char buffer[TCShortestDoubleMaxLength];
    const char *end = TCFormatDoubleTo(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, end - buffer);
    // A whole number written as "-2" becomes "-2.0", while texts with a point, an exponent, "inf"
    // or "nan" stay as they are.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(QStringLiteral("inf"))
        && !text.contains(QStringLiteral("nan")))
        text += QStringLiteral(".0");
    return text;
}

QStringList ScriptingValidation::problems(TesselDocument &document)
{
    QStringList problems;

    // Pass 1: the object tree, depth first and pre-order, on an explicit stack so that a deep tree
    // cannot exhaust the call stack.
    struct Visit
    {
        const TesselObject *object;
        const TesselObject *parent;
        QString parentPath;
    };
    QSet<QString> seenIDs;
    std::vector<Visit> pending;
    const TesselObjectList &roots = document.model().objects();
    // Pushed last to first because the stack pops from its end: roots A, B go in as B, A and are
    // visited as A, B.
    for (auto root = roots.rbegin(); root != roots.rend(); ++root)
        pending.push_back({root->get(), nullptr, QString()});
    while (!pending.empty()) {
        // Moved out rather than referenced, since pushing the children below may reallocate the
        // vector.
        Visit visit = std::move(pending.back());
        pending.pop_back();
        const TesselObject &object = *visit.object;
        // Roots carry a null parent and skip this check. The message names the parent's path, as
        // the child's is not built yet.
        if (visit.parent != nullptr && object.superObject().get() != visit.parent)
            problems.append(visit.parentPath + QStringLiteral(": a child does not know its parent"));
        const QString path = pathOf(visit.parentPath, object);

        // The set grows only for a new id, so an unchanged size means a repeat. Three objects with
        // one id give two problems, the first visited being left out.
        const qsizetype seen = seenIDs.size();
        seenIDs.insert(object.uuid());
        if (seenIDs.size() == seen)
            problems.append(path + QStringLiteral(": its id is used twice"));
        for (const QString &key : object.allKeys()) {
            const TCValue value = object.valueForKey(key);
            if (value.isNumber() && !std::isfinite(value.realValue()))
                problems.append(path + QStringLiteral(": ") + key + QStringLiteral(" is ")
                    + nonFiniteDescription(value.realValue()));
        }
        const TCValue duration = object.duration();
        // Zero passes, and so does NaN, which compares false with everything.
        if (duration.isNumber() && duration.realValue() < 0)
            problems.append(path + QStringLiteral(": duration ") + durationText(duration.realValue()));

        const TesselObjectList &children = object.subObjects();
        // The parent pointer refers to the object in the tree, not to the popped entry, so it
        // outlives this turn of the loop.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back({child->get(), &object, path});
    }

    // Pass 2: the strips.
    const QList<Strip> &strips = document.strips().strips();
    for (const Strip &strip : strips) {
        // A strip with no active layer is accepted; only an id that matches none of its layers is
        // reported.
        if (strip.activeLayerID) {
            const bool found = std::any_of(strip.layers.begin(), strip.layers.end(),
                [&strip](const StripLayer &layer) { return layer.id == *strip.activeLayerID; });
            if (!found)
                problems.append(QStringLiteral("strip ") + strip.name
                    + QStringLiteral(": the active layer is not one of its layers"));
        }
        for (const StripLayer &layer : strip.layers) {
            if (layer.objectID && !document.objectIndex().contains(*layer.objectID))
                problems.append(QStringLiteral("strip ") + strip.name + QStringLiteral(", layer ") + layer.name
                    + QStringLiteral(": shows an object that is not in the document"));
        }
    }

    // Pass 3: the active strip.
    const std::optional<QString> &activeStrip = document.strips().activeStripID();
    // Having no active strip is accepted even when strips exist, but an id set while the list is
    // empty is reported, because none_of is true for an empty range.
    if (activeStrip
        && std::none_of(strips.begin(), strips.end(), [&](const Strip &strip) { return strip.id == *activeStrip; }))
        problems.append(QStringLiteral("the active strip is not one of the strips"));
    return problems;
}
