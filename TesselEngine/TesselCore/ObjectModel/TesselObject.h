#pragma once

#include "TesselCore/ObjectModel/TesselObjectKinds.h"
#include "TesselCore/TCValue.h"

#include <QtCore/QSet>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TesselObject;
namespace TODetail {
class PlainFormReader;
}
using TesselObjectPtr = std::shared_ptr<TesselObject>;
using TesselObjectWeakPtr = std::weak_ptr<TesselObject>;
using TesselObjectList = std::vector<TesselObjectPtr>;

/// Posted on TCNotificationCenter::defaultCenter() for every stored change of a value; sender = the
/// object, userInfo { "key": the key (text) }.
extern const QString TesselObjectDidChangeValueNotification;
/// Posted by addSubObject; sender = the parent, the notification's object = the added child
/// (`notification.object<TesselObject>()`).
extern const QString TesselObjectDidAddSubObjectNotification;
/// Posted by `addSubObject` when it refuses a child whose subtree would nest too deeply: the sender
/// is the would-be parent, the object the child.
extern const QString TesselObjectDidRefuseSubObjectNotification;
/// "_sourceID": the transient tag of function inputs and results; never saved.
extern const QString TesselObjectSourceIDKey;

/// The base object of every document: one value dictionary of text keys, the children, a weak
/// parent link, the two revision counters and the cached dictionary form.
///
/// Objects are made only through `make<T>()` or the kinds table (construction, then `init`, since
/// "type" needs the most derived kind). Document objects are used on the main thread; a detached
/// tree may be used by one other thread at a time. Observers of the notifications may write back
/// into the object that posted: nothing here holds an iterator across a post.
class TesselObject : public std::enable_shared_from_this<TesselObject>
{
protected:
    /// Only TesselObject can make one, so objects cannot be built around `make`.
    struct ConstructionKey
    {
    private:
        ConstructionKey() = default;
        friend class TesselObject;
    };

public:
    explicit TesselObject(ConstructionKey);
    virtual ~TesselObject();
    TesselObject(const TesselObject &) = delete;
    TesselObject &operator=(const TesselObject &) = delete;

    /// A new object of kind T with its initial values.
    template <class T = TesselObject> static std::shared_ptr<T> make()
    {
        return std::static_pointer_cast<T>(makeForKindFromForm(&construct<T>, nullptr));
    }

    /// A new object of kind T filled from a dictionary form, children included (each child of the
    /// kind its own "type" names).
    template <class T = TesselObject> static std::shared_ptr<T> makeFromXMLDictionary(const TCDictionary &form)
    {
        return std::static_pointer_cast<T>(makeForKindFromForm(&construct<T>, &form));
    }

    // ---------------------------------------------------------------------------------------------
    // Kinds

    /// The kind (class) name; not the stored "type" value.
    virtual QString getType() const;
    QString type() const { return getType(); }
    bool isOfType(QStringView name) const { return getType() == name; }
    bool isOneOfTypesInArray(const QStringList &names) const;
    /// The kind name for a plain TesselObject, else the direct base kind.
    QString getSuperType() const;

    /// The "name" when it is text, else "<Kind UUID>".
    QString description() const;
    /// Writes "TesselObject: log: %@" with the value dictionary to the log.
    void log() const;

    // ---------------------------------------------------------------------------------------------
    // Values

    /// The stored value; "dictionary" gives the value dictionary, "isFolded" a boolean; text under
    /// "frequency" and "frequencyB" reads as a real. "object", "superObject" and "subObjects" are
    /// served by `shared_from_this()`, `superObject()` and `subObjects()` and give null here.
    TCValue valueForKey(QAnyStringView key) const;
    /// Whether `valueForKey` gives a value; also answers for "object", "superObject", "subObjects".
    bool hasValueForKey(QAnyStringView key) const;
    /// The keys of the value dictionary, "subObjects" and "id" included.
    QStringList allKeys() const;
    /// The value dictionary itself. Writing into it bypasses every rule of the model.
    TCDictionary &dictionary() { return m_values; }
    const TCDictionary &dictionary() const { return m_values; }
    /// The stored "duration", unconverted.
    TCValue duration() const;
    /// start + duration as a real (missing values count 0).
    double end() const;
    /// 10^(volume/20) as a real; integer 0 when "volume" is missing.
    TCValue amplitude() const;

