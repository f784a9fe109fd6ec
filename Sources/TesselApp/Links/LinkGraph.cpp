// The parameter-link graph: propagation of value changes through the dependency index, the
// evaluation of one link, inherited self links and the dead-link notice.

#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/GestureState.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/ObjectKeyScan.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Links/LinkUpkeep.h"
#include "TesselApp/Links/ParameterLinkWriting.h"
#include "TesselApp/Links/TransferFunctionCache.h"

#include <TesselCore/LocalizedStandardComparison.h>
#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Must equal the length of the prefix, because the evaluation cuts this many characters off the
// source key: "absolute:pan" becomes "pan".
constexpr qsizetype absolutePrefixLength = 9; // "absolute:"

/// Nested propagation stops once this many levels are running.
constexpr int deepestPropagation = 999;

/// Holds one level of propagation for as long as it lives.
class PropagationLevel
{
public:
    // Counts up on entry and, through the destructor, down again on every way out, early returns
    // and exceptions included. A level missed on the way out would shorten all later propagation
    // for good.
    explicit PropagationLevel(int &depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~PropagationLevel() { --m_depth; }
    // A copy would count down a second time for one count up.
    PropagationLevel(const PropagationLevel &) = delete;
    PropagationLevel &operator=(const PropagationLevel &) = delete;

private:
    int &m_depth;
};

} // namespace

namespace {

// A text name is used even when it is empty; the id stands in when the name is absent or not a
// text.
QString objectLabel(const TesselObject &object)
{
    const TCValue name = object.valueForKey(u"name");
    return name.isText() ? name.text() : object.uuid();
}

// Each reason is a verb phrase because the notice sets it straight after "The transfer of ... on
// ...". The success case shares the last text just to complete the switch: transferred asks for a
// reason after a failure and not otherwise.
QString failureReason(TransferFunctionCache::Failure failure)
{
    switch (failure) {
    case TransferFunctionCache::Failure::loop:
        return QStringLiteral("uses for, while or do");
    case TransferFunctionCache::Failure::doesNotCompile:
        return QStringLiteral("does not compile");
    case TransferFunctionCache::Failure::threw:
        return QStringLiteral("stopped with an error");
    case TransferFunctionCache::Failure::regularExpression:
        return QStringLiteral("uses a regular expression, which a transfer cannot run");
    case TransferFunctionCache::Failure::ranOut:
    case TransferFunctionCache::Failure::none:
        break;
    }
    return QStringLiteral("ran out of time");
}

} // namespace

// Runs the targets in the set's own order, which is unspecified, so no link may count on another
// of the same set having run first. An id that has left the index is skipped.
void DocumentLinks::evaluateTargets(const QSet<DependencyKey> &targets)
{
    for (const DependencyKey &target : targets) {
        // Looked up per target: an evaluation before it may have rebuilt the index.
        const TesselObjectPtr object = m_document.objectIndex().value(target.objectID);
        if (object)
            evaluateAndApplyParameterLink(*object, target.key);
    }
}

void DocumentLinks::parameterLinkSourceValueDidChange(const QString &sourceID, const QString &sourceKey)
{
    // The counter is 0 at the outermost call, so levels 1 to 1000 run and a call made while 1000
    // are running returns here. This is what ends a cycle of links.
    if (parameterLinkPropagationDepth > deepestPropagation)
        return;
    const auto found = parameterLinkDependents.constFind(DependencyKey{sourceID, sourceKey});
    if (found == parameterLinkDependents.constEnd() || found->isEmpty())
        return;
    // Taken as a copy because the writes below can reindex links and change the map, which would
    // leave the iterator and its set invalid. The copy shares its data until one side changes, so
    // it costs little.
    const QSet<DependencyKey> targets = *found;
    const PropagationLevel level(parameterLinkPropagationDepth);
    evaluateTargets(targets);
}

