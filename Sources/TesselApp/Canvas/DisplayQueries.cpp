/*
 * Answers the canvas's read-only questions about what the strips show: which objects are
 * displayed, how far they are shifted in time, how long the content is, and what rows and tree
 * boxes to list. Layers name their objects by id, and each answer resolves those ids through the
 * document's index, so a layer without an object, or with an unknown id, falls back to zero, its
 * own name or an empty list. The set of displayed ids is cached, and the time shifts are built on
 * it.
 */
#include "TesselApp/Canvas/ContainerEventBuilder.h"
#include "TesselApp/Canvas/TesselCanvas.h"

#include "TesselApp/Canvas/AnnotationBarHeight.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>
#include <vector>

using ContainerEventBuilder::isNumber;

namespace {

// Null both for an absent id and for one the index does not hold, so callers need a single test.
TesselObjectPtr indexed(TesselDocument &document, const std::optional<QString> &objectID)
{
    if (!objectID)
        return nullptr;
    return document.objectIndex().value(*objectID);
}

double numberOrZero(const TCValue &value)
{
    return isNumber(value) ? value.realValue() : 0;
}

} // namespace

QSet<QString> TesselCanvas::displayedObjectIDs()
{
    // The cached set is reused while structureRevision is unchanged; the strips' layers themselves
    // are not compared.
    const qint64 revision = m_document.pool().structureRevision();
    if (cachedDisplayedObjectIDs && cachedDisplayedObjectIDsRevision == revision)
        return *cachedDisplayedObjectIDs;
    QSet<QString> ids;
    for (const Strip &strip : m_document.strips().strips())
        for (const StripLayer &stripLayer : strip.layers)
            if (stripLayer.objectID)
                ids.insert(*stripLayer.objectID);
    cachedDisplayedObjectIDs = ids;
    cachedDisplayedObjectIDsRevision = revision;
    return ids;
}

// The distances add up to the object's absolute value less that of its outermost displayed
// ancestor. With the object at 12 and displayed ancestors at 10 and 4, the shift is 2 + 6 = 8. It
// is 0 when no ancestor is displayed.
double TesselCanvas::alignmentShift(const std::optional<QString> &objectID, const QString &key)
{
    TesselObjectPtr object = indexed(m_document, objectID);
    if (!object)
        return 0;
    const QSet<QString> displayed = displayedObjectIDs();
    // Each displayed ancestor adds its own distance from the next one out, up to the outermost.
    double shift = 0;
    while (TesselObjectPtr anchor = object->nearestAncestorWithIdIn(displayed)) {
        shift += object->absoluteValueForKey(key) - anchor->absoluteValueForKey(key);
        object = std::move(anchor);
    }
    return shift;
}

double TesselCanvas::loadedObjectAbsoluteStart(const std::optional<QString> &objectID)
{
    const TesselObjectPtr object = indexed(m_document, objectID);
    // Aliases and alias sequences answer 0, as an unknown object does.
    if (!object || dynamic_cast<const Alias *>(object.get()) || dynamic_cast<const AliasSequence *>(object.get()))
        return 0;
    return object->absoluteStart();
}

double TesselCanvas::contentExtentSeconds()
{
    // The extent never falls below 10, even with no layers. A duration of 8 shifted by 5 ends at
    // 13 and raises it to 13. A NaN end fails the comparison inside `std::max` and leaves the
    // extent as it was.
    double extent = 10;
    const QString startKey = QStringLiteral("start");
    for (const Strip &strip : m_document.strips().strips())
        for (const StripLayer &stripLayer : strip.layers) {
            const TesselObjectPtr object = indexed(m_document, stripLayer.objectID);
            if (!object)
                continue;
            const double end
                = numberOrZero(object->valueForKey(u"duration")) + alignmentShift(stripLayer.objectID, startKey);
            extent = std::max(extent, end);
        }
    return extent;
}

QList<LayerRow> TesselCanvas::layerRows(const QString &stripID)
{
    const Strip *strip = m_document.strips().strip(stripID);
    if (!strip)
        return {};
    const QString unit = DocumentStrips::snapYUnit(m_document.strips().effectiveContainerTypeName(stripID));
    QList<LayerRow> rows;
    rows.reserve(strip->layers.size());
    for (const StripLayer &stripLayer : strip->layers) {
        QString name = stripLayer.name;
        // A text stored under the object's "name" wins over the layer's own name, even when it is
        // empty.
        if (const TesselObjectPtr object = indexed(m_document, stripLayer.objectID)) {
            const TCValue objectName = object->valueForKey(u"name");
            if (objectName.isText())
                name = objectName.text();
        }
        rows.append(LayerRow{stripLayer.id, name, stripLayer.containerType, stripLayer.hidden, stripLayer.snapXEnabled,
            stripLayer.snapXStep, stripLayer.snapYEnabled, stripLayer.snapYStep, unit});
    }
    return rows;
}

// Lists the boxes depth first, each parent before its children, starting with the root's children
// at depth 0; the root gets no box. With the root at 2, a child starting at 3 is placed at 5, and
// that child's own child starting at 1 is placed at 6 with depth 1.
QList<TreeStructureBox> TesselCanvas::treeStructureBoxes(const QString &stripID, const QString &layerID)
{
    const StripLayer *found = layer(stripID, layerID);
    if (!found)
        return {};
    const TesselObjectPtr root = indexed(m_document, found->objectID);
    if (!root)
        return {};
    // An explicit stack: received documents may nest deeper than the call stack allows. Absolute
    // starts are carried down (start + the parent's absolute start, as the object model sums them)
    // rather than walked up again for every box.
    struct Pending
    {
        // Not owned: `root` keeps the tree alive, and the tree must not be edited during the walk.
        const TesselObject *object;
        qint64 depth;
        double parentStart;
    };
    std::vector<Pending> stack;
    // Pushed last to first, so that popping from the end yields the children in their own order.
    const auto pushChildren = [&stack](const TesselObject &parent, qint64 depth, double parentStart) {
        const TesselObjectList &children = parent.subObjects();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.push_back({child->get(), depth, parentStart});
    };
    QList<TreeStructureBox> boxes;
    pushChildren(*root, 0, root->absoluteStart());
    while (!stack.empty()) {
        // A copy, because pushing this object's children may reallocate the stack.
        const Pending next = stack.back();
        stack.pop_back();
        const double start = TOReadReal(next.object->dictionary().find(u"start")) + next.parentStart;
        boxes.append(TreeStructureBox{start, numberOrZero(next.object->valueForKey(u"duration")), next.depth});
        pushChildren(*next.object, next.depth + 1, start);
    }
    return boxes;
}

double TesselCanvas::defaultAnnotationHeight(const QString &stripID, const QString &layerID)
{
    return annotationBarHeight(QStringLiteral("Annotation"), events(stripID, layerID));
}