    /// The one general write (clamping, pitch coupling, resizing, caches, notification, follow-ups).
    void setValueForKey(const TCValue &value, const TCKey &key);
    /// `object->setValueForKey(valueOf(*object), key)` for each of `objects` in turn, with the same
    /// values stored and the same notifications posted in the same order, except that the values of
    /// leaves (objects without children) are all stored before the first notification is posted:
    /// those of a large list in chunks at once, on several threads (where `valueOf` is called, so
    /// it may only read). For callers whose observers carry no object's change into another's.
    static void setValuesForKey(
        const TesselObjectList &objects, const TCKey &key, const std::function<TCValue(const TesselObject &)> &valueOf);
    /// Puts back a saved value whose neighbours are put back as well: clamped and notified like
    /// `setValueForKey`, but a resizing sequence does not rescale its children and no other key
    /// follows (the pitch keys go through their setters with update false). Derived values are the
    /// caller's `update()`.
    void restoreValueForKey(const TCValue &value, const TCKey &key);
    /// Removes the key (whether or not present), invalidates, and posts the change notification.
    void removeObjectForKey(const TCKey &key);
    /// The clamping rules of "start", "opacity", "autoExp" and "panExp". A number that is not finite
    /// under one of those keys or "duration" gives none: it is not stored, the key keeps its value.
    static TCValue constrainValueForKey(const TCValue &value, QAnyStringView key);
    /// "start", "duration", "opacity", "autoExp" and "panExp": the keys with a range or a time meaning.
    static bool isRangedOrTimeKey(QAnyStringView key);
    /// What reading a form does with those keys: a non-finite number read for one of them gives way
    /// to the key's initial value (or no value when it has none).
    static void keepInitialValuesForNonFiniteNumbers(TCDictionary &values, const TCDictionary &initial);
    /// One value that reading a form replaced: the object's name (or id), the key and the number.
    struct ReplacedNonFiniteNumber
    {
        QString object;
        QString key;
        double number = 0;
    };
    /// While set, reading forms on this thread notes there every number that gave way to its
    /// key's initial value, so an open can say what it repaired. Null stops the noting.
    static void noteReplacedNonFiniteNumbersIn(std::vector<ReplacedNonFiniteNumber> *log);

    // Offsets, nearest values and locks

    /// The key's values summed over all ancestors (0 at the top).
    double offsetForKey(QAnyStringView key) const;
    double absoluteValueForKey(QAnyStringView key) const;
    void setAbsoluteValueForKey(double value, const TCKey &key);
    TCValue nearestValueForKey(QAnyStringView key) const;
    bool canCreateOffsetForKey(QAnyStringView key) const;

    bool isLocked() const;
    bool isEffectivelyLocked() const;
    QStringList ownLockedKeys() const;
    QStringList lockedKeysIncludingAncestors() const;
    QSet<QString> effectivelyLockedKeys() const;
    bool isKeyEffectivelyLocked(const QString &key) const;
    static QSet<QString> keysLockedTogetherWithKey(const QString &key);
    static bool isCoreProtectedKey(QAnyStringView key);
    /// "start", "volume", "pitch", "frequency".
    static const QStringList &defaultOffsetKeys();

    // ---------------------------------------------------------------------------------------------
    // Pitch coupling and glissando

    static double referenceFrequency();
    /// Values not above 0 are ignored.
    static void setReferenceFrequency(double frequency);
    static double fToMD(double frequency);
    static std::int64_t fToM(double frequency);
    static std::int64_t fToC(double frequency);
    static double mToF(double pitch);
    static double centDifferenceBetweenFrequency(double a, double b);

    void setFrequency(const TCValue &value, bool update);
    void setPitch(const TCValue &value, bool update);
    void setCent(const TCValue &value, bool update);
    void setPitchF(const TCValue &value, bool update);

    void updateGlissando();
    void updatePitchRange();
    void updateFrequencyB();
    void updatePitchSlope();
    double computedPitchSlope() const;
    void applyEditedPitchSlope();
    void switchGlissandoDirection();
    void makeGlissandoFlat();
    void createFreqEntry();
    void createFreqBEntry();

    // ---------------------------------------------------------------------------------------------
    // Tree

