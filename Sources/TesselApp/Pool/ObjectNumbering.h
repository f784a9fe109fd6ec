#pragma once

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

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
    /// Hands out the next free number and stores the one after it; none when no number is left.
    std::optional<qint64> claimTesselNumber();
    /// The claim when a walk already gave the highest number in use.
    std::optional<qint64> claimAfter(qint64 highest);
    TesselObjectPtr holder(qint64 number) const;
    /// Records every id and numbered name; answers how many objects repeat an earlier one's number
    /// (0 when not counting).
    int establish(bool countRepeats = true);
    QList<NameChange> reconcile();
    /// The renames that give every duplicated number one owner, in tree order, with the objects they
    /// rename appended to `objects` when given; nullopt when a claim failed.
    std::optional<QList<NameChange>> duplicateRenames(std::vector<TesselObject *> *objects = nullptr);

    /// Object id -> the numbered name it carried at the last establish or reconcile. Every id here is
    /// in knownObjectIDs too (both are always written together).
    QHash<QString, QString> knownNumberedNames;
    QSet<QString> knownObjectIDs;
    bool reconcilePending = false;

private:
    std::optional<qint64> nextNumberAfter(qint64 highest) const;
    /// Fresh records from one walk; the numbers met are appended to `numbers` when given.
    void rebuildRecords(std::vector<qint64> *numbers);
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
