/*
 * Creates, edits and removes automation links and parameter links, and lists the keys a parameter
 * link can read from. The inspector setters share one pattern: fetch the link targets once, then
 * change each of them inside a single recordingLinkUndo call, so that one user action covers all
 * targets. Automation links are written through DocumentLinks and may point at another object,
 * while parameter links go through ParameterLinkWriting and point back at their own target. The
 * setters must be called on the main thread.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/ParameterLinkWriting.h"
#include "TesselApp/Strips/DocumentStrips.h"

namespace {

const QString absolutePrefix = QStringLiteral("absolute:");

/// Each key followed by its "absolute:" form where `canOffset` allows it.
template <class CanOffset> QStringList withAbsoluteForms(const QStringList &keys, CanOffset canOffset)
{
    // Each absolute form directly follows its plain key: for gain and name, where only gain can be
    // offset, the list is gain, absolute:gain, name.
    QStringList list;
    for (const QString &key : keys) {
        list.append(key);
        if (canOffset(key))
            list.append(absolutePrefix + key);
    }
    return list;
}

/// No transfer for an empty or identity text; any other text as typed.
std::optional<QString> transferFromText(const QString &text)
{
    // Trimming serves the test only: " x " gives no transfer, while " x*2 " is kept with its
    // spaces.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == u"x")
        return std::nullopt;
    return text;
}

QString linkActionName(const QString &key, bool linking)
{
    return linking ? QStringLiteral("Link ") + key : QStringLiteral("Remove Link");
}

/// Additive where the target can take an offset of the key, else replacing.
AutomationLinkMode newLinkMode(const TesselObject &target, const QString &key)
{
    return target.canCreateOffsetForKey(key) ? AutomationLinkMode::additive : AutomationLinkMode::replacing;
}

} // namespace

QList<LinkCandidate> DocumentInspector::parameterLinkCandidates(const std::optional<QString> &inspecting)
{
    // An ID that does not resolve to an object falls through to the candidates of the selection.
    // An object that resolves but has no source keys gives an empty list instead.
    if (inspecting)
        if (const TesselObjectPtr object = m_document.objectIndex().value(*inspecting)) {
            const QStringList keys = alphabetical(ParameterLink::sourceKeys(*object));
            if (keys.isEmpty())
                return {};
            return {LinkCandidate{object->uuid(), QStringLiteral("This Object"),
                withAbsoluteForms(keys, [&](const QString &key) { return object->canCreateOffsetForKey(key); })}};
        }
    return selectionParameterLinkCandidates();
}

void DocumentInspector::setInspectorLink(
    const QString &key, const std::optional<QString> &sourceID, const std::optional<QString> &sourceKey)
{
    Q_ASSERT(isOnMainThread());
    // Taken once, before recording starts, so the undo step and the loop work on the same objects.
    const TesselObjectList targets = linkTargets();
    m_document.links().recordingLinkUndo(linkActionName(key, sourceID.has_value()), key, targets, [&] {
        for (const TesselObjectPtr &target : targets) {
            std::optional<ParameterLink> link;
            // Both halves of the source are needed; otherwise the link stays empty and that empty
            // value is passed on. The mode is chosen per target, so one action can make additive
            // links on some targets and replacing ones on others. A new link starts without a
            // transfer.
            if (sourceID && sourceKey)
                link = ParameterLink{*sourceID, *sourceKey, std::nullopt, newLinkMode(*target, key)};
            m_document.links().setAutomationLink(*target, key, link, false);
        }
    });
}

void DocumentInspector::setInspectorLinkTransfer(const QString &key, const QString &transfer)
{
    Q_ASSERT(isOnMainThread());
    const TesselObjectList targets = linkTargets();
    m_document.links().recordingLinkUndo(QStringLiteral("Edit Transfer Function"), key, targets, [&] {
        for (const TesselObjectPtr &target : targets) {
            // Starts from the existing link so that its source, source key and mode survive the
            // edit. Targets without a link for the key are passed over, not given one.
            std::optional<ParameterLink> link = m_document.links().automationLink(*target, key);
            if (!link)
                continue;
            link->transfer = transferFromText(transfer);
            m_document.links().setAutomationLink(*target, key, link, false);
        }
    });
}

void DocumentInspector::setInspectorParameterLink(const QString &key, const std::optional<QString> &sourceID,
    const std::optional<QString> &sourceKey, const std::optional<QString> &transfer)
{
    Q_ASSERT(isOnMainThread());
    const TesselObjectList targets = linkTargets();
    m_document.links().recordingLinkUndo(linkActionName(key, sourceID.has_value()), key, targets, [&] {
        for (const TesselObjectPtr &target : targets) {
            // The sourceID argument only helps decide whether a link is made and how the action is
            // named; its value never reaches the link.
            std::optional<ParameterLink> link;
            // Parameter links stay inside one object: every target reads its own key.
            if (sourceID && sourceKey)
                link = ParameterLink{target->uuid(), *sourceKey, transfer, AutomationLinkMode::additive};
            ParameterLinkWriting::setParameterLink(m_document, *target, key, link);
        }
    });
}

void DocumentInspector::setInspectorParameterLinkTransfer(const QString &key, const QString &transfer)
{
    Q_ASSERT(isOnMainThread());
    const TesselObjectList targets = linkTargets();
    m_document.links().recordingLinkUndo(QStringLiteral("Edit Transfer Function"), key, targets, [&] {
        for (const TesselObjectPtr &target : targets) {
            // Parameter links are read from the object itself here, not through DocumentLinks,
            // which handles the automation link of the same key.
            std::optional<ParameterLink> link = ParameterLink::forObject(*target, key);
            if (!link)
                continue;
            link->transfer = transferFromText(transfer);
            // Keeps to the additive mode that setInspectorParameterLink gives new links, whatever
            // mode the stored link had.
            link->mode = AutomationLinkMode::additive;
            ParameterLinkWriting::setParameterLink(m_document, *target, key, link);
        }
    });
}

void DocumentInspector::setInspectorLinkMode(const QString &key, const QString &mode)
{
    Q_ASSERT(isOnMainThread());
    // Parsed before anything else, so an unknown mode text returns without recording an undo step.
    const std::optional<AutomationLinkMode> chosen = automationLinkModeFromRawValue(mode);
    if (!chosen)
        return;
    const TesselObjectList targets = linkTargets();
    m_document.links().recordingLinkUndo(QStringLiteral("Link Mode"), key, targets, [&] {
        for (const TesselObjectPtr &target : targets) {
            std::optional<ParameterLink> link = m_document.links().automationLink(*target, key);
            if (!link)
                continue;
            link->mode = *chosen;
            m_document.links().setAutomationLink(*target, key, link, false);
        }
    });
}

void DocumentInspector::setPoolLink(const QString &nodeID, const QString &key,
    const std::optional<QString> &automationID, const std::optional<QString> &sourceKey)
{
    Q_ASSERT(isOnMainThread());
    // Works on the node named by the caller, independent of the current link targets. An unknown
    // ID returns before any undo recording starts.
    const TesselObjectPtr object = m_document.objectIndex().value(nodeID);
    if (object == nullptr)
        return;
    m_document.links().recordingLinkUndo(linkActionName(key, automationID.has_value()), key, {object}, [&] {
        std::optional<ParameterLink> link;
        // Without a source key the automation is read under the target's own key: linking gain
        // with no sourceKey reads gain from the source.
        if (automationID)
            link = ParameterLink{*automationID, sourceKey.value_or(key), std::nullopt, newLinkMode(*object, key)};
        m_document.links().setAutomationLink(*object, key, link, false);
    });
}