    /// The children, read-only.
    const TesselObjectList &subObjects() const { return m_children; }
    /// The children for editing; every call counts as a change of the subtree.
    TesselObjectList &mutableSubObjects();
    std::size_t subObjectsCount() const { return m_children.size(); }
    /// The deepest level an object may sit at (a top-level object is at level 0). The document file
    /// and the recursive walks over forms are bounded; a tree within this level always saves and
    /// reopens, and its walks stay well within any thread's stack.
    static constexpr int maximumTreeLevel = 2048;
    /// Attaches the child at the end. False, and nothing changes, for a child already here, one that
    /// would make a cycle, or one whose subtree would then reach below `maximumTreeLevel`.
    bool addSubObject(const TesselObjectPtr &child, bool update);
    /// Whether the child's subtree can hang below this object within `maximumTreeLevel`.
    bool canHoldSubtreeOf(const TesselObject &child) const;
    /// The number of ancestors.
    int treeLevel() const;
    /// 0 for an object without children, else 1 + the largest height among them.
    int subtreeHeight() const;
    void removeSubObject(const TesselObjectPtr &child, bool update);
    void moveSubObject(const TesselObjectPtr &child, std::size_t index);
    TesselObjectPtr superObject() const { return m_parent.lock(); }
    /// Sets the parent link only (no list change, no notification).
    void setSuperObject(const TesselObjectPtr &parent) { m_parent = parent; }
    bool isChild() const { return !m_parent.expired(); }
    /// Whether `parent` is this object's parent, without taking a reference to it: no count changes
    /// in memory the object shares with its siblings.
    bool isSubObjectOf(const std::weak_ptr<const TesselObject> &parent) const
    {
        return !parent.expired() && !m_parent.owner_before(parent) && !parent.owner_before(m_parent);
    }
    bool isFolded() const { return !m_children.empty(); }
    bool containsFoldedSubObjects() const;
    bool isSuperOf(const TesselObject *other) const;
    TesselObjectPtr nearestAncestorWithIdIn(const QSet<QString> &ids) const;
    /// Recomputes what follows from the children (the duration).
    void update() { updateDuration(); }
    /// `updateDuration` with the children's latest end found already (-1 without children).
    void updateDurationTo(double latestChildEnd);
    void updateDuration();

    // Identity, revisions, caches

    QString uuid() const;
    void adoptIdentity(const QString &newID);
    std::uint64_t valueRevision() const { return m_valueRevision.load(std::memory_order_relaxed); }
    std::uint64_t subtreeRevision() const { return m_subtreeRevision.load(std::memory_order_relaxed); }
    /// The object's own writes of what follows from its children (a container's duration): each
    /// counts on the subtree revision but not on the value revision, as an edit of the list does.
    std::uint64_t derivedRevision() const { return m_derivedRevision.load(std::memory_order_relaxed); }
    void invalidateXMLCacheChangingValues(bool changesValues);
    void invalidateXMLCache() { invalidateXMLCacheChangingValues(true); }
    /// Replaces the "sourceID" of self links (keys ending in "Link") from oldID to newID, directly.
    static void remapSelfLinks(TCDictionary &values, const QString &oldID, const QString &newID);

    // Copies and comparisons

    /// A deep copy: new ids at every level, containers copied, self links remapped.
    TesselObjectPtr copy() const;
    /// A copy of the values (but "id", "subObjects" and keys ending in "Offset") without children.
    TesselObjectPtr copyWithoutSubs() const;
    bool isStructurallyEqualTo(const TesselObject *other) const;
    bool isEquivalentTo(const TesselObject *other, bool local, const QStringList &ignoredKeys = {}) const;
    bool checkObjectForEqualityWithKeys(const TesselObject *other, const QStringList &keys) const;

    // ---------------------------------------------------------------------------------------------
    // Dictionary form

