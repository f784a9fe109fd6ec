/*
 * Names function results and lets them take over the ids of the objects they were copied from. A
 * copy is first marked with its source's id; after the run, adoption strips the marks and gives
 * each adoptable id to the first object in pre-order that carries it. Adoption made ahead also
 * keeps the earlier values, and must end either in giveBack, which restores them, or in
 * releaseKept, which frees them in slices.
 */
#include "TesselApp/Pool/FunctionResultIdentity.h"

#include "TesselApp/Document/FetchedAhead.h"
#include "TesselApp/Document/ObjectKeyScan.h"
#include "TesselApp/Pool/ObjectNumbering.h"

#include <TesselPluginAPI/Functions/Function.h>

#include <QtCore/QTimer>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Built once and reused, since marking inserts it for every object of a copied tree.
const TCKey &sourceMarkKey()
{
    static const TCKey key(TesselObjectSourceIDKey);
    return key;
}

// The parent comes before its children and siblings go in order, which decides which object counts
// as first or last when ids repeat. It recurses once per level of the tree.
template <class Visit> void visitPreOrder(const TesselObjectPtr &object, Visit &visit)
{
    visit(object);
    for (const TesselObjectPtr &child : object->subObjects())
        visitPreOrder(child, visit);
}

} // namespace

QString FunctionResultIdentity::functionResultSuffix(const Function &function, const QString &name)
{
    if (const QString own = function.resultSuffix(); !own.isEmpty())
        return own;
    if (const QString derived = Function::resultSuffixForName(name); !derived.isEmpty())
        return derived;
    return name;
}

// With inputs "kick" and "snare" and suffix "rev", an output called "snare" becomes "snare_rev".
// One without a name, called "untitled" or carrying a name that tesselNumber recognises takes the
// first input's name, "kick_rev". Another name, such as "mix", is left as it is.
std::optional<QString> FunctionResultIdentity::functionResultName(
    const std::optional<QString> &output, const QStringList &copiedInputs, const QString &suffix)
{
    if (copiedInputs.isEmpty())
        return std::nullopt;
    const QString joined = QStringLiteral("_") + suffix;
    if (output && copiedInputs.contains(*output))
        return *output + joined;
    if (!output || *output == QLatin1StringView("untitled") || ObjectNumbering::tesselNumber(output))
        return copiedInputs.front() + joined;
    return std::nullopt;
}

void FunctionResultIdentity::markSources(TesselObject &copy, const TesselObject &original)
{
    copy.dictionary().insert(sourceMarkKey(), TCValue(original.uuid()));
    const TesselObjectList &copies = copy.subObjects();
    const TesselObjectList &originals = original.subObjects();
    // When the child counts differ, the surplus children stay unmarked: with 3 copies and 2
    // originals, the third copy gets no mark.
    const std::size_t paired = std::min(copies.size(), originals.size());
    for (std::size_t i = 0; i < paired; ++i)
        markSources(*copies[i], *originals[i]);
}

QHash<QString, TesselObjectPtr> FunctionResultIdentity::subtreeIndex(const TesselObjectList &objects)
{
    QHash<QString, TesselObjectPtr> index;
    auto store = [&index](const TesselObjectPtr &object) {
        if (QString id = object->uuid(); !id.isEmpty())
            index.insert(std::move(id), object);
    };
    for (const TesselObjectPtr &object : objects)
        visitPreOrder(object, store);
    return index;
}

QSet<QString> FunctionResultIdentity::subtreeIDs(const TesselObjectList &objects)
{
    QSet<QString> ids;
    ids.reserve(qsizetype(objects.size()));
    auto store = [&ids](const TesselObjectPtr &object) {
        if (QString id = object->uuid(); !id.isEmpty())
            ids.insert(std::move(id));
    };
    visitFetchingAhead(objects, 16, [&](const TesselObjectPtr &object) { visitPreOrder(object, store); });
    return ids;
}

// Walks with its own stack and stops at the first lock found. The ancestor check is skipped only
// while neighbouring objects share a parent, so a list that alternates between parents climbs
// again at each change.
bool FunctionResultIdentity::locksAnyKey(const TesselObjectList &objects)
{
    const TesselObject *checkedParent = nullptr;
    std::vector<const TesselObject *> pending;
    for (const TesselObjectPtr &object : objects) {
        // Siblings share their ancestors, which are looked at once.
        if (const TesselObjectPtr parent = object->superObject(); parent && parent.get() != checkedParent) {
            checkedParent = parent.get();
            for (TesselObjectPtr above = parent; above; above = above->superObject())
                if (!above->ownLockedKeys().isEmpty())
                    return true;
        }
        pending.push_back(object.get());
        while (!pending.empty()) {
            const TesselObject *visited = pending.back();
            pending.pop_back();
            if (!visited->ownLockedKeys().isEmpty())
                return true;
            for (const TesselObjectPtr &child : visited->subObjects())
                pending.push_back(child.get());
        }
    }
    return false;
}

