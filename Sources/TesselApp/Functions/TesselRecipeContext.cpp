/*
 * Lets a recipe build and rebuild its part of a document, one cook at a time. beginCooking opens
 * an undo group and takes snapshots, roleNamed and leafForKey find or create what the recipe asks
 * for, finishRole deletes the leaves it no longer asked for, and endCookingNamed registers the
 * restore and closes the group. Between calls the context keeps a map from key to alias and a set
 * of touched keys for each role; undo and redo change the tree behind these, so both make it
 * forget them.
 */
#include "TesselApp/Functions/TesselRecipeContext.h"

#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/SequenceNormalization.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/TCUndoManager.h>

#include <functional>
#include <limits>
#include <vector>

size_t RecipeKeyHash::operator()(const TCValue &key) const noexcept
{
    // Keys that isEquivalent calls equal must hash alike, or a map could hold both. Integer 1,
    // real 1.0 and true all go through the double 1.0, and -0.0 is turned into 0.0.
    if (key.isNumber() || key.isBoolean()) {
        const double number = key.realValue();
        return std::hash<double>()(number == 0 ? 0.0 : number);
    }
    if (key.isText())
        return key.hash();
    // Containers compare by equivalence all the way down; their kind is hash enough for keys.
    return size_t(key.type()) * 0x9e3779b97f4a7c15ull;
}

void loadRecipeParameters(const TCDictionary &parameters, Recipe &recipe)
{
    for (qsizetype i = 0; i < parameters.size(); ++i)
        recipe.setValueForKey(parameters.valueAt(i).deepCopy(), parameters.keyAt(i).string());
}

TesselRecipeContext::TesselRecipeContext(
    TesselDocument &document, std::shared_ptr<Pot> pot, AliasSequencePtr jelly, TesselObjectPtr pantry)
    : m_document(&document)
    , m_pot(std::move(pot))
    , m_jelly(std::move(jelly))
    , m_pantry(std::move(pantry))
{
    // The document as receiver ends the connections if it is destroyed first. The lambda holds a
    // bare this, so the destructor must cut them if the context goes first.
    if (TCUndoManager *undo = document.undoManager.data())
        for (auto signal : {&TCUndoManager::didUndoChange, &TCUndoManager::didRedoChange})
            m_undoWatch.append(QObject::connect(undo, signal, &document, [this] { forgetTree(); }));
}

TesselRecipeContext::~TesselRecipeContext()
{
    for (const QMetaObject::Connection &watch : std::as_const(m_undoWatch))
        QObject::disconnect(watch);
}

void TesselRecipeContext::forgetTree()
{
    // The next leafForKey reads the aliases afresh from the role; a kept map could hand out
    // objects no longer in the tree.
    m_keyToAlias.clear();
    m_touchedThisPass.clear();
    m_nextJellyNumber.reset();
    m_affectedObjectIDs.reset();
    // The jelly and the pantry may have been replaced by their restored forms.
    if (m_document) {
        const TesselDocument::ObjectIndex &index = m_document->objectIndex();
        if (auto jelly = std::dynamic_pointer_cast<AliasSequence>(index.value(m_jelly->uuid())))
            m_jelly = std::move(jelly);
        if (TesselObjectPtr pantry = index.value(m_pantry->uuid()))
            m_pantry = std::move(pantry);
    }
}

const QSet<QString> &TesselRecipeContext::affectedObjectIDs()
{
    if (!m_affectedObjectIDs)
        m_affectedObjectIDs = QSet<QString>{m_jelly->uuid(), m_pantry->uuid()};
    return *m_affectedObjectIDs;
}

qint64 TesselRecipeContext::takeJellyNumber()
{
    if (!m_nextJellyNumber) {
        // The pool is searched once, then the count goes on from memory: a highest of 7 gives 8,
        // then 9. At the qint64 maximum it stops counting up instead of overflowing.
        const qint64 highest = m_document ? m_document->pool().highestExistingNumber(QStringLiteral("jelly")) : 0;
        m_nextJellyNumber = highest < std::numeric_limits<qint64>::max() ? highest + 1 : highest;
    }
    const qint64 number = *m_nextJellyNumber;
    if (number < std::numeric_limits<qint64>::max())
        ++*m_nextJellyNumber;
    return number;
}

void TesselRecipeContext::registerCreatedUndo(const QString &id)
{
    TCUndoManager *undo = m_document ? m_document->undoManager.data() : nullptr;
    if (undo == nullptr)
        return;
    // The undo step may outlive the document, so it holds a weak pointer and an ID, not the
    // objects.
    const QPointer<TesselDocument> document = m_document;
    // A lock set after the cook must not block taking back what the cook made.
    undo->registerUndo(document.data(), [document, id] {
        if (!document || !isOnMainThread())
            return;
        document->pool().deleteCreatedTreeNode(id);
    });
}