    /// The saved form: values without "xmlDictionary" and "_sourceID", children sorted by start.
    /// A snapshot: nothing the caller does to it reaches the object or its cache.
    virtual TCDictionary xmlDictionary() const;
    /// A new object of the kind the form's "type" names (legacy names resolved), else a plain one.
    static TesselObjectPtr objectFromXMLDictionary(const TCDictionary &form);
    /// The same for a form the caller gives up (a document just read): a plain object's values
    /// take over the form's own storage where reading key by key would only reorder its keys.
    static TesselObjectPtr objectFromOwnedXMLDictionary(TCDictionary &&form);
    /// The objects of the dictionary forms in the list, in its order (other elements are passed
    /// over), read as `objectFromOwnedXMLDictionary` reads each: the caller gives the forms up.
    /// Objects whose forms carry no "date", here and in `objectFromOwnedXMLDictionary`, are dated
    /// when the reading began, one date for all.
    static TesselObjectList objectsFromOwnedXMLDictionaries(TCArray &forms);
    bool canRestoreChildrenInPlaceFrom(const TCDictionary &form) const;
    /// `latestChildEnd`, when given, receives the latest end among the children as restored (-1
    /// without children), what `updateDuration` would find.
    bool restoreChildrenInPlaceFromXMLDictionary(const TCDictionary &form, double *latestChildEnd = nullptr);
    /// Whether the object (a plain one, of the form's id) and its children can take the form's
    /// values in place.
    bool canRestoreInPlaceFrom(const TCDictionary &form) const;
    /// The object's own values and those below it put back from its form, keeping every object;
    /// false (and nothing changed) when the form does not fit.
    bool restoreInPlaceFromXMLDictionary(const TCDictionary &form);
    /// The value dictionary a form reads into (legacy names resolved, initial values for missing
    /// keys), without the children.
    static TCDictionary valuesFromXMLDictionary(const TCDictionary &form);

    // ---------------------------------------------------------------------------------------------
    // Time structure and queries

    double absoluteStart() const;
    void normalizeStartToContent();
    void scaleSubObjectsOnTimeByFactor(double factor);
    void delayStartBy(double seconds);
    TesselObjectPtr foldObjects(const TesselObjectList &objects);
    void unfoldObject(const TesselObjectPtr &child);
    void flatten();
    TesselObjectPtr splitAtTime(double time);
    void divideAtTime(double time);

    TesselObjectList subObjectsAtTime(double time) const;
    void collectLeavesAtTime(double time, TesselObjectList &into) const;
    /// `index` (may be null: start at 0) is where the scan starts and, when a child is found, the
    /// position of the first one found.
    TesselObjectList subObjectsAtTime(double time, std::size_t *index) const;
    TesselObjectList subObjectsAroundTime(double time) const;
    TesselObjectList subObjectsAfterTime(double time) const;
    TesselObjectList subObjectsInTimeRange(double from, double until) const;
    std::optional<TCArray> valuesForKey(QAnyStringView key, double time) const;
    std::optional<TCArray> frequencyValuesForTime(double time) const;
    std::optional<TCArray> volumeValuesForTime(double time) const;
    std::optional<TCArray> amplitudeValuesForTime(double time) const;
    TCValue mostIntenseValueForKey(QAnyStringView key, double time) const;
    TCValue mostIntenseFrequencyForTime(double time) const;

    TesselObjectPtr objectWithValue(const TCValue &value, QAnyStringView key);
    TCArray arrayWithValuesForKey(QAnyStringView key) const;
    /// width = minimum, height = maximum; (0, 0) when no child has a number.
    QSizeF subObjectsRangeForKey(QAnyStringView key) const;
    QStringList subObjectKeys() const;
    QStringList allKeysRecursively() const;
    void recursivelyRemoveObjectForKey(const TCKey &key);
    void recursivelyRemoveParameterForKey(const TCKey &key);
    void sortByKey(QAnyStringView key, bool ascending);
    void sortChronologically() { sortByKey(u"start", true); }

protected:
    /// Makes the value dictionary and stores the initial values. Kinds with keys of their own
    /// extend it (calling this first).
    virtual void init();
    virtual void setInitialValues();
    /// Copies what a kind keeps outside its values, after the base deep copy. `source` may be of
    /// another kind.
    virtual void copyOwnDataFrom(const TesselObject &source);
    /// Adjusts a freshly built form before it is cached (kinds that add or drop keys).
    virtual void addToXMLDictionary(TCDictionary &form) const;
    /// Reads what a kind keeps outside the base form, after the base reading and the children.
    virtual void readOwnDataFromXMLDictionary(const TCDictionary &form);
    /// Whether the cached form must be rebuilt although nothing invalidated it (for forms that
    /// depend on state outside the tree).
    virtual bool isFormVolatile() const { return false; }

    /// Stores without announcing or notifying, then invalidates as a value change.
    void storeValueDirectly(const TCKey &key, const TCValue &value);
    void postValueChange(const TCKey &key);

private:
    friend class Automation;
    friend class TODetail::PlainFormReader;

