#pragma once

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <chrono>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class TesselDocument;

/// One rename made by the reconcile or the renumbering; a missing old name is the empty string.
struct NameChange
{
    QString id;
    QString from;
    QString to;
    friend bool operator==(const NameChange &, const NameChange &) = default;
};

/// (object id, name to give it), in order.
using RenameList = QList<std::pair<QString, QString>>;

/// The object ids recorded at the last establish or reconcile. An establish right after the object
/// index was built from the tree takes the index's keys, shared with it rather than copied: on a
/// large document a second table of every id cost as much as the index itself. Ids recorded after
/// that are kept beside the shared keys, never among them.
class RecordedObjectIDs
{
public:
    using KeysOfIndex = QHash<QString, TesselObjectPtr>;

    qsizetype size() const { return m_indexKeys.size() + m_own.size(); }
    bool isEmpty() const { return size() == 0; }
    bool contains(const QString &id) const { return m_indexKeys.contains(id) || m_own.contains(id); }
    void insert(QString id)
    {
        if (!m_indexKeys.contains(id))
            m_own.insert(std::move(id));
    }
    void reserve(qsizetype size) { m_own.reserve(size); }
    /// Room for `more` ids beside those recorded.
    void reserveMore(qsizetype more) { m_own.reserve(m_own.size() + more); }
    /// Records an id not recorded yet; false, and nothing changes, for one that is.
    bool insertNew(const QString &id)
    {
        if (m_indexKeys.contains(id))
            return false;
        const qsizetype before = m_own.size();
        m_own.insert(id);
        return m_own.size() != before;
    }
    /// Forgets an id recorded beside the shared keys.
    void removeOwn(const QString &id) { m_own.remove(id); }
    void clear()
    {
        m_indexKeys.clear();
        m_own.clear();
    }
    /// The keys of `index` become the records (the table is shared, not copied).
    void assignKeysOf(const KeysOfIndex &index)
    {
        m_own.clear();
        m_indexKeys = index;
    }
    /// Whether the records are the keys of `index`, sharing its table.
    bool sharesTableOf(const KeysOfIndex &index) const
    {
        return !m_indexKeys.isEmpty() && m_indexKeys.isSharedWith(index);
    }
    /// Lets go of the shared table while its values alone change, which would otherwise copy it whole
    /// for the records; `shareAgain` follows before any key of it comes or goes.
    void lendTable() { m_indexKeys = {}; }
    void shareAgain(const KeysOfIndex &index) { m_indexKeys = index; }
    RecordedObjectIDs &operator=(QSet<QString> &&ids)
    {
        m_indexKeys.clear();
        m_own = std::move(ids);
        return *this;
    }

private:
    KeysOfIndex m_indexKeys;
    QSet<QString> m_own;
};

/// A reconcile's reading of the tree against the records, which may take several turns: every object
/// in tree order, and what it was found to be. The tree and the records must stand until it is taken.
struct ReconcileReading
{
    struct Read
    {
        QString id;
        const TCValue *name = nullptr;
        std::optional<qint64> number;
        /// The number a looser reading of the name finds, 0 for none.
        qint64 loose = 0;
        bool isNew = false;
        bool isUnnamedEvent = false;
        bool recorded = false;
        bool asRecorded = false;
    };
    std::vector<TesselObject *> objects;
    std::vector<Read> reads;
    /// How many objects are read.
    std::size_t next = 0;
    bool isRead() const { return next == objects.size(); }
};

/// The tessel numbers of one document: the records taken at the last establish or reconcile and the
/// walks that read and hand out numbers. Every walk is one pass over the tree in tree order.
class ObjectNumbering
{
public:
    explicit ObjectNumbering(TesselDocument &document)
        : m_document(document)
    { }

    /// "tessel" then one or more ASCII digits (leading zeros allowed) that fit 64 bits.
    static std::optional<qint64> tesselNumber(const std::optional<QString> &name);
    static std::optional<qint64> tesselNumber(QStringView name);
    /// A plain event (exactly the base kind) with no name, a blank one, or "untitled" between blanks.
    static bool isUnnamedEvent(const TesselObject &object, const std::optional<QString> &name);

    /// Visits every object in tree order (pre-order, top-level objects in model order). A visitor
    /// that answers bool stops the walk by answering false.
    template <class Visit> static void forEachObjectInTreeOrder(const TesselDocumentModel &model, Visit &&visit);