void DocumentLinks::propagateAbsoluteSourceChange(
    const QString &baseKey, const TesselObject &from, const QSet<DependencyKey> &targets)
{
    // Counted like the dependents path: a link reading the absolute form of its own key is set off
    // again by its own write, and must stop too.
    if (parameterLinkPropagationDepth > deepestPropagation)
        return;
    GestureState &gesture = m_document.gesture();
    if (gesture.gestureSnapshot) {
        QSet<DependencyKey> reached;
        auto &perKey = gesture.gestureAbsoluteSourcePropagationTargets;
        // The first change of a key in the gesture fixes the links it reaches. Later changes of
        // that key reuse the set without looking at `targets`, which saves walking the edited
        // subtree at each step of a drag.
        if (perKey && perKey->contains(baseKey)) {
            reached = perKey->value(baseKey);
        } else {
            // With no edited sequence the set stays empty, and that empty result is stored as
            // well.
            const TesselObjectPtr edited = m_upkeep.editedSequence();
            if (edited) {
                const QSet<QString> ids = TesselDocument::idsInSubtree(*edited);
                for (const DependencyKey &target : targets)
                    if (ids.contains(target.objectID))
                        reached.insert(target);
            }
            if (perKey)
                perKey->insert(baseKey, reached);
        }
        if (reached.isEmpty())
            return;
        const PropagationLevel level(parameterLinkPropagationDepth);
        evaluateTargets(reached);
        return;
    }
    // The links in the same top-level object as `from`: each target's own walk up is cheaper than
    // the set of every id of a large tree.
    const TesselObject &root = TesselDocument::topLevelRoot(from);
    // All targets are collected before the first one is evaluated, since evaluation may rebuild
    // the index that this loop reads by reference. The shared pointers keep the collected objects
    // alive until their turn.
    std::vector<std::pair<TesselObjectPtr, QString>> reached;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    for (const DependencyKey &target : targets) {
        TesselObjectPtr object = index.value(target.objectID);
        if (object && &TesselDocument::topLevelRoot(*object) == &root)
            reached.emplace_back(std::move(object), target.key);
    }
    if (reached.empty())
        return;
    const PropagationLevel level(parameterLinkPropagationDepth);
    for (const auto &[object, key] : reached)
        evaluateAndApplyParameterLink(*object, key);
}

// Works in a fixed order: find the source, read a number, add the offset for a same-key link,
// apply the transfer, check the result, write it. The write is an ordinary value change, so it can
// set off the links that read `key` in turn, one level deeper.
bool DocumentLinks::evaluateAndApplyParameterLink(TesselObject &object, const QString &key)
{
    const std::optional<ParameterLink> link = ParameterLink::forObject(object, key);
    if (!link)
        return false;
    TesselObjectPtr keep;
    TesselObject *source = &object;
    // A link that reads its own object needs no index lookup. For another object, `keep` holds the
    // source alive while the raw pointer is in use.
    if (link->sourceID != object.uuid()) {
        keep = m_document.objectIndex().value(link->sourceID);
        source = keep.get();
    }
    if (source == nullptr)
        return false;
    double x = 0;
    // The order of the cases matters: an absolute key is read as such whatever kind the source is.
    // An automation, or else a folded source, is read at the target's absolute start, and what
    // remains gives its stored value. In those three cases a value that is not a number leaves the
    // target untouched.
    if (ParameterLink::isAbsoluteSourceKey(link->sourceKey)) {
        x = source->absoluteValueForKey(QStringView(link->sourceKey).sliced(absolutePrefixLength));
    } else if (source->isOfType(u"Automation")) {
        const TCValue value = static_cast<Automation *>(source)->value(link->sourceKey, object.absoluteStart());
        if (!value.isNumber())
            return false;
        x = value.realValue();
    } else if (source->isFolded()) {
        const TCValue value = source->mostIntenseValueForKey(link->sourceKey, object.absoluteStart());
        if (!value.isNumber())
            return false;
        x = value.realValue();
    } else {
        const TCValue value = source->valueForKey(link->sourceKey);
        if (!value.isNumber())
            return false;
        x = value.realValue();
    }
    // Only links naming another object can read their own key; their value is written absolute.
    const bool absoluteWrite = link->sourceKey == key;
    // Added before the transfer, which therefore works on the absolute value: a source value of 3
    // with an offset of 2 enters the transfer as 5.
    if (absoluteWrite)
        x += source->offsetForKey(link->sourceKey);
    if (link->transfer && !link->transfer->isEmpty())
        x = transferred(object, key, *link, x);
    // What a link writes obeys the rules a typed value does: never a number that is not finite,
    // never a negative duration. The user learns why the value is not what the link gave.
    if (!std::isfinite(x) || (key == u"duration" && x < 0)) {
        const QString what = QStringLiteral("The link of ") + key + QStringLiteral(" on \u201C") + objectLabel(object)
            + QStringLiteral("\u201D gave ") + TCFormatDouble(x);
        if (!std::isfinite(x)) {
            m_document.notices().setFunctionNotice(
                what + QStringLiteral(", which is not a finite number; ") + key + QStringLiteral(" keeps its value."));
            return false;
        }
        m_document.notices().setFunctionNotice(what + QStringLiteral("; a duration is never negative, so it is 0."));
        x = 0;
    }
    const TCKey target(key);
    // Tested first, so a text key gets the number as plain text, even for a same-key link: 3.0 is
    // stored as "3".
    if (ParameterLink::isTextTargetKey(key, object))
        object.setValueForKey(TCValue(InspectorKeyTables::displayString(TCValue(x))), target);
    else if (absoluteWrite)
        object.setAbsoluteValueForKey(x, target);
    else
        object.setValueForKey(TCValue(x), target);
    return true;
}