    /// "start" := integer 0, stored and notified as setValueForKey does (clamping would store it as
    /// a real; time 0 of split copies and legato points is stored as the integer).
    void setStartToIntegerZero();

    template <class T> static TesselObjectPtr construct() { return std::make_shared<T>(ConstructionKey{}); }
    static TesselObjectPtr makeForKindFromForm(TesselObjectPtr (*construct)(), const TCDictionary *form);

    /// The children for an edit that keeps `m_childSet` itself; the same invalidation as
    /// mutableSubObjects.
    TesselObjectList &childListForEditing();
    /// Whether the child is in the list: a search of a short list, else the set.
    bool holdsChild(const TesselObject *child);
    void forgetChildSet();

    void readXMLDictionary(const TCDictionary &form);
    /// The in-place restore of one object whose form was checked to fit.
    void restoreValuesInPlace(const TCDictionary &form);
    /// `entriesInPlace`, when given, is set when each stored entry names the child in its place.
    bool canRestoreChildrenInPlaceFrom(const TCDictionary &form, bool *entriesInPlace) const;
    void addReadSubObject(const TesselObjectPtr &child, const TesselObjectPtr &self);
    void setValueForKey(const TCValue &value, const TCKey &key, bool resizeChildren);
    void storeAndNotify(const TCKey &key, const TCValue &value, bool changesValues);
    /// This object's part of `invalidateXMLCacheChangingValues`: its ancestors' caches are kept.
    void dropOwnCachedForm(bool changesValues);
    void setCentCarrying(double cents, bool update);
    void writeForm(TCDictionary &form) const;
    void deepCopyInto(TesselObject &target) const;
    TesselObjectPtr copyOfSameKind() const;
    bool cachedFormIsCurrent() const;

    TCDictionary m_values;
    TesselObjectList m_children;
    /// The children as a set, made once a long list has been searched often enough since its last
    /// outside edit; only addSubObject and removeSubObject keep it, and any other edit drops it.
    std::unique_ptr<QSet<const TesselObject *>> m_childSet;
    TesselObjectWeakPtr m_parent;
    std::atomic<std::uint64_t> m_valueRevision{0};
    std::atomic<std::uint64_t> m_subtreeRevision{0};
    std::atomic<std::uint64_t> m_derivedRevision{0};
    mutable TCDictionary m_cachedForm;
    mutable bool m_hasCachedForm = false;
    /// The cached form embeds a form that may change without an invalidation.
    mutable bool m_cachedFormVolatile = false;
    /// Linear searches of the children since the list was last edited from outside.
    std::uint8_t m_childSearches = 0;
    mutable std::uint64_t m_cachedFormEpoch = 0;

protected:
    /// Volatile forms are rebuilt after any of these: the state they depend on changed.
    static void bumpVolatileFormEpoch() { s_volatileFormEpoch.fetch_add(1, std::memory_order_relaxed); }
    /// The object's end will bump the epoch (a volatile form names it).
    static void markReferencedByVolatileForm(TesselObject &object) { object.m_referencedByVolatileForm = true; }

private:
    static std::atomic<std::uint64_t> s_volatileFormEpoch;
    bool m_referencedByVolatileForm = false;
};

/// While one lives on a thread, a change of an object below `ancestor` leaves the caches of
/// `ancestor` and of the objects above it alone: children changed on several threads at once would
/// all write them. The caller drops them once after, with
/// `ancestor.invalidateXMLCacheChangingValues(false)`, when a child changed.
class TOCachesKeptAbove
{
public:
    explicit TOCachesKeptAbove(const TesselObject &ancestor);
    ~TOCachesKeptAbove();
    TOCachesKeptAbove(const TOCachesKeptAbove &) = delete;
    TOCachesKeptAbove &operator=(const TOCachesKeptAbove &) = delete;

    const TesselObject &ancestor() const { return m_ancestor; }
    /// Whether `object` is a child of the kept ancestor, told without taking a reference to it.
    bool keepsParentOf(const TesselObject &object) const { return object.isSubObjectOf(m_reference); }

private:
    const TesselObject &m_ancestor;
    std::weak_ptr<const TesselObject> m_reference;
    const TOCachesKeptAbove *m_previous;
};