AliasSequencePtr TesselRecipeContext::roleNamed(const QString &name, const AliasSequencePtr &parent)
{
    // A null parent means directly under the jelly, and of several roles with one name the first
    // child wins.
    const AliasSequencePtr &under = parent ? parent : m_jelly;
    for (const TesselObjectPtr &child : under->subObjects()) {
        auto role = std::dynamic_pointer_cast<AliasSequence>(child);
        if (!role)
            continue;
        const TCValue roleName = role->valueForKey(u"name");
        if (roleName.isText() && roleName.textView() == name)
            return role;
    }
    AliasSequencePtr role = TesselObject::make<AliasSequence>();
    role->setValueForKey(TCValue(name), TCKey(u"name"));
    under->addSubObject(role, false);
    if (!m_document)
        return role;
    m_document->pool().notePoolMutatedByRecipe(affectedObjectIDs());
    registerCreatedUndo(role->uuid());
    return role;
}

// The reference points into m_keyToAlias, so it holds only until that hash is changed, by loading
// another role or by forgetTree.
TesselRecipeContext::AliasesByKey &TesselRecipeContext::ensureKeyMapLoaded(const AliasSequence &role)
{
    const QString roleID = role.uuid();
    auto found = m_keyToAlias.find(roleID);
    if (found != m_keyToAlias.end())
        return found.value();
    AliasesByKey aliases;
    for (const TesselObjectPtr &child : role.subObjects()) {
        auto alias = std::dynamic_pointer_cast<Alias>(child);
        if (!alias)
            continue;
        const TCValue key = alias->valueForKey(u"recipeKey");
        // An alias without a recipeKey is left out of the loaded map, and finishRole goes by that
        // map. For equal keys the later child wins.
        if (!key.isNull())
            aliases.insert_or_assign(key, alias);
    }
    return m_keyToAlias.insert(roleID, std::move(aliases)).value();
}

TesselObjectPtr TesselRecipeContext::leafForKey(const TCValue &key, const AliasSequencePtr &role)
{
    if (!role || !m_document)
        return nullptr;
    // Marked before the lookup so that a reused leaf and a new one both survive finishRole.
    m_touchedThisPass[role->uuid()].insert(key);
    AliasesByKey &aliases = ensureKeyMapLoaded(*role);

    // An alias whose leaf is no longer indexed does not count as found: the code goes on to make a
    // new pair, which takes over the key in the map.
    if (auto found = aliases.find(key); found != aliases.end()) {
        const TCValue target = found->second->targetID();
        if (target.isText())
            if (TesselObjectPtr leaf = m_document->objectIndex().value(target.text())) {
                m_document->pool().notePoolValueMutatedByRecipe(affectedObjectIDs());
                return leaf;
            }
    }

    TesselObjectPtr leaf = TesselObject::make<TesselObject>();
    m_pantry->addSubObject(leaf, false);
    auto alias = TesselObject::make<Alias>();
    alias->setTargetID(TCValue(leaf->uuid()));
    alias->setValueForKey(key.deepCopy(), TCKey(u"recipeKey"));
    alias->setValueForKey(TCValue(QStringLiteral("jelly") + QString::number(takeJellyNumber())), TCKey(u"name"));
    role->addSubObject(alias, false);
    m_document->pool().notePoolMutatedByRecipe(affectedObjectIDs());
    aliases.insert_or_assign(key.deepCopy(), alias);

    // Undo runs these last first: the alias goes, then its leaf.
    registerCreatedUndo(leaf->uuid());
    registerCreatedUndo(alias->uuid());
    return leaf;
}

void TesselRecipeContext::finishRole(const AliasSequencePtr &role)
{
    if (!role || !m_document)
        return;
    const QString roleID = role->uuid();
    // A role missing from the hash gives an empty set, so finishing it without any leafForKey call
    // drops every leaf in its map.
    const KeySet touched = m_touchedThisPass.value(roleID);
    AliasesByKey &aliases = ensureKeyMapLoaded(*role);
    // Erasing inside the loop would invalidate its iterator, so the keys are collected first. With
    // keys 1, 2 and 3 in the map and 1 and 2 touched, only 3 ends up here.
    std::vector<TCValue> dropped;
    for (const auto &[key, alias] : aliases) {
        const TCValue target = alias->targetID();
        if (touched.contains(key)) {
            if (!target.isText())
                continue;
            if (const TesselObjectPtr leaf = m_document->objectIndex().value(target.text())) {
                // The alias mirrors its leaf's start and duration, which the recipe may have set
                // after leafForKey returned the leaf.
                alias->setValueForKey(leaf->valueForKey(u"start").deepCopy(), TCKey(u"start"));
                alias->setValueForKey(leaf->valueForKey(u"duration").deepCopy(), TCKey(u"duration"));
            }
            continue;
        }
        dropped.push_back(key);
    }
    DocumentPool &pool = m_document->pool();
    for (const TCValue &key : dropped) {
        auto found = aliases.find(key);
        // This copy keeps the alias alive while it is taken out of the tree and the map.
        const std::shared_ptr<Alias> alias = found->second;
        const TCValue target = alias->targetID();
        if (target.isText())
            pool.deleteTreeNode(target.text(), true);
        pool.deleteTreeNode(alias->uuid(), true);
        aliases.erase(found);
    }
    // The next pass starts with nothing touched; otherwise keys from this one would save leaves
    // the recipe has stopped asking for.
    m_touchedThisPass.remove(roleID);
    pool.flushPendingRecipeRevision();
}

