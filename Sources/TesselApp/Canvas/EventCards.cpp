/*
 * Turns the edited sequence and the other layers' objects into the cards the canvas draws. Plain
 * cards are read from the objects, aliases are resolved to their targets, an effective mute is
 * spread over all cards, and some container types then add fields of their own. The results are
 * cached under keys that include a content revision, so an edit makes the next request build
 * afresh. For the active layer, restoreChildrenInPlace records which children changed, and the
 * next events() call can then remake those cards alone through patchedEvents.
 */
#include "TesselApp/Canvas/ContainerEventBuilder.h"
#include "TesselApp/Canvas/TesselCanvas.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Automation.h>

#include <algorithm>
#include <utility>
#include <vector>

using ContainerEventBuilder::isNumber;

namespace {

QString stripLayerKey(const QString &stripID, const QString &layerID)
{
    return stripID + u':' + layerID;
}

// Empty text counts as missing here, which lets the font lookup go on to the document's defaults.
std::optional<QString> nonEmptyText(const TCValue &value)
{
    if (value.isText() && !value.textView().isEmpty())
        return value.text();
    return std::nullopt;
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// MARK: Active layer and edited object

const StripLayer *TesselCanvas::activeLayer() const
{
    return m_document.strips().activeLayer();
}

TesselObjectPtr TesselCanvas::editedSequence()
{
    const StripLayer *active = activeLayer();
    if (!active || !active->objectID)
        return nullptr;
    const QString &id = *active->objectID;
    // The cached object is trusted only while it is still in the document's tree: a deletion the
    // cache was not told of must not bring a removed object back onto the canvas.
    if (cachedSequence && cachedSequence->first == id && cachedSequence->second
        && m_document.holds(*cachedSequence->second))
        return cachedSequence->second;
    // Reached when the id changed or the cached object left the tree. An id the index lacks also
    // drops the cached object, so that it is not kept alive from here.
    const TesselObjectPtr found = m_document.objectIndex().value(id);
    if (!found) {
        cachedSequence.reset();
        return nullptr;
    }
    cachedSequence = std::pair{id, found};
    return found;
}

const StripLayer *TesselCanvas::layer(const QString &stripID, const QString &layerID) const
{
    return m_document.strips().layer(stripID, layerID);
}

// MARK: Content revision

ContentRevision TesselCanvas::contentRevision(const TesselObjectPtr &object) const
{
    // Two equal keys mean the cards can be reused. The revision is taken at the topmost ancestor,
    // not at the object, because cards also depend on what lies above it, such as a parent's lock
    // or mute. A null object gives the default key.
    ContentRevision key;
    if (!object)
        return key;
    TesselObjectPtr root = object;
    while (TesselObjectPtr parent = root->superObject())
        root = std::move(parent);
    key.root = root;
    key.revision = root->subtreeRevision();
    // An alias sequence shows targets that may live outside its own tree, so the document's edit
    // count has to take part in the key as well.
    if (dynamic_cast<const AliasSequence *>(object.get()))
        key.documentEdit = m_document.editRevision;
    return key;
}

// Runs `restore` between two readings of the content revision, and keeps the children it reports
// as the only difference between them. The callback must report every child it changed, since
// cards of unreported ones are carried over as they were.
void TesselCanvas::restoreChildrenInPlace(
    const TesselObjectPtr &sequence, const std::function<std::optional<TesselObjectList>()> &restore)
{
    const ContentRevision before = contentRevision(sequence);
    const std::optional<TesselObjectList> restored = restore();
    // Without a list of children nothing is recorded. If the content changed all the same, the
    // revisions no longer match and the cards are built in full.
    if (!restored)
        return;
    const ContentRevision after = contentRevision(sequence);
    // Steps that follow each other directly are joined: a patch from revision 5 to 6 and a restore
    // from 6 to 7 become one patch from 5 to 7 with both lists of children. If another edit came
    // between them, a new patch starts here.
    if (pendingCardPatch && pendingCardPatch->after == before) {
        pendingCardPatch->children.insert(pendingCardPatch->children.end(), restored->cbegin(), restored->cend());
        pendingCardPatch->after = after;
    } else {
        pendingCardPatch = CardPatch{before, after, *restored};
    }
}

// MARK: Cards of an object

ContainerEvents TesselCanvas::containerEvents(const TesselObjectPtr &object, const QString &valueKey)
{
    ContainerEvents cards;
    if (!object)
        return cards;
    // Children of an alias sequence need their targets looked up one by one; those of other
    // objects are read in bulk from their own values.
    if (dynamic_cast<const AliasSequence *>(object.get())) {
        const TesselObjectList &children = object->subObjects();
        cards.reserve(qsizetype(children.size()));
        for (const TesselObjectPtr &child : children)
            cards.append(resolvedChildEvent(child, valueKey));
    } else {
        cards = ContainerEventBuilder::events(*object, valueKey);
    }
    // The sequence's effective mute overrides the cards' own flags, but a sequence that is not
    // muted leaves them alone.
    if (DocumentInspector::isEffectivelyMuted(*object))
        for (ContainerEvent &card : cards)
            card.muted = true;
    return cards;
}

// Makes one card for a child that may stand for other objects. An alias takes the look of its
// target, an alias sequence becomes a single folded card spanning its targets, and anything else
// keeps its plain card. When no target is found, the plain card is returned with isAlias false.
ContainerEvent TesselCanvas::resolvedChildEvent(const TesselObjectPtr &child, const QString &valueKey)
{
    ContainerEvent plain = ContainerEventBuilder::event(*child, valueKey);
    plain.isAlias = false;

    if (dynamic_cast<const Alias *>(child.get())) {
        const TCValue targetID = child->valueForKey(u"targetID");
        const TesselObjectPtr target
            = targetID.isText() ? m_document.objectIndex().value(targetID.text()) : TesselObjectPtr();
        if (!target)
            return plain;
        const ContainerEvent targetCard = ContainerEventBuilder::event(*target, valueKey);
        ContainerEvent card = targetCard;
        // The id stays the child's, so a lookup by card id finds the alias and not its target.
        card.id = plain.id;
        // Start and value are absolute because the target may sit under a different parent, where
        // its own start counts from elsewhere.
        card.start = target->absoluteStart();
        card.value = target->absoluteValueForKey(valueKey);
        card.isAlias = true;
        // Either lock is enough: the alias's own, its parents' included, or the target's.
        card.locked = child->isEffectivelyLocked() || targetCard.locked;
        return card;
    }

    if (dynamic_cast<const AliasSequence *>(child.get())) {
        const TesselObjectList targets = m_document.pool().resolvedAliasTargets(child);
        if (targets.empty())
            return plain;
        // The card spans from the earliest start to the latest end: targets at 2 to 5 and 4 to 9
        // give a start of 2 and a duration of 7.
        double earliest = 0;
        double latest = 0;
        bool anyLocked = false;
        bool first = true;
        for (const TesselObjectPtr &target : targets) {
            const ContainerEvent targetCard = ContainerEventBuilder::event(*target, valueKey);
            const double start = target->absoluteStart();
            const double end = start + targetCard.duration;
            // The first target replaces the initial zeros; otherwise targets that all start after
            // 0 would give a card starting at 0.
            earliest = first ? start : std::min(earliest, start);
            latest = first ? end : std::max(latest, end);
            first = false;
            anyLocked = anyLocked || targetCard.locked;
        }
        ContainerEvent card = plain;
        card.start = earliest;
        // Negative durations can put the latest end before the earliest start: a lone target at 4
        // with duration -1 ends at 3, and its card gets duration 0.
        card.duration = latest - earliest < 0 ? 0 : latest - earliest;
        card.isFolded = true;
        card.isAlias = true;
        card.locked = plain.locked || anyLocked;
        return card;
    }

    return plain;
}

// MARK: Cards of a layer

namespace {

enum class Augmentation { none, glissando, annotation, automation };

// Decides which extra fields the cards get, and also whether they may be patched: patchedEvents
// accepts `none` alone. The names are compared exactly, and "Panning" is treated like
// "Automation".
Augmentation augmentationFor(QStringView containerType)
{
    if (containerType == u"Glissando")
        return Augmentation::glissando;
    if (containerType == u"Annotation")
        return Augmentation::annotation;
    if (containerType == u"Automation" || containerType == u"Panning")
        return Augmentation::automation;
    return Augmentation::none;
}

} // namespace

// The cards of any layer, active or not, cached with one entry per strip and layer. An entry
// counts only while the content, the object's id, the container type and the value key are all
// unchanged; otherwise the new cards replace it.
ContainerEvents TesselCanvas::events(const QString &stripID, const QString &layerID)
{
    const StripLayer *found = layer(stripID, layerID);
    if (!found || !found->objectID)
        return {};
    const TesselObjectPtr object = m_document.objectIndex().value(*found->objectID);
    if (!object)
        return {};
    const QString valueKey = m_document.strips().resolvedContainerTypeSpec(stripID).valueKey;
    InactiveEventsCacheKey key{contentRevision(object), *found->objectID, found->containerType, valueKey};
    const QString cacheKey = stripLayerKey(stripID, layerID);
    const auto cached = cachedInactiveEvents.constFind(cacheKey);
    if (cached != cachedInactiveEvents.constEnd() && cached->key == key)
        return cached->events;

    ContainerEvents cards = containerEvents(object, valueKey);
    switch (augmentationFor(found->containerType)) {
    case Augmentation::glissando:
        cards = augmentGlissando(std::move(cards));
        break;
    case Augmentation::annotation:
        cards = augmentAnnotation(std::move(cards));
        break;
    case Augmentation::automation:
        cards = augmentAutomation(std::move(cards), stripID);
        break;
    case Augmentation::none:
        break;
    }
    cachedInactiveEvents.insert(cacheKey, InactiveEventsCacheEntry{std::move(key), cards});
    return cards;
}

// The active layer's cards, tried in order of cost: the cached list, then a patch of it, then a
// full build. With no active layer or no object the list is empty, and it is cached like any
// other.
ContainerEvents TesselCanvas::events()
{
    const std::optional<QString> &activeStripID = m_document.strips().activeStripID();
    const QString stripID = activeStripID.value_or(QString());
    const QString valueKey = m_document.strips().resolvedContainerTypeSpec(stripID).valueKey;
    const StripLayer *active = activeLayer();
    const TesselObjectPtr sequence = editedSequence();

    EventsCacheKey key;
    if (sequence)
        key.content = contentRevision(sequence);
    if (active) {
        key.sequenceID = active->objectID;
        key.containerType = active->containerType;
    }
    key.valueKey = valueKey;
    if (cachedEventsKey && cachedEvents && *cachedEventsKey == key)
        return *cachedEvents;
    if (std::optional<ContainerEvents> patched = patchedEvents(key, sequence))
        return *patched;

    // The patch, the positions and the spare list all describe the cached list about to be
    // replaced, so they must go before a new one takes its place.
    pendingCardPatch.reset();
    cachedEventPositions.reset();
    spareEvents = {};
    spareBehind.clear();
    ContainerEvents cards = containerEvents(sequence, valueKey);
    switch (augmentationFor(key.containerType.value_or(QString()))) {
    case Augmentation::glissando:
        cards = augmentGlissando(std::move(cards));
        break;
    case Augmentation::annotation:
        cards = augmentAnnotation(std::move(cards));
        break;
    case Augmentation::automation:
        cards = augmentAutomation(std::move(cards), stripID);
        break;
    case Augmentation::none:
        break;
    }
    cachedEventsKey = std::move(key);
    cachedEvents = cards;
    return cards;
}

// Remakes only the cards of the children recorded in the pending patch and puts them into the
// cached list, whose order stays the same. The patch must lead exactly from the cached content to
// the wanted one. On any doubt it returns nothing and leaves the cached cards as they are, and the
// caller builds them all.
std::optional<ContainerEvents> TesselCanvas::patchedEvents(const EventsCacheKey &key, const TesselObjectPtr &sequence)
{
    // The cached cards stand for the content before the last drag steps, and nothing else changed
    // since: plain children's cards are their own, so only the edited ones are made again.
    if (!pendingCardPatch || !cachedEventsKey || !cachedEvents || !sequence
        || dynamic_cast<const AliasSequence *>(sequence.get())
        || augmentationFor(key.containerType.value_or(QString())) != Augmentation::none
        || cachedEventsKey->sequenceID != key.sequenceID || cachedEventsKey->containerType != key.containerType
        || cachedEventsKey->valueKey != key.valueKey || !(pendingCardPatch->before == cachedEventsKey->content)
        || !(pendingCardPatch->after == key.content))
        return std::nullopt;
    // When the patch holds most children (an inspector edit of every selected event, or its undo),
    // making all cards afresh in child order is cheaper than finding each patched card by its id.
    if (pendingCardPatch->children.size() * 2 >= std::size_t(cachedEvents->size()))
        return std::nullopt;
    // Built at the first patch and kept for later ones, since a patch changes neither the number
    // nor the order of the cards. A full build drops it.
    if (!cachedEventPositions) {
        QHash<QString, qsizetype> positions;
        positions.reserve(cachedEvents->size());
        for (qsizetype i = 0; i < cachedEvents->size(); ++i)
            positions.insert((*cachedEvents)[i].id, i);
        cachedEventPositions = std::move(positions);
    }
    const bool muted = DocumentInspector::isEffectivelyMuted(*sequence);
    const bool locked = sequence->isEffectivelyLocked();
    const ContainerEventBuilder::CardReader reader(key.valueKey);
    // The new cards are gathered first, so that a child which cannot be placed ends the attempt
    // before any list is written.
    std::vector<std::pair<qsizetype, ContainerEvent>> made;
    made.reserve(pendingCardPatch->children.size());
    for (const TesselObjectPtr &child : pendingCardPatch->children) {
        // A child that has since moved to another parent has no card in this list.
        if (child->superObject() != sequence)
            return std::nullopt;
        ContainerEvent card = reader.eventOfChild(*child, locked);
        const auto at = cachedEventPositions->constFind(card.id);
        if (at == cachedEventPositions->cend())
            return std::nullopt;
        // The full build applies the sequence's mute to all cards, so a patched card needs the
        // same.
        card.muted = card.muted || muted;
        made.emplace_back(*at, std::move(card));
    }
    // The views still hold the cached list, so writing a card copies it, and freeing the list they
    // let go costs as much again. The list the last patch replaced is written instead once nothing
    // else holds it: it lacks only that patch's cards.
    ContainerEvents cards;
    // Suppose list A was patched at position 3 to give B, leaving A as the spare. To patch
    // position 5 next, A first takes card 3 from B and then the new card 5, which makes it
    // complete without copying the rest. If a view still holds A, B is copied instead.
    if (spareEvents.size() == cachedEvents->size() && spareEvents.isDetached()) {
        cards = std::exchange(spareEvents, {});
        for (const qsizetype at : spareBehind)
            cards[at] = cachedEvents->at(at);
    } else {
        cards = *cachedEvents;
    }
    spareBehind.clear();
    for (auto &[at, card] : made) {
        cards[at] = std::move(card);
        spareBehind.push_back(at);
    }
    // The list just replaced becomes the next spare; it lacks exactly the cards whose positions
    // spareBehind now holds.
    spareEvents = std::move(*cachedEvents);
    pendingCardPatch.reset();
    cachedEventsKey = key;
    cachedEvents = cards;
    return cards;
}

// MARK: Augmentations

ContainerEvents TesselCanvas::augmentGlissando(ContainerEvents events)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    for (ContainerEvent &card : events) {
        const TesselObjectPtr object = index.value(card.id);
        if (!object)
            continue;
        const TCValue frequency = object->valueForKey(u"frequency");
        const TCValue frequencyB = object->valueForKey(u"frequencyB");
        // The second value comes from "frequencyB", else from "frequency", else from the card's
        // own value, which makes both ends equal.
        if (isNumber(frequencyB))
            card.secondValue = TesselObject::fToMD(frequencyB.realValue());
        else if (isNumber(frequency))
            card.secondValue = TesselObject::fToMD(frequency.realValue());
        else
            card.secondValue = card.value;
        const TCValue direction = object->valueForKey(u"glissDir");
        // A stored direction wins over the frequencies, and 0 counts as rising. Without one, 440
        // to 220 falls, while equal or missing frequencies rise.
        if (isNumber(direction))
            card.risesOverTime = direction.realValue() >= 0;
        else if (!isNumber(frequency) || !isNumber(frequencyB))
            card.risesOverTime = true;
        else
            card.risesOverTime = frequency.realValue() <= frequencyB.realValue();
    }
    return events;
}

ContainerEvents TesselCanvas::augmentAnnotation(ContainerEvents events)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    for (ContainerEvent &card : events) {
        const TesselObjectPtr object = index.value(card.id);
        if (!object)
            continue;
        const TCValue description = object->valueForKey(u"description");
        card.text = description.isText() ? std::optional<QString>(description.text()) : std::nullopt;
        card.font = resolvedEventFont(*object);
        const TCValue height = object->valueForKey(u"annotationHeight");
        // Without a stored number the card's boxHeight is left untouched.
        if (isNumber(height)) {
            const double stored = height.realValue();
            // Written so that a NaN height also becomes the smallest box.
            card.boxHeight = stored >= 10 ? stored : 10.0;
        }
    }
    return events;
}