QSet<QString> FunctionResultIdentity::adoptSourceIdentities(
    const TesselObjectList &objects, const QSet<QString> &adoptable)
{
    QSet<QString> adopted;
    adopted.reserve(adoptable.size());
    auto adopt = [&](const TesselObjectPtr &object) {
        TCDictionary &values = object->dictionary();
        const TCValue *mark = values.find(TesselObjectSourceIDKey);
        if (!mark || !mark->isText())
            return;
        // Copied out before the removal below, because the mark points into the dictionary that is
        // about to change.
        const QString sourceID = mark->text();
        // Removed before the checks, so a mark whose id cannot be adopted does not stay behind
        // either.
        values.remove(TesselObjectSourceIDKey);
        // An empty mark (a source without an id) names nothing that could live on; an id taken
        // already is not taken again (one look-up: the set grows only when it was not).
        if (sourceID.isEmpty() || !adoptable.contains(sourceID))
            return;
        const qsizetype taken = adopted.size();
        adopted.insert(sourceID);
        // An unchanged size means the id was in the set already: the second copy of one source
        // loses its mark but keeps its own id.
        if (adopted.size() == taken)
            return;
        object->adoptIdentity(sourceID);
    };
    visitFetchingAhead(objects, 16, [&](const TesselObjectPtr &object) { visitPreOrder(object, adopt); });
    return adopted;
}

// The order matters: values are kept first, then the ids are adopted, and only then are the
// results read, so that the id comparison sees the adopted ids.
FunctionResultIdentity::Adoption FunctionResultIdentity::adoptAhead(
    const TesselObjectList &objects, const QSet<QString> &adoptable, const QStringList &targetIDs)
{
    Adoption adoption;
    // The values are shared until the adoption writes them: keeping them costs a reference each.
    auto keep
        = [&adoption](const TesselObjectPtr &object) { adoption.before.emplace_back(object, object->dictionary()); };
    for (const TesselObjectPtr &object : objects)
        visitPreOrder(object, keep);
    adoption.adopted = adoptSourceIdentities(objects, adoptable);
    // Counts must agree before positions are compared. Targets "a", "b" match results that hold
    // "a", "b" in that order; "b", "a", or a result with children, ends the loop with false.
    adoption.takesTargetIDsInOrder = qsizetype(objects.size()) == targetIDs.size();
    for (std::size_t i = 0; adoption.takesTargetIDsInOrder && i < objects.size(); ++i) {
        const TCValue *id = objects[i]->dictionary().find(u"id");
        adoption.takesTargetIDsInOrder
            = objects[i]->subObjects().empty() && id && id->isText() && id->textView() == targetIDs[qsizetype(i)];
    }
    bool holdsLinkKeys = false;
    auto scan = [&holdsLinkKeys](const TesselObjectPtr &object) {
        const TCDictionary &values = object->dictionary();
        // Once one key has matched, the remaining objects are still visited but their keys are not
        // searched.
        holdsLinkKeys = holdsLinkKeys || std::any_of(values.begin(), values.end(), [](const TCDictionaryEntry &entry) {
            return keyEndsWith(entry.key.view(), u"Link");
        });
    };
    for (const TesselObjectPtr &object : objects)
        visitPreOrder(object, scan);
    adoption.holdsLinkKeys = holdsLinkKeys;
    return adoption;
}

void FunctionResultIdentity::giveBack(Adoption &adoption)
{
    for (auto &[object, values] : adoption.before) {
        object->dictionary() = std::move(values);
        // The dictionary was replaced as a whole, so XML cached from the adopted values must not
        // be used again.
        object->invalidateXMLCache();
    }
    // Also returns the two flags to their defaults, so holdsLinkKeys is true again and no finding
    // about the adopted values survives.
    adoption = {};
}

// Moves the kept values and ids into a shared holder and drops the object references at once; the
// two flags stay readable. With 10000 values, three turns free 4096, 4096 and 1808, and the third
// also starts on the ids. The turns come from zero-length timers, so the calling thread needs a
// running event loop.
void FunctionResultIdentity::releaseKept(Adoption &adoption)
{
    struct Kept
    {
        std::vector<TCDictionary> values;
        QSet<QString> adopted;
        std::optional<QSet<QString>::const_iterator> next;
    };
    auto kept = std::make_shared<Kept>();
    kept->values.reserve(adoption.before.size());
    for (auto &[object, values] : adoption.before)
        kept->values.push_back(std::move(values));
    kept->adopted = std::move(adoption.adopted);
    adoption.before.clear();
    adoption.adopted = {};
    // A slice a turn on this thread: freed in one piece they held it as long as half a take-in, and
    // freed on another thread they contend for the counts of the values the results share.
    constexpr std::size_t slice = 4096;
    // The function holds itself only weakly, as a strong reference would be a cycle that never
    // frees. The pending timer owns it, so when no further turn is queued, the function and the
    // holder go away together.
    auto step = std::make_shared<std::function<void()>>();
    *step = [kept, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        for (std::size_t n = 0; n < slice && !kept->values.empty(); ++n)
            kept->values.pop_back();
        // Erased from where the last slice stopped: the first entry of a hash is found by walking
        // its buckets from the start, past every one a slice before emptied.
        if (kept->values.empty() && !kept->adopted.isEmpty() && !kept->next)
            kept->next = kept->adopted.cbegin();
        // Erasing answers the following position, which is carried over to the next turn.
        for (std::size_t n = 0; n < slice && kept->next && *kept->next != kept->adopted.cend(); ++n)
            kept->next = kept->adopted.erase(*kept->next);
        if (kept->next && *kept->next == kept->adopted.cend())
            kept->adopted = {};
        if (kept->values.empty() && kept->adopted.isEmpty())
            return;
        // The timer callback now running still holds the function, so the lock succeeds and the
        // next timer takes its own reference.
        if (const std::shared_ptr<std::function<void()>> next = weakStep.lock())
            QTimer::singleShot(0, [next] { (*next)(); });
    };
    if (!kept->values.empty() || !kept->adopted.isEmpty())
        QTimer::singleShot(0, [step] { (*step)(); });
}
