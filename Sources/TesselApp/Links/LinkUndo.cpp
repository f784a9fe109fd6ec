/*
 * Makes link edits on one key undoable by comparing snapshots taken before and after the edit, and
 * registers a step only when something differs. Running the step snapshots the present state, puts
 * the old one back and registers the new snapshot as the next step, so undo and redo go through
 * the same two methods. Parameter links are restored through ParameterLinkWriting, which keeps the
 * link index in step, while the automation link and the plain value are written straight to the
 * object.
 */
#include "TesselApp/Links/DocumentLinks.h"

#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/StoredValueEquality.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/LinkUpkeep.h"
#include "TesselApp/Links/ParameterLinkWriting.h"

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <algorithm>

namespace {

// A null value counts as absent, so putBack later removes the key instead of storing a null under
// it.
std::optional<TCValue> storedValue(const TesselObject &object, const QString &key)
{
    TCValue value = object.valueForKey(key);
    if (value.isNull())
        return std::nullopt;
    return value;
}

// Two missing links are equal, and a missing one differs from any present one. A transfer that is
// absent also differs from one that is present but empty.
bool sameParameterLink(const std::optional<ParameterLink> &a, const std::optional<ParameterLink> &b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->sourceID == b->sourceID && a->sourceKey == b->sourceKey && a->transfer == b->transfer
        && a->mode == b->mode;
}

QString automationLinkKey(const QString &key)
{
    return key + QStringLiteral("AutomationLink");
}

void putBack(TesselObject &object, const TCKey &key, const std::optional<TCValue> &value)
{
    if (value)
        object.setValueForKey(*value, key);
    else
        object.removeObjectForKey(key);
}

} // namespace

LinkState DocumentLinks::linkState(const TesselObject &object, const QString &key) const
{
    return LinkState{object.uuid(), key, ParameterLink::forObject(object, key),
        storedValue(object, automationLinkKey(key)), storedValue(object, key)};
}

void DocumentLinks::recordingLinkUndo(
    const QString &actionName, const QString &key, const TesselObjectList &objects, const std::function<void()> &edit)
{
    QList<LinkState> before;
    before.reserve(qsizetype(objects.size()));
    for (const TesselObjectPtr &object : objects)
        before.append(linkState(*object, key));
    if (edit)
        edit();
    // The list is held by reference and the edit could change its length, so the smaller count
    // keeps both indexes in range.
    const qsizetype compared = std::min(before.size(), qsizetype(objects.size()));
    bool changed = false;
    for (qsizetype i = 0; i < compared && !changed; ++i) {
        const LinkState after = linkState(*objects[size_t(i)], key);
        changed = !sameParameterLink(before[i].parameterLink, after.parameterLink)
            || !sameStoredValue(before[i].automationLink, after.automationLink)
            || !sameStoredValue(before[i].value, after.value);
    }
    // The step holds every object, the unchanged ones too, so that one undo puts the whole
    // selection back as it was.
    if (changed)
        registerLinkUndo(before, actionName);
}

void DocumentLinks::registerLinkUndo(const QList<LinkState> &states, const QString &actionName)
{
    TCUndoManager *undo = m_document.undoManager;
    if (undo == nullptr)
        return;
    // The step can outlive the document. The QPointer then reads as null and the step does
    // nothing.
    const QPointer<TesselDocument> document(&m_document);
    undo->registerUndo(&m_document, [document, states, actionName] {
        if (document && isOnMainThread())
            document->links().restoreLinks(states, actionName);
    });
    undo->setActionName(actionName);
}

void DocumentLinks::restoreLinks(const QList<LinkState> &states, const QString &actionName)
{
    // Objects deleted since the step was recorded are left out of the restore and of its redo.
    std::vector<std::pair<TesselObjectPtr, const LinkState *>> present;
    // `current` and `present` grow together, so index i means the same object in both. Every state
    // is read before the first write, because restoring one link evaluates it and may change
    // values.
    QList<LinkState> current;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    for (const LinkState &state : states) {
        if (TesselObjectPtr object = index.value(state.objectID)) {
            current.append(linkState(*object, state.key));
            present.emplace_back(std::move(object), &state);
        }
    }
    for (qsizetype i = 0; i < qsizetype(present.size()); ++i) {
        const auto &[object, state] = present[size_t(i)];
        // The record comes back as it was, links to other objects included, which new links may not
        // be; a locked object keeps its link, its values are still put back.
        if (!sameParameterLink(current[i].parameterLink, state->parameterLink))
            ParameterLinkWriting::restoreParameterLink(m_document, *object, state->key, state->parameterLink);
        putBack(*object, TCKey(automationLinkKey(state->key)), state->automationLink);
        // The value goes in last: restoring a link evaluates it at once and may overwrite the key,
        // and the recorded value has to win.
        putBack(*object, TCKey(state->key), state->value);
    }
    m_upkeep.noteAutomationLinkRecordChanged();
    registerLinkUndo(current, actionName);
}
