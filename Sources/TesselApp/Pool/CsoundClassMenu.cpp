/*
 * Builds the menus that set the class or category digit of events' Csound instruments, and carries
 * out the choice with undo. An instrument number is composed from a group, a category and a class;
 * the group comes from a strip that shows the event, and the menu changes one of the two digits. A
 * menu action calls setCsoundClass, which works out the old and new value of each unlocked event
 * and hands both lists to applyCsoundInstruments. That method writes one list and registers the
 * other as its undo.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Plugins/ChildViewPluginLoader.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Strips/Strip.h"

#include <TesselPlayback/CsoundInstrumentID.h>

#include <QtCore/QPointer>

#include <algorithm>

namespace {

namespace Composition = CsoundInstrumentComposition;

const TCKey instrumentKey("csoundInstrument");

/// The inherited instrument's digits; none for a name or no instrument.
std::optional<Composition::Parts> currentParts(const TesselObject &object)
{
    const std::optional<CsoundInstrumentID> id
        = CsoundInstrumentID::fromParameterValue(object.nearestValueForKey(u"csoundInstrument"));
    if (!id || !id->isNumber())
        return std::nullopt;
    return Composition::decompose(id->numberValue());
}

/// An item is checked when at least one pair was collected and every pair has its digit.
template <class Digit> bool allEqual(const QList<Digit> &digits, Digit digit)
{
    // The emptiness test is needed because all_of is true for an empty range, which would check
    // every item.
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [&](Digit each) { return each == digit; });
}

} // namespace

std::optional<qint64> DocumentPool::csoundGroup(const QString &eventID) const
{
    const TesselObjectPtr object = m_document.objectIndex().value(eventID);
    if (!object)
        return std::nullopt;
    // Strip layers are matched against the top-level object, so an event nested deep in a sequence
    // still finds its strip.
    const QString root = ObjectTreeQueries::topLevelRoot(*object).uuid();
    const DocumentStrips &strips = m_document.strips();
    const std::optional<QString> &active = strips.activeStripID();
    std::optional<qint64> first;
    for (const Strip &strip : strips.strips()) {
        if (!strip.csoundInstrumentGroup)
            continue;
        const bool showsRoot = std::any_of(
            strip.layers.begin(), strip.layers.end(), [&](const StripLayer &layer) { return layer.objectID == root; });
        if (!showsRoot || !DocumentInspector::stripShowsKLV(strip))
            continue;
        // A matching active strip wins at once; otherwise the first match in strip order is kept.
        // If strips with groups 3 and 5 both match, the result is 5 when the second is active, and
        // 3 when neither is.
        if (active && strip.id == *active)
            return strip.csoundInstrumentGroup;
        if (!first)
            first = strip.csoundInstrumentGroup;
    }
    return first;
}

QList<MenuEntry> DocumentPool::csoundClassMenuItems(const QString &forEventID, const QSet<QString> &ids)
{
    Q_ASSERT(isOnMainThread());
    if (!ChildViewPluginLoader::shared().hasKLV())
        return {};
    const std::optional<qint64> group = csoundGroup(forEventID);
    // The largest number of the group must fit, or some choices could not be written.
    if (!group
        || !Composition::compose(*group, CsoundInstrumentCategory::frequencyUnfitted, CsoundInstrumentClass::reserved9))
        return {};
    const CsoundInstrumentNames &names = m_document.csound().csoundPatch().instrumentNames();

    QList<CsoundInstrumentClass> classes;
    QList<CsoundInstrumentCategory> categories;
    for (const QString &id : ids) {
        const TesselObjectPtr object = m_document.objectIndex().value(id);
        if (!object)
            continue;
        // Events with a named instrument or none are left out of both lists, so they do not keep
        // an item from being checked.
        if (const std::optional<Composition::Parts> parts = currentParts(*object)) {
            classes.append(parts->shapeClass);
            categories.append(parts->category);
        }
    }

    // The menu can outlive the document, so its actions hold a guarded pointer and do nothing once
    // the document is gone. The group and ids are copied into them for the same reason.
    const QPointer<TesselDocument> document(&m_document);
    // A name list shorter than the digit range falls back to the digit itself: with four names,
    // digit 4 is titled "4".
    const auto title
        = [](const QStringList &list, int index) { return index < list.size() ? list[index] : QString::number(index); };
    QList<MenuEntry> classItems;
    for (int digit = 0; digit < Composition::classCount; ++digit) {
        // Dereferenced without a test, so each digit below classCount must map to a class.
        const CsoundInstrumentClass chosen = *Composition::shapeClass(digit);
        classItems.append(MenuEntry::item(
            title(names.classes, digit),
            [document, chosen, group = *group, ids] {
                // The empty category tells setCsoundClass to keep each event's present category;
                // the category items below leave out the class in the same way.
                if (document)
                    document->pool().setCsoundClass(chosen, std::nullopt, group, ids);
            },
            allEqual(classes, chosen)));
    }
    QList<MenuEntry> categoryItems;
    for (int digit = 0; digit < Composition::categoryCount; ++digit) {
        const CsoundInstrumentCategory chosen = *Composition::category(digit);
        categoryItems.append(MenuEntry::item(
            title(names.categories, digit),
            [document, chosen, group = *group, ids] {
                if (document)
                    document->pool().setCsoundClass(std::nullopt, chosen, group, ids);
            },
            allEqual(categories, chosen)));
    }
    return {MenuEntry::submenu(QStringLiteral("Class"), std::move(classItems)),
        MenuEntry::submenu(QStringLiteral("Category"), std::move(categoryItems))};
}

void DocumentPool::setCsoundClass(std::optional<CsoundInstrumentClass> shapeClass,
    std::optional<CsoundInstrumentCategory> category, qint64 group, const QSet<QString> &ids)
{
    // Sorted because the set has no fixed order; the edits and both undo lists then follow the
    // same sequence each time.
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<TesselObjectPtr> unlocked;
    unlocked.reserve(sorted.size());
    qsizetype locked = 0;
    const auto &index = m_document.objectIndex();
    for (const QString &id : sorted) {
        TesselObjectPtr object = index.value(id);
        if (!object)
            continue;
        // The lock may come from an object above the event. Ids that are no longer in the index
        // are dropped earlier and are not counted as locked.
        if (object->isEffectivelyLocked())
            ++locked;
        else
            unlocked.push_back(std::move(object));
    }
    if (locked == 1)
        m_document.notices().setFunctionNotice(QStringLiteral("One event is locked and kept its instrument."));
    else if (locked > 1)
        m_document.notices().setFunctionNotice(
            QString::number(locked) + QStringLiteral(" events are locked and kept their instrument."));
    // The notice about locked events has been set by now, so it appears even when there is nothing
    // to change.
    if (unlocked.empty())
        return;

    // The undo step records each event's own value: a gesture snapshots only the active layer's
    // sequence, which need not hold the chosen events.
    QList<std::pair<QString, std::optional<TCValue>>> before;
    QList<std::pair<QString, std::optional<TCValue>>> after;
    before.reserve(qsizetype(unlocked.size()));
    after.reserve(qsizetype(unlocked.size()));
    for (const TesselObjectPtr &object : unlocked) {
        const std::optional<Composition::Parts> parts = currentParts(*object);
        // The digit not chosen is taken from the event's current number, own or inherited. An
        // event without a number gets the category none, or the class rest when a category is
        // being set.
        const CsoundInstrumentCategory categoryDigit
            = category.value_or(parts ? parts->category : CsoundInstrumentCategory::none);
        const CsoundInstrumentClass classDigit
            = shapeClass.value_or(parts ? parts->shapeClass : CsoundInstrumentClass::rest);
        // An event whose number cannot be composed is skipped before either list grows, so the two
        // lists stay matched.
        const std::optional<qint64> composed = Composition::compose(group, categoryDigit, classDigit);
        if (!composed)
            continue;
        const TCValue number(static_cast<long long>(*composed));
        // Only the event's own value is recorded. No value means that it inherited its instrument,
        // and undo must then remove the key instead of writing the inherited number into the
        // event.
        before.append({object->uuid(),
            object->hasValueForKey(u"csoundInstrument")
                ? std::optional<TCValue>(object->valueForKey(u"csoundInstrument"))
                : std::nullopt});
        after.append({object->uuid(), number});
    }
    applyCsoundInstruments(after, before, shapeClass ? QStringLiteral("Set Class") : QStringLiteral("Set Category"));
}

// Serves the edit, its undo and its redo alike: each run registers a step with the two lists
// swapped. Events that have left the tree are skipped, but remain in the lists for later steps.
void DocumentPool::applyCsoundInstruments(const QList<std::pair<QString, std::optional<TCValue>>> &values,
    const QList<std::pair<QString, std::optional<TCValue>>> &opposite, const QString &actionName)
{
    const auto &index = m_document.objectIndex();
    for (const auto &[id, value] : values) {
        const TesselObjectPtr object = index.value(id);
        if (!object)
            continue;
        if (value)
            object->setValueForKey(*value, instrumentKey);
        else
            object->removeObjectForKey(instrumentKey);
    }
    // Refreshed once after the whole list is written, and before the opposite step is registered.
    valueRefresh();
    structureRefresh();
    registerPoolUndo(actionName, [opposite, values, actionName](DocumentPool &pool) {
        pool.applyCsoundInstruments(opposite, values, actionName);
    });
}