double DocumentLinks::transferred(const TesselObject &object, const QString &key, const ParameterLink &link, double x)
{
    const QString &transfer = *link.transfer;
    // The failure records, the time budget and the notice are unguarded members that belong to the
    // main thread. On another thread the transfer runs without a budget, and a failure is neither
    // remembered nor announced.
    if (!isOnMainThread())
        return TransferFunctionCache::shared()->evaluate(transfer, x);
    const DependencyKey target{object.uuid(), key};
    // A remembered failure counts as long as transfer, source id and source key are all unchanged.
    // If one of them differs, the record is dropped and the transfer gets a new try.
    if (const auto failed = m_failedTransfers.constFind(target); failed != m_failedTransfers.constEnd()) {
        if (failed->transfer == transfer && failed->sourceID == link.sourceID && failed->sourceKey == link.sourceKey)
            return x;
        m_failedTransfers.erase(failed);
    }
    openTransferEdit();
    // The budget is shared by all transfers of the edit: after two that took 30 and 50 ms, the
    // next may run for 20 ms.
    const std::chrono::nanoseconds left = transferBudget - m_transferSpent;
    if (left <= std::chrono::nanoseconds::zero()) {
        // Not its fault: tried again at the next edit.
        ++m_transfersWithoutTime;
        publishTransferNotice();
        return x;
    }
    const auto began = std::chrono::steady_clock::now();
    const TransferFunctionCache::Outcome outcome = TransferFunctionCache::shared()->evaluateWithin(transfer, x, left);
    // Added before the outcome is looked at, so failed runs use up the budget too.
    m_transferSpent += std::chrono::steady_clock::now() - began;
    if (outcome.failure == TransferFunctionCache::Failure::none)
        return outcome.value;
    // Running out of time during the run is recorded like any other failure and outlasts the edit,
    // unlike the case above in which the transfer never started.
    m_failedTransfers.insert(target, FailedTransfer{transfer, link.sourceID, link.sourceKey});
    m_transferFailuresOfEdit.append({key + QStringLiteral(" on \u201C") + objectLabel(object) + QStringLiteral("\u201D"),
        failureReason(outcome.failure)});
    publishTransferNotice();
    return x;
}

// The totals are reset when an edit opens, not when it closes, so the first transfer after the
// event loop has turned starts with the full budget.
void DocumentLinks::openTransferEdit()
{
    if (m_transferEditOpen)
        return;
    m_transferEditOpen = true;
    m_transferSpent = std::chrono::nanoseconds::zero();
    m_transferFailuresOfEdit.clear();
    m_transfersWithoutTime = 0;
    // A zero timer fires once control is back in the event loop, so everything done before that
    // shares one budget. With the document as context, the callback is dropped if the document is
    // destroyed first.
    QTimer::singleShot(0, &m_document, [this] { m_transferEditOpen = false; });
}

// Builds the whole text anew from the edit's totals at each call, so the latest notice covers
// everything that has happened in the edit so far.
void DocumentLinks::publishTransferNotice()
{
    QString text;
    const qsizetype failures = m_transferFailuresOfEdit.size();
    if (failures == 1) {
        const auto &[what, reason] = m_transferFailuresOfEdit.first();
        text = QStringLiteral("The transfer of ") + what + u' ' + reason
            + QStringLiteral("; the link gives its source value until its transfer or its source changes.");
    } else if (failures > 1) {
        // Keeps the notice short: with 5 failures it names the first three and ends with "and 2
        // more".
        constexpr qsizetype named = 3;
        QStringList listed;
        for (qsizetype i = 0; i < std::min(failures, named); ++i)
            listed.append(m_transferFailuresOfEdit[i].first + QStringLiteral(" (") + m_transferFailuresOfEdit[i].second
                + u')');
        text = QString::number(failures) + QStringLiteral(" transfers gave their source values: ")
            + listed.join(QStringLiteral(", "));
        if (failures > named)
            text += QStringLiteral(" and ") + QString::number(failures - named) + QStringLiteral(" more");
        text += QStringLiteral("; each link gives its source value until its transfer or its source changes.");
    }
    if (m_transfersWithoutTime > 0) {
        if (!text.isEmpty())
            text += u' ';
        text += m_transfersWithoutTime == 1
            ? QStringLiteral("One more link found no time left for its transfer and gives its source value until the next edit.")
            : QString::number(m_transfersWithoutTime)
                + QStringLiteral(" more links found no time left for their transfers and give their source values "
                                 "until the next edit.");
    }
    m_document.notices().setFunctionNotice(text);
}