    qint64 highestExistingNumber(const QString &prefix) const;
    /// None when the highest number in use is the largest 64-bit integer.
    std::optional<qint64> nextTesselNumber() const;
    /// The stored "nextTesselNumber" as an integer; none when it is missing, no number, not finite
    /// or not below the largest number.
    std::optional<qint64> storedCounter() const;
    /// Removes a stored counter that `storedCounter` does not take, so that no save carries it on.
    void dropUnusableCounter();
    /// Hands out the next free number and stores the one after it; none when no number is left.
    std::optional<qint64> claimTesselNumber();
    /// The claim when a walk already gave the highest number in use.
    std::optional<qint64> claimAfter(qint64 highest);
    TesselObjectPtr holder(qint64 number) const;
    /// Records every id and numbered name; answers how many objects repeat an earlier one's number
    /// (0 when not counting). `indexOfTree`, when given, was built from the tree as it is now, and
    /// `numberedHolders` (when given with it) are the tree's objects whose name is a tessel number,
    /// in tree order, gathered on the same pass.
    int establish(bool countRepeats = true, const RecordedObjectIDs::KeysOfIndex *indexOfTree = nullptr,
        const std::vector<const TesselObject *> *numberedHolders = nullptr);
    QList<NameChange> reconcile();
    /// `reconcile` in parts: the objects gathered, then read (`readUntil`, as much as `deadline`
    /// leaves time for; none: all) while the tree stands, then the renames made from the reading.
    ReconcileReading beginReconcile() const;
    void readUntil(ReconcileReading &reading, std::optional<std::chrono::steady_clock::time_point> deadline) const;
    QList<NameChange> finishReconcile(ReconcileReading &reading);
    /// Whether the records already describe these objects (each recorded, with its numbered name
    /// as recorded or none): after an edit of their values alone, the reconcile would change nothing.
    bool recordsStandFor(const std::vector<std::weak_ptr<TesselObject>> &objects) const;
    /// The same for objects[first, last).
    bool recordsStandFor(const std::vector<std::weak_ptr<TesselObject>> &objects, std::size_t first, std::size_t last) const;
    /// Records the ids and numbered names of subtrees put into a tree the records describe otherwise,
    /// when that is all the reconcile would do: none of their ids recorded, no unnamed event among
    /// them, no number held twice among them or by a recorded name. False, and nothing recorded,
    /// when a reconcile has more to do. `indexOfTree`, when given, is the object index of the tree
    /// with the subtrees in it.
    bool recordAddedSubtrees(
        const TesselObjectList &subtrees, const RecordedObjectIDs::KeysOfIndex *indexOfTree = nullptr);
    /// The renames that give every duplicated number one owner, in tree order, with the objects they
    /// rename appended to `objects` when given; nullopt when a claim failed.
    std::optional<QList<NameChange>> duplicateRenames(std::vector<TesselObject *> *objects = nullptr);

    /// Object id -> the numbered name it carried at the last establish or reconcile. Every id here is
    /// in knownObjectIDs too (both are always written together).
    QHash<QString, QString> knownNumberedNames;
    RecordedObjectIDs knownObjectIDs;
    bool reconcilePending = false;

private:
    std::optional<qint64> nextNumberAfter(qint64 highest) const;
    /// Fresh records from one walk; the numbers met are appended to `numbers` when given.
    void rebuildRecords(std::vector<qint64> *numbers, const RecordedObjectIDs::KeysOfIndex *indexOfTree = nullptr,
        const std::vector<const TesselObject *> *numberedHolders = nullptr);
    void storeCounter(qint64 next);
    TesselDocument &m_document;
};

namespace ObjectNumberingDetail {
template <class Visit> bool visitSubtree(const TesselObjectPtr &object, Visit &visit)
{
    if constexpr (std::is_same_v<std::invoke_result_t<Visit &, TesselObject &>, bool>) {
        if (!visit(*object))
            return false;
    } else {
        visit(*object);
    }
    for (const TesselObjectPtr &child : object->subObjects())
        if (!visitSubtree(child, visit))
            return false;
    return true;
}
} // namespace ObjectNumberingDetail

template <class Visit> void ObjectNumbering::forEachObjectInTreeOrder(const TesselDocumentModel &model, Visit &&visit)
{
    for (const TesselObjectPtr &root : model.objects())
        if (!ObjectNumberingDetail::visitSubtree(root, visit))
            return;
}