ContainerEvents TesselCanvas::augmentAutomation(ContainerEvents events, const QString &stripID)
{
    const QString valueKey = m_document.strips().resolvedContainerTypeSpec(stripID).valueKey;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const QString shapeField = QStringLiteral("Shape");
    const QString expField = QStringLiteral("Exp");
    for (ContainerEvent &card : events) {
        const TesselObjectPtr object = index.value(card.id);
        if (!object)
            continue;
        // Shape and exponent are looked up for the strip's value key. A shape that is not text, or
        // an exponent that is not a number, is left absent.
        const TCValue shape = Automation::progressionValueOn(*object, shapeField, valueKey);
        card.autoShape = shape.isText() ? std::optional<QString>(shape.text()) : std::nullopt;
        const TCValue exponent = Automation::progressionValueOn(*object, expField, valueKey);
        card.autoExp = isNumber(exponent) ? std::optional<double>(exponent.realValue()) : std::nullopt;
    }
    return events;
}

// MARK: Label font

TesselEventFont TesselCanvas::resolvedEventFont(const TesselObject &object) const
{
    // Each attribute is resolved by itself: the nearest value found from the object wins, and the
    // document's default fills in for a missing or ill-typed one. One font may therefore mix both
    // sources.
    const DocumentSettings &defaults = m_document.settings();
    TesselEventFont font;
    font.name = nonEmptyText(object.nearestValueForKey(u"fontName"));
    if (!font.name)
        font.name = nonEmpty(defaults.defaultFontName);
    const TCValue size = object.nearestValueForKey(u"fontSize");
    font.size = isNumber(size) ? size.realValue() : defaults.defaultFontSize;
    // Negated so that a NaN size also becomes 1, as 0.5 does; the limit holds for the document's
    // default size too.
    if (!(font.size >= 1))
        font.size = 1;
    font.weight = nonEmptyText(object.nearestValueForKey(u"fontWeight")).value_or(defaults.defaultFontWeight);
    const TCValue italic = object.nearestValueForKey(u"fontItalic");
    font.italic = isNumber(italic) ? italic.realValue() != 0 : defaults.defaultFontItalic;
    font.colorHex = nonEmptyText(object.nearestValueForKey(u"fontColour"));
    // An empty default colour leaves the field absent, as an empty default name does above.
    if (!font.colorHex)
        font.colorHex = nonEmpty(defaults.defaultFontColour);
    return font;
}
