/*
 * Computes the inspector rows that two or more selected objects share, in slices that fit a time
 * budget. A cache answers while its key still matches; otherwise one work object lives across
 * calls, lets go of its predecessor's objects, gathers the selected ones, passes over them and
 * finishes the rows. The first pass settles the shared keys, the second compares values, links and
 * locks, and the third reads inherited file paths and absolute values where rows need them. The
 * key holds selection, revisions and settings, so a change in one of them begins new work.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/LocalizedStandardComparison.h>

#include <algorithm>
#include <array>

namespace {

using Kind = PoolGraphNode::Kind;

const QString multipleValues = QStringLiteral("Multiple Values");

/// One aspect compared across the objects: the first text, until an object gives another.
struct Common
{
    std::optional<QString> text;
    bool differs = false;

    // An empty text counts like another: taking "A", "A" and then "" sets differs, and nonEmpty
    // gives nothing although text still holds "A".
    void take(const QString &next)
    {
        if (differs)
            return;
        if (!text)
            text = next;
        else if (*text != next)
            differs = true;
    }
    /// The common text when there is one and it is not empty.
    std::optional<QString> nonEmpty() const
    {
        if (differs || !text || text->isEmpty())
            return std::nullopt;
        return text;
    }
};

/// A transfer's text unless it is empty or "x" once trimmed; the untrimmed text is kept.
QString transferText(const std::optional<QString> &transfer)
{
    if (!transfer)
        return QString();
    const QString trimmed = transfer->trimmed();
    return trimmed.isEmpty() || trimmed == u"x" ? QString() : *transfer;
}

// The suffix alone decides. The answer is kept per object in linkFlags and spares the second pass
// the link look-ups of objects without such a key.
bool hasLinkKey(const TesselObject &object)
{
    for (const TCDictionaryEntry &entry : object.dictionary())
        if (entry.key.string().endsWith(u"Link"))
            return true;
    return false;
}

// A key stored with a null value counts as held; firstPass tests for null separately.
bool holds(const TesselObject &object, const TCKey &key)
{
    return object.dictionary().findKey(key) != nullptr;
}

/// Keys whose value valueForKey reads as stored. A key made once carries its hash to every
/// object's lookup, which the thousands of objects of a large selection repeat.
bool readsAsStored(const QString &key)
{
    static const QSet<QString> special{QStringLiteral("dictionary"), QStringLiteral("isFolded"),
        QStringLiteral("object"), QStringLiteral("superObject"), QStringLiteral("subObjects"),
        QStringLiteral("frequency"), QStringLiteral("frequencyB")};
    return !key.isEmpty() && !special.contains(key);
}

// A key that is not stored comes back as a null value, so callers cannot tell it from a stored
// null.
TCValue storedValue(const TesselObject &object, const TCKey &key, bool asStored)
{
    if (!asStored)
        return object.valueForKey(key.string());
    const TCValue *stored = object.dictionary().findKey(key);
    return stored != nullptr ? *stored : TCValue();
}

/// One row's comparison so far.
struct SharedRow
{
    QString key;
    TCKey dictionaryKey;
    bool asStored = true;
    bool fileKey = false;
    // Unset until the first object is read; firstValue is set in the same step, so the two belong
    // to the same object.
    std::optional<QString> firstText;
    TCValue firstValue;
    bool valuesDiffer = false;
    // This and targetable start true and can only fall: one object that refuses decides for the
    // whole row.
    bool linkable = true;
    bool targetable = true;
    Common name, source, selfSource, parameterTransfer, automationTransfer, mode;
    std::optional<Kind> kind;
    bool kindDiffers = false;
};

/// A key every object may still share as a parameter-link source.
struct SourceKey
{
    QString key;
    TCKey dictionaryKey;
    // A source that loses this in the first pass is erased before the second. Losing offsettable
    // only withdraws its "absolute:" form.
    bool everywhere = true;
    bool offsettable = true;
};

using Clock = std::chrono::steady_clock;

/// The file keys a row may show as inherited from an ancestor, each with its dictionary key.
const std::array<std::pair<QString, TCKey>, 2> &inheritableFileKeys()
{
    // The order matters: inheritsFile is indexed the same way, 0 for "audioFile" and 1 for
    // "videoFile".
    static const std::array<std::pair<QString, TCKey>, 2> keys{
        std::pair{QStringLiteral("audioFile"), TCKey("audioFile")},
        std::pair{QStringLiteral("videoFile"), TCKey("videoFile")}};
    return keys;
}

} // namespace

/// The rows of a multiple selection as far as they are computed: up to three passes over the objects,
/// each stopping where its time is up and going on at the next call. The objects are read one after the
/// other, each for every key, which keeps a large selection's lookups inside one object at a time.
struct MultiSelectionRowsWork
{
    MultiSelectionRowsKey key;
    /// The objects of the work this one replaced, let go of a slice at a time before the gathering:
    /// after an edit that replaced the selected objects this work holds the last reference to each,
    /// and freeing tens of thousands of them at once would take a turn of its own.
    TesselObjectList retiring;
    /// The selected objects, gathered from the ids a slice at a time before the passes.
    TesselObjectList objects;
    // Points into this work's own key.selection and is kept from one call to the next, so the key
    // must stay unchanged once the work is made.
    QSet<QString>::const_iterator gathering;
    bool gathered = false;
    qint64 places = 0;
    // 0 to 2 name the running pass and 3 means all are through; next is the first object that pass
    // has not read yet.
    int pass = 0;
    std::size_t next = 0;
    bool done = false;

    // The first pass: which of the first object's keys every object holds, and holds other than null.
    bool anyPlain = false;
    // One flag per object, in the order of objects: the first pass appends them and the second
    // reads them by the same index.
    std::vector<bool> linkFlags;
    QStringList firstKeys;
    // candidates, everywhere and filledEverywhere run parallel to firstKeys, the keys of the first
    // object. A key the first object lacks cannot be shared, so no other keys are tried.
    std::vector<TCKey> candidates;
    std::vector<bool> everywhere;
    std::vector<bool> filledEverywhere;
    QSet<QString> filledKeys;
    std::vector<SourceKey> sourceKeys;
    /// Whether every object so far lacks "audioFile" (then "videoFile") and inherits it.
    std::array<bool, 2> inheritsFile{true, true};

    // The second pass: the rows' values, links, locks and offsets.
    QStringList keys;
    QSet<QString> inheritedFileKeys;
    std::vector<SharedRow> sharedRows;
    // everyLocks and everyOwns run parallel to sharedRows, but eligible runs parallel to keys,
    // which also counts the inherited file keys.
    std::vector<bool> everyLocks, everyOwns, eligible;

    // The third pass, only for inherited file links and shown absolute values: the texts those rows
    // share, gathered into rows made after the second.
    QList<InspectorRow> mainRows;
    // Positions in mainRows, parallel to inheritedNames; visibleKeys and absoluteTexts form a
    // second such pair.
    std::vector<qsizetype> inheritedRows;
    std::vector<Common> inheritedNames;
    std::vector<bool> visible;
    QStringList visibleKeys;
    std::vector<Common> absoluteTexts;

    QList<InspectorRow> rows;
    QList<LinkCandidate> eachObject;

    // key is declared before gathering and so is already in place when the iterator is taken from
    // it. Reading it as const keeps the set from detaching.
    explicit MultiSelectionRowsWork(MultiSelectionRowsKey made)
        : key(std::move(made))
        , gathering(std::as_const(key.selection).cbegin())
    { }

    /// Whether every retiring object is let go of before `deadline`.
    bool retire(std::optional<Clock::time_point> deadline);
    /// Whether every selected object is gathered before `deadline`.
    bool gather(const TesselDocument::ObjectIndex &index, std::optional<Clock::time_point> deadline);
    /// Whether the passes are through before `deadline` (none: whatever it takes).
    bool advance(DocumentInspector &inspector, DocumentLinks &links, std::optional<Clock::time_point> deadline);
    void firstPass(const TesselObject &object, std::size_t index);
    void prepareSecondPass();
    void secondPass(DocumentInspector &inspector, DocumentLinks &links, const TesselObject &object, std::size_t index);
    /// The rows from the second pass's findings; false when they need no third pass.
    bool prepareThirdPass();
    void thirdPass(const TesselObject &object);
    void finish(DocumentInspector &inspector);
};

namespace {

/// Objects between two looks at the clock: an object holding links takes tens of microseconds.
constexpr std::size_t objectsPerLook = 16;

} // namespace

bool MultiSelectionRowsWork::retire(std::optional<Clock::time_point> deadline)
{
    for (std::size_t released = 0; !retiring.empty();) {
        retiring.pop_back();
        // The clock is read only after every sixteenth release, so even a call whose deadline has
        // passed frees sixteen objects, or all that are left, and the work still gets on.
        if (++released % objectsPerLook == 0 && deadline && Clock::now() >= *deadline)
            break;
    }
    if (!retiring.empty())
        return false;
    retiring = TesselObjectList();
    return true;
}

bool MultiSelectionRowsWork::gather(const TesselDocument::ObjectIndex &index, std::optional<Clock::time_point> deadline)
{
    if (objects.empty())
        objects.reserve(std::size_t(key.selection.size()));
    for (std::size_t looked = 0; gathering != key.selection.cend(); ++gathering) {
        // An id for which the index gives no object is left out, so objects can be shorter than
        // the selection: of three ids with one known, one object remains and advance ends without
        // rows.
        if (TesselObjectPtr object = index.value(*gathering))
            objects.push_back(std::move(object));
        if (++looked % objectsPerLook == 0 && deadline && Clock::now() >= *deadline) {
            // Returning skips the loop's own step, so the id just read is passed over here;
            // otherwise the next call would gather its object twice.
            ++gathering;
            return false;
        }
    }
    gathered = true;
    return true;
}

bool MultiSelectionRowsWork::advance(
    DocumentInspector &inspector, DocumentLinks &links, std::optional<Clock::time_point> deadline)
{
    // Nothing can be shared by fewer than two objects: the work counts as done and its rows stay
    // empty.
    if (objects.size() < 2) {
        done = true;
        return true;
    }
    // Runs once per work. With two or more objects the first slice moves next past 0 before this
    // function can return, so a later call does not fill these lists again.
    if (pass == 0 && next == 0) {
        linkFlags.reserve(objects.size());
        firstKeys = objects.front()->allKeys();
        candidates.assign(firstKeys.begin(), firstKeys.end());
        everywhere.assign(candidates.size(), true);
        filledEverywhere.assign(candidates.size(), true);
        for (const QString &source : DocumentInspector::alphabetical(ParameterLink::sourceKeys(*objects.front())))
            sourceKeys.push_back({source, TCKey(source)});
    }
    while (pass < 3) {
        // Forty objects are read as 0 to 15, 16 to 31 and 32 to 39, with a look at the clock after
        // each slice.
        const std::size_t end = std::min(objects.size(), next + objectsPerLook);
        for (; next < end; ++next) {
            if (pass == 0)
                firstPass(*objects[next], next);
            else if (pass == 1)
                secondPass(inspector, links, *objects[next], next);
            else
                thirdPass(*objects[next]);
        }
        // What a pass found is turned into the next one's input only when its last object is read.
        // prepareThirdPass also builds mainRows, so it has to run after the second pass even when
        // it answers that no third is needed and pass goes from 1 to 3.
        if (next == objects.size()) {
            if (pass == 0)
                prepareSecondPass();
            // The third pass is only for rows that read every object once more.
            pass = pass == 1 && !prepareThirdPass() ? 3 : pass + 1;
            next = 0;
        }
        if (pass < 3 && deadline && Clock::now() >= *deadline)
            return false;
    }
    // Not held to the deadline: once the passes are through, the rows are put together in the same
    // call.
    finish(inspector);
    return true;
}

void MultiSelectionRowsWork::firstPass(const TesselObject &object, std::size_t index)
{
    anyPlain = anyPlain || DocumentPool::plainFileTypes().contains(object.type());
    linkFlags.push_back(hasLinkKey(object));
    for (std::size_t k = 0; k < candidates.size(); ++k)
        if (everywhere[k]) {
            // A key missing from one object clears both flags and is not looked up again; a stored
            // null clears only filledEverywhere, so the key can still have a row.
            const TCValue *value = object.dictionary().findKey(candidates[k]);
            everywhere[k] = value != nullptr;
            filledEverywhere[k] = filledEverywhere[k] && value != nullptr && !value->isNull();
        }
    // The search up the ancestors is made only for an object that lacks the key itself, and stops
    // for good at the first object that breaks the condition.
    for (std::size_t f = 0; f < inheritsFile.size(); ++f)
        if (inheritsFile[f])
            inheritsFile[f] = !holds(object, inheritableFileKeys()[f].second)
                && ObjectTreeQueries::nearestAncestor(inheritableFileKeys()[f].first, object) != nullptr;
    if (index == 0)
        return;
    // The keys every object offers as a source are those of the first that each holds as a number.
    for (SourceKey &source : sourceKeys)
        if (source.everywhere)
            source.everywhere = holds(object, source.dictionaryKey) && object.valueForKey(source.key).isNumber();
}

void MultiSelectionRowsWork::prepareSecondPass()
{
    QSet<QString> common;
    for (qsizetype k = 0; k < firstKeys.size(); ++k) {
        const QString &key = firstKeys[k];
        // Noted before the hidden keys are filtered out, so filledKeys can name keys that get no
        // row.
        if (filledEverywhere[std::size_t(k)])
            filledKeys.insert(key);
        if (!everywhere[std::size_t(k)])
            continue;
        // One object of a plain file type is enough to hide these keys for the whole selection.
        if (anyPlain && InspectorKeyTables::plainFileHidden().contains(key))
            continue;
        if (InspectorKeyTables::inspectorHidden().contains(key) || InspectorKeyTables::isHiddenBySuffix(key)
            || key == u"type")
            continue;
        common.insert(key);
    }
    // An inherited row needs every object to lack the key and have an ancestor for it. If some
    // hold the file and others inherit it, the key is neither common nor inherited and gets no
    // row.
    for (std::size_t f = 0; f < inheritsFile.size(); ++f)
        if (inheritsFile[f] && !common.contains(inheritableFileKeys()[f].first))
            inheritedFileKeys.insert(inheritableFileKeys()[f].first);
    // This order becomes the order of the rows. sharedRows follows it without the inherited keys,
    // which prepareThirdPass relies on when it counts through both.
    keys = DocumentInspector::alphabetical(common | inheritedFileKeys);
    sharedRows.reserve(keys.size());
    for (const QString &key : std::as_const(keys)) {
        if (inheritedFileKeys.contains(key))
            continue;
        SharedRow &row = sharedRows.emplace_back();
        row.key = key;
        row.dictionaryKey = TCKey(key);
        row.asStored = readsAsStored(key);
        row.fileKey = key == u"audioFile" || key == u"videoFile" || key == u"sourceFile";
    }
    everyLocks.assign(sharedRows.size(), true);
    everyOwns.assign(sharedRows.size(), true);
    eligible.assign(keys.size(), true);
    std::erase_if(sourceKeys, [](const SourceKey &source) { return !source.everywhere; });
}

void MultiSelectionRowsWork::secondPass(
    DocumentInspector &inspector, DocumentLinks &links, const TesselObject &object, std::size_t index)
{
    const bool linkFlag = linkFlags[index];
    for (SharedRow &row : sharedRows) {
        const QString &key = row.key;
        const TCValue value = storedValue(object, row.dictionaryKey, row.asStored);
        // The displayed texts decide, so unequal values that display alike still count as shared.
        // Equal non-null values merely skip the formatting, and after the first difference neither
        // is looked at.
        if (!row.valuesDiffer) {
            if (!row.firstText) {
                row.firstValue = value;
                row.firstText = DocumentInspector::inspectorValueDisplayString(value, places);
            } else if (!(!value.isNull() && !row.firstValue.isNull() && value == row.firstValue)
                && DocumentInspector::inspectorValueDisplayString(value, places) != *row.firstText) {
                row.valuesDiffer = true;
            }
        }
        row.linkable = row.linkable && DocumentInspector::isLinkableInspectorKey(key, object, value);
        row.targetable = row.targetable && ParameterLink::isTargetableKey(key, object, value);
        // An object without a link key contributes empty texts with no look-up. They still have to
        // be taken: after a first object linked to "A", the empty text sets differs and the row
        // shows no link. File keys go on, as linkedName is asked for them in any case.
        if (!row.fileKey && !linkFlag) {
            for (Common *aspect :
                {&row.name, &row.source, &row.selfSource, &row.parameterTransfer, &row.automationTransfer, &row.mode})
                aspect->take(QString());
            continue;
        }
        if (!row.name.differs) {
            const auto linked = inspector.linkedName(object, key);
            row.name.take(linked ? linked->first : QString());
            // Targets of the same name but different kinds keep the common name and lose only the
            // kind.
            if (linked && !row.kindDiffers) {
                if (!row.kind)
                    row.kind = linked->second;
                else if (*row.kind != linked->second)
                    row.kindDiffers = true;
            }
        }
        // One look-up serves three texts, so it is spared only when all three differ already; take
        // ignores those that do.
        if (!row.source.differs || !row.selfSource.differs || !row.parameterTransfer.differs) {
            const std::optional<ParameterLink> link = ParameterLink::forObject(object, key);
            const QString sourceKey = link ? link->sourceKey : QString();
            row.source.take(sourceKey);
            // For an absolute source this is the key of that value's absolute row rather than the
            // source key itself, which lets prepareThirdPass match it to a row and bring that row
            // up.
            row.selfSource.take(link && ParameterLink::isAbsoluteSourceKey(sourceKey)
                    ? InspectorRow::absoluteValueRowKey(ParameterLink::baseKey(sourceKey))
                    : sourceKey);
            row.parameterTransfer.take(link ? transferText(link->transfer) : QString());
        }
        if (!row.automationTransfer.differs || !row.mode.differs) {
            const std::optional<ParameterLink> link = links.automationLink(object, key);
            row.automationTransfer.take(link ? transferText(link->transfer) : QString());
            row.mode.take(link ? rawValue(link->mode) : QString());
        }
    }

    // The lock sets are built only while some row is still locked in every object read so far.
    if (std::find(everyLocks.begin(), everyLocks.end(), true) != everyLocks.end()) {
        const QSet<QString> locked = object.effectivelyLockedKeys();
        // Own locks are widened by the keys that lock together with them, so a row counts as own
        // even when the lock was set on a partner key.
        QSet<QString> together;
        for (const QString &own : object.ownLockedKeys())
            together.unite(TesselObject::keysLockedTogetherWithKey(own));
        for (std::size_t r = 0; r < sharedRows.size(); ++r) {
            everyLocks[r] = everyLocks[r] && locked.contains(sharedRows[r].key);
            everyOwns[r] = everyOwns[r] && together.contains(sharedRows[r].key);
        }
    } else if (!sharedRows.empty()) {
        // No row can be locked throughout any more, so none can be locked by own locks throughout
        // either.
        std::fill(everyOwns.begin(), everyOwns.end(), false);
    }
    for (qsizetype k = 0; k < keys.size(); ++k)
        if (eligible[std::size_t(k)])
            eligible[std::size_t(k)] = object.canCreateOffsetForKey(keys[k]);
    for (SourceKey &source : sourceKeys)
        if (source.offsettable)
            source.offsettable = object.canCreateOffsetForKey(source.key);
}

bool MultiSelectionRowsWork::prepareThirdPass()
{
    // Turns one comparison into a row. Texts that differ or are empty leave their fields unset.
    const auto finished = [&](const SharedRow &seen) {
        const QString &key = seen.key;
        InspectorRow row(key, seen.valuesDiffer ? multipleValues : seen.firstText.value_or(QString()),
            InspectorKeyTables::inspectorReadOnly().contains(key));
        row.isMultipleValues = seen.valuesDiffer;
        row.removable = !InspectorKeyTables::inspectorNonRemovable().contains(key);
        row.linkable = seen.linkable;
        row.parameterLinkTargetable = seen.targetable;
        row.linkedToName = seen.name.nonEmpty();
        if (row.linkedToName && !seen.kindDiffers)
            row.linkedKind = seen.kind;
        row.parameterLinkedToName = seen.source.nonEmpty();
        // Transfers and modes are passed on only beside a link that all objects share: the same
        // transfer on links to different sources shows nothing.
        if (row.parameterLinkedToName) {
            row.parameterLinkSelfSourceKey = seen.selfSource.nonEmpty();
            row.parameterLinkTransfer = seen.parameterTransfer.nonEmpty();
        }
        if (row.linkedToName) {
            row.linkTransfer = seen.automationTransfer.nonEmpty();
            row.automationLinkMode = seen.mode.nonEmpty();
        }
        return row;
    };
    std::size_t nextShared = 0;
    mainRows.reserve(keys.size());
    for (const QString &key : std::as_const(keys)) {
        if (inheritedFileKeys.contains(key)) {
            InspectorRow row(key, QString(), true);
            row.inheritedLinkKind = key == u"audioFile" ? Kind::audioFile : Kind::videoFile;
            inheritedRows.push_back(mainRows.size());
            mainRows.append(std::move(row));
            continue;
        }
        // Advances only for keys that are not inherited, which keeps it in step with sharedRows.
        const std::size_t r = nextShared++;
        InspectorRow row = finished(sharedRows[r]);
        // Locked in every object but by own locks in only some of them gives inherited; one object
        // where the key is not locked gives none.
        row.lockState
            = everyLocks[r] ? (everyOwns[r] ? InspectorRow::own : InspectorRow::inherited) : InspectorRow::none;
        row.lockable = key != u"type" && !InspectorKeyTables::inspectorReadOnly().contains(key);
        mainRows.append(std::move(row));
    }
    inheritedNames.resize(inheritedRows.size());

    // A shared parameter link that reads a key's absolute value shows that key's absolute row even
    // if it is not among the visible keys; the key must still be eligible.
    QSet<QString> selfSources;
    for (const InspectorRow &row : std::as_const(mainRows))
        if (row.parameterLinkSelfSourceKey)
            selfSources.insert(*row.parameterLinkSelfSourceKey);
    visible.assign(std::size_t(mainRows.size()), false);
    // Each key has made exactly one row, so k indexes mainRows, eligible and visible alike.
    for (qsizetype k = 0; k < mainRows.size(); ++k) {
        const QString &rowKey = mainRows[k].key;
        visible[std::size_t(k)] = eligible[std::size_t(k)]
            && (this->key.absoluteValueVisibleKeys.contains(rowKey)
                || selfSources.contains(InspectorRow::absoluteValueRowKey(rowKey)));
        if (visible[std::size_t(k)])
            visibleKeys.append(rowKey);
    }
    absoluteTexts.resize(std::size_t(visibleKeys.size()));
    return !inheritedRows.empty() || !visibleKeys.isEmpty();
}

void MultiSelectionRowsWork::thirdPass(const TesselObject &object)
{
    // Once a text differs the others no longer matter.
    for (std::size_t i = 0; i < inheritedRows.size(); ++i) {
        if (inheritedNames[i].differs)
            continue;
        const QString &key = mainRows[inheritedRows[i]].key;
        // No holder, or a value that is not text, counts as an empty path. Differing or empty
        // paths leave nothing shared for finish to ask about.
        const TesselObjectPtr holder = ObjectTreeQueries::nearestAncestor(key, object);
        const TCValue value = holder != nullptr ? holder->valueForKey(key) : TCValue();
        inheritedNames[i].take(value.isText() ? value.text() : QString());
    }
    for (qsizetype v = 0; v < visibleKeys.size(); ++v)
        if (!absoluteTexts[std::size_t(v)].differs)
            absoluteTexts[std::size_t(v)].take(DocumentInspector::inspectorValueDisplayString(
                TCValue(object.absoluteValueForKey(visibleKeys[v])), places));
}

void MultiSelectionRowsWork::finish(DocumentInspector &inspector)
{
    done = true;
    if (objects.size() < 2)
        return;
    // The reason is asked once for the path all objects inherit, not once per object.
    for (std::size_t i = 0; i < inheritedRows.size(); ++i) {
        InspectorRow &row = mainRows[inheritedRows[i]];
        if (const std::optional<QString> shared = inheritedNames[i].nonEmpty())
            row.linkBrokenReason = inspector.brokenFileLinkReason(*shared, row.key);
    }

    rows.reserve(mainRows.size() + visibleKeys.size());
    std::size_t nextVisible = 0;
    for (qsizetype k = 0; k < mainRows.size(); ++k) {
        InspectorRow &row = mainRows[k];
        // Copied because the row is moved away before its absolute row is made.
        const QString key = row.key;
        row.absoluteValueEligible = eligible[std::size_t(k)];
        row.absoluteValueVisible = visible[std::size_t(k)];
        rows.append(std::move(row));
        if (!visible[std::size_t(k)])
            continue;
        // Counts visible rows in the order of visibleKeys. Keys a, b, c with b and c visible give
        // the rows a, b, absolute b, c, absolute c, the last two absolute rows taking texts 0 and
        // 1.
        const Common &text = absoluteTexts[nextVisible++];
        InspectorRow absolute(InspectorRow::absoluteValueRowKey(key),
            text.differs ? multipleValues : text.text.value_or(QString()), true);
        absolute.isMultipleValues = text.differs;
        absolute.isAbsoluteValueRow = true;
        // The same prefix as in the sources below, so the row's drag key names an entry of that
        // form.
        absolute.dropSourceKey = QStringLiteral("absolute:") + key;
        rows.append(std::move(absolute));
    }
    mainRows.clear();

    QStringList sources;
    for (const SourceKey &source : sourceKeys) {
        sources.append(source.key);
        if (source.offsettable)
            sources.append(QStringLiteral("absolute:") + source.key);
    }
    // One candidate stands for the whole selection and carries the first object's id.
    if (!sources.isEmpty())
        eachObject = {LinkCandidate{objects.front()->uuid(), QStringLiteral("Each Object"), sources}};
}

QList<InspectorRow> DocumentInspector::multiSelectionInspectorRows()
{
    // The largest budget means no deadline, so none of the steps can stop early and the result is
    // there to dereference.
    return *multiSelectionInspectorRowsWithin(std::chrono::nanoseconds::max());
}

QList<LinkCandidate> DocumentInspector::selectionParameterLinkCandidates()
{
    multiSelectionInspectorRows();
    // Rows from the cache may be older than the work that followed them.
    if (!multiSelectionWork || !multiSelectionWork->done
        || !(multiSelectionWork->key == cachedMultiSelectionRows->first)) {
        // Rows of one selection may be cached while work for another was begun and left; going
        // back to the first is then answered by the cache, and the work is not its own. Emptying
        // the cache forces the work to be done for the present key.
        cachedMultiSelectionRows.reset();
        multiSelectionInspectorRows();
    }
    return multiSelectionWork->eachObject;
}

std::optional<QList<InspectorRow>> DocumentInspector::inspectorRowsWithin(std::chrono::nanoseconds budget)
{
    if (m_document.strips().selection().size() >= 2)
        return multiSelectionInspectorRowsWithin(budget);
    // With fewer than two selected objects the rows are made in one go, whatever the budget.
    return inspectorRows();
}

std::optional<QList<InspectorRow>> DocumentInspector::multiSelectionInspectorRowsWithin(std::chrono::nanoseconds budget)
{
    // Taken before the key is made, so that making and comparing it counts against the budget.
    const Clock::time_point started = Clock::now();
    MultiSelectionRowsKey key = multiSelectionRowsKey();
    if (cachedMultiSelectionRows && cachedMultiSelectionRows->first == key)
        return cachedMultiSelectionRows->second;
    // Work begun for another selection or another revision of the document cannot go on.
    if (!multiSelectionWork || multiSelectionWork->done || !(multiSelectionWork->key == key)) {
        ++multiSelectionComputeCount;
        auto made = std::make_shared<MultiSelectionRowsWork>(key);
        made->places = key.decimalPlaces;
        // The old work's objects, and those it had not yet let go of, move over before it is
        // replaced. Otherwise replacing it could drop the last references to all of them at once.
        if (multiSelectionWork) {
            TesselObjectList &retiring = made->retiring;
            retiring = std::move(multiSelectionWork->retiring);
            TesselObjectList &objects = multiSelectionWork->objects;
            retiring.insert(
                retiring.end(), std::make_move_iterator(objects.begin()), std::make_move_iterator(objects.end()));
        }
        multiSelectionWork = std::move(made);
    }
    // The largest budget is not added to the start time, as the sum would overflow.
    const std::optional<Clock::time_point> deadline
        = budget == std::chrono::nanoseconds::max() ? std::nullopt : std::optional<Clock::time_point>(started + budget);
    MultiSelectionRowsWork &work = *multiSelectionWork;
    // The three steps run in this order, and each keeps its progress in the work: nullopt means
    // call again, and a call with the same key goes on where this one stopped.
    if (!work.retire(deadline))
        return std::nullopt;
    if (!work.gathered && !work.gather(m_document.objectIndex(), deadline))
        return std::nullopt;
    if (!work.advance(*this, m_document.links(), deadline))
        return std::nullopt;
    cachedMultiSelectionRows = std::pair{std::move(key), multiSelectionWork->rows};
    return multiSelectionWork->rows;
}

MultiSelectionRowsKey DocumentInspector::multiSelectionRowsKey() const
{
    // Everything listed here is compared before the cache or begun work is used again. Anything
    // else the rows come to depend on has to join it, or old rows would go on being served.
    return {m_document.strips().selection(), m_document.editRevision, m_document.pool().structureRevision(),
        m_document.pool().poolTreeRevision, m_document.settings().inspectorDecimalPlaces, m_absoluteValueVisibleKeys};
}

const TesselObjectList *DocumentInspector::readSelectedObjects(QSet<QString> &filledKeys) const
{
    const MultiSelectionRowsWork *work = multiSelectionWork.get();
    // Only finished work for the present key is handed out; otherwise filledKeys is left
    // untouched. The pointer leads into the work, whose objects are moved away when new work
    // begins, so it must not be kept.
    if (!work || !work->done || work->objects.size() < 2 || !(work->key == multiSelectionRowsKey()))
        return nullptr;
    filledKeys = work->filledKeys;
    return &work->objects;
}