namespace {

/// The parent's links that read its own keys, by the key they write.
std::vector<std::pair<QString, ParameterLink>> selfLinks(const TesselObject &parent)
{
    std::vector<std::pair<QString, ParameterLink>> links;
    const QString parentID = parent.uuid();
    for (const TCKey &linkKey : keysEndingWith(parent, u"Link")) {
        // These keys also end in "Link"; without this test "volumeAutomationLink" would be taken
        // for the parameter link of a key "volumeAutomation".
        if (linkKey.view().endsWith(u"AutomationLink"))
            continue;
        // Drops the four letters of "Link": "volumeLink" gives "volume".
        QString key = linkKey.view().chopped(4).toString();
        std::optional<ParameterLink> link = ParameterLink::forObject(parent, key);
        if (link && link->sourceID == parentID)
            links.emplace_back(std::move(key), std::move(*link));
    }
    return links;
}

void stampSelfLinks(TesselDocument &document, TesselObject &child, const TesselObject &parent,
    const std::vector<std::pair<QString, ParameterLink>> &links)
{
    for (const auto &[key, link] : links) {
        // A link the child already has for this key wins over the inherited one.
        if (ParameterLink::forObject(child, key))
            continue;
        // The parent must hold both the written key and the key that is read, the latter in its
        // base form; otherwise the link is not passed on.
        if (!parent.hasValueForKey(key) || !parent.hasValueForKey(ParameterLink::baseKey(link.sourceKey)))
            continue;
        // The source is the child's own id: if the parent's "volume" reads the parent's "pan", the
        // child's "volume" will read the child's "pan". The transfer is carried over, while the
        // mode is set to additive whatever the parent's link holds.
        ParameterLinkWriting::setParameterLink(document, child, key,
            ParameterLink{child.uuid(), link.sourceKey, link.transfer, AutomationLinkMode::additive});
    }
}

} // namespace

void DocumentLinks::stampInheritedSelfLinks(const TesselObjectPtr &child, const TesselObject &parent)
{
    if (!child)
        return;
    // Targets are found through the index by id, so a link written on a child missing from it
    // would be skipped by evaluateTargets.
    if (!m_document.isIndexed(*child))
        m_upkeep.refreshTree();
    stampSelfLinks(m_document, *child, parent, selfLinks(parent));
}

void DocumentLinks::stampInheritedSelfLinks(
    const TesselObjectList &children, const TesselObject &parent, bool childrenIndexed)
{
    const std::vector<std::pair<QString, ParameterLink>> links = selfLinks(parent);
    // Even with nothing to stamp, a child missing from the index still leads to a refresh, as it
    // does in the single-child form.
    if (links.empty()) {
        // A refresh drops the index, so the one that a child missing from it asks for serves all.
        if (!childrenIndexed && std::any_of(children.begin(), children.end(), [&](const TesselObjectPtr &child) {
                return child && !m_document.isIndexed(*child);
            }))
            m_upkeep.refreshTree();
        return;
    }
    for (const TesselObjectPtr &child : children) {
        if (!child)
            continue;
        if (!childrenIndexed && !m_document.isIndexed(*child))
            m_upkeep.refreshTree();
        stampSelfLinks(m_document, *child, parent, links);
    }
}

std::optional<QString> DocumentLinks::deadLinkNotice(const QSet<QString> &before, const QSet<QString> &after)
{
    QStringList labels;
    // Keeps the labels that are new in `after`, so links that were already dead before the edit
    // are not announced again.
    for (const QString &label : after)
        if (!before.contains(label))
            labels.append(label);
    if (labels.isEmpty())
        return std::nullopt;
    // A set has no order of its own; sorting decides which three names are shown.
    std::stable_sort(labels.begin(), labels.end(), localizedStandardLess);
    // Five labels give the first three followed by an ellipsis, while the count in the sentence
    // remains 5.
    QString list = labels.mid(0, 3).join(QStringLiteral(", "));
    if (labels.size() > 3)
        list += QStringLiteral(", \u2026");
    if (labels.size() == 1)
        return QStringLiteral("A link now reads nothing: ") + list
            + QStringLiteral(". Its automation has no values left for the key it reads.");
    return QString::number(labels.size()) + QStringLiteral(" links now read nothing: ") + list
        + QStringLiteral(". Their automations have no values left for the keys they read.");
}