void TesselRecipeContext::setParameterValue(const TCValue &value, const QString &key, Recipe &recipe)
{
    recipe.setValueForKey(value, key);
    if (m_document)
        m_document->pool().setPotParameter(
            m_pot->uuid(), key, value.isNull() ? std::nullopt : std::optional<TCValue>(value));
}

void TesselRecipeContext::beginCooking()
{
    TCUndoManager *undo = m_document ? m_document->undoManager.data() : nullptr;
    if (undo == nullptr)
        return;
    undo->beginUndoGrouping();
    // Cooks can nest: each call opens a group, but the outermost one takes the snapshots and notes
    // its level. If that is level 1, an inner end at level 2 does not match and leaves the restore
    // to the outer one.
    if (!m_beforeCook) {
        m_cookLevel = undo->groupingLevel();
        m_beforeCook.emplace(DocumentPool::snapshotBlob(*m_jelly), DocumentPool::snapshotBlob(*m_pantry));
        m_outsideBeforeCook = snapshotOutsideHolders();
    }
}

QList<std::pair<QString, SubtreeSnapshot>> TesselRecipeContext::snapshotOutsideHolders()
{
    QList<std::pair<QString, SubtreeSnapshot>> holders;
    const QSet<QString> leafIDs = TesselDocument::idsInSubtree(*m_pantry);
    if (leafIDs.isEmpty())
        return holders;
    // What the jelly's and the pantry's own snapshots give back already.
    QSet<QString> inside = TesselDocument::idsInSubtree(*m_jelly);
    inside.unite(leafIDs);
    QSet<QString> seen;
    // An alias sequence emptied by the cook goes with its aliases, so the holder taken is the
    // nearest one above that stays where the undo looks for it.
    const auto addHolderOf = [&](TesselObjectPtr object) {
        if (!object || inside.contains(object->uuid()))
            return;
        // For an alias in an alias sequence inside a plain sequence, the climb ends at the plain
        // sequence. An alias sequence with no parent is taken itself.
        while (object && object->superObject() && std::dynamic_pointer_cast<AliasSequence>(object))
            object = object->superObject();
        if (!object || seen.contains(object->uuid()))
            return;
        seen.insert(object->uuid());
        holders.append({object->uuid(), DocumentPool::snapshotBlob(*object)});
    };
    const TesselDocument::ObjectIndex &index = m_document->objectIndex();
    for (const std::shared_ptr<Alias> &alias : m_document->cachedAliases()) {
        const TCValue target = alias->targetID();
        if (target.isText() && leafIDs.contains(target.text()) && m_document->isIndexed(*alias))
            addHolderOf(alias->superObject());
    }
    // Here the climb starts at the object carrying the link, not at its parent; one the index
    // lacks comes back null and is skipped.
    for (const ClearedAutomationLink &link : m_document->pool().automationLinks(leafIDs))
        addHolderOf(index.value(link.objectID));
    return holders;
}

void TesselRecipeContext::endCookingNamed(const QString &actionName)
{
    TCUndoManager *undo = m_document ? m_document->undoManager.data() : nullptr;
    if (undo == nullptr)
        return;
    // Registered last, the restore runs first: the jelly and the pantry come back whole, own
    // values (their durations among them) and children in their order, and the single deletes and
    // creations of the cook find nothing left to do.
    if (m_beforeCook && undo->groupingLevel() == m_cookLevel) {
        // Sized to what the cook left in them, as every other edit of a sequence leaves it.
        normalizeSequence(*m_pantry);
        normalizeSequence(*m_jelly);
        // Taking the snapshots out leaves m_beforeCook empty, which is what makes the next
        // beginCooking take new ones.
        const auto [jelly, pantry] = *std::exchange(m_beforeCook, std::nullopt);
        QList<std::pair<QString, SubtreeSnapshot>> restored{{m_pantry->uuid(), pantry}};
        restored.append(std::exchange(m_outsideBeforeCook, {}));
        if (jelly.isValid() && pantry.isValid())
            m_document->pool().registerSubtreeUndo(
                m_jelly->uuid(), jelly, m_document->strips().selection(), restored, {}, {});
    }
    undo->setActionName(actionName);
    undo->endUndoGrouping();
}

void TesselRecipeContext::reportProgress(double, const QString &) { }

void TesselRecipeContext::reportError(const QString &message)
{
    m_reportedErrors.append(message);
}
