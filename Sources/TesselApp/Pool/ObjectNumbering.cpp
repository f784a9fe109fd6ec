#include "TesselApp/Pool/ObjectNumbering.h"

#include "TesselApp/Document/TesselDocument.h"
#include "Values/InspectorBlanks.h"

#include <TesselCore/TCParallelChunks.h>

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

Q_LOGGING_CATEGORY(poolNumberingLog, "de.dravolt.tessel.pool")

namespace {

constexpr qint64 largest = std::numeric_limits<qint64>::max();
const QLatin1StringView tesselPrefix("tessel");

/// ASCII digits only, within 64 bits; leading zeros are allowed. None for an empty run.
std::optional<quint64> readDigits(QStringView digits, quint64 limit)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        const quint64 digit = u - u'0';
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

/// The looser reading of a number after a prefix: one sign allowed, ASCII digits within 64 bits.
/// Negative numbers read but never count above 0.
std::optional<qint64> numberAfterPrefix(QStringView text, QStringView prefix)
{
    if (!text.startsWith(prefix) || text.size() == prefix.size())
        return std::nullopt;
    QStringView rest = text.sliced(prefix.size());
    bool negative = false;
    if (rest.front() == u'+' || rest.front() == u'-') {
        negative = rest.front() == u'-';
        rest = rest.sliced(1);
    }
    const std::optional<quint64> magnitude = readDigits(rest, negative ? quint64(largest) + 1 : quint64(largest));
    if (!magnitude)
        return std::nullopt;
    return negative ? std::optional<qint64>(0) : std::optional<qint64>(qint64(*magnitude));
}

const TCValue *storedName(const TesselObject &object)
{
    const TCValue *name = object.dictionary().find(u"name");
    return name != nullptr && name->isText() ? name : nullptr;
}

std::optional<qint64> numberOf(const TesselObject &object)
{
    const TCValue *name = storedName(object);
    return name != nullptr ? ObjectNumbering::tesselNumber(name->textView()) : std::nullopt;
}

/// Recorded names share the object's text, so an unchanged name is usually the same storage.
bool sameName(const QString &recorded, QStringView current)
{
    return recorded.size() == current.size() && (recorded.constData() == current.data() || recorded == current);
}

QString numberedName(qint64 number)
{
    return tesselPrefix + QString::number(number);
}

/// Hands out numbers for one operation. The walk the operation makes anyway gives the highest
/// number for the first claim; the rest follow it, since no name loses its number while the
/// operation runs (so the names and the counter are those of walking for every claim).
class ClaimRun
{
public:
    ClaimRun(ObjectNumbering &numbering, qint64 highest)
        : m_numbering(numbering)
        , m_highest(highest)
    { }
    std::optional<qint64> claim()
    {
        if (!m_started) {
            m_started = true;
            m_last = m_numbering.claimAfter(m_highest);
            return m_last;
        }
        if (!m_last || *m_last == largest)
            return std::nullopt;
        ++*m_last;
        m_claimedAfterFirst = true;
        return m_last;
    }
    /// The counter one past the last number handed out.
    std::optional<qint64> nextAfterLast() const
    {
        if (!m_last)
            return std::nullopt;
        return *m_last == largest ? largest : *m_last + 1;
    }
    bool claimedAfterFirst() const { return m_claimedAfterFirst; }

private:
    ObjectNumbering &m_numbering;
    qint64 m_highest;
    bool m_started = false;
    bool m_claimedAfterFirst = false;
    std::optional<qint64> m_last;
};

} // namespace

std::optional<qint64> ObjectNumbering::tesselNumber(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    return tesselNumber(QStringView(*name));
}

std::optional<qint64> ObjectNumbering::tesselNumber(QStringView name)
{
    // Most names fail on their first letter: opening asks this of every object, and the general
    // prefix comparison costs several times more than the letter.
    if (name.size() <= tesselPrefix.size() || name.front() != u't' || !name.startsWith(tesselPrefix))
        return std::nullopt;
    const std::optional<quint64> value = readDigits(name.sliced(tesselPrefix.size()), quint64(largest));
    if (!value)
        return std::nullopt;
    return qint64(*value);
}

bool ObjectNumbering::isUnnamedEvent(const TesselObject &object, const std::optional<QString> &name)
{
    if (object.type() != u"TesselObject")
        return false;
    if (!name)
        return true;
    const QStringView text = InspectorBlanks::trimmed(QStringView(*name));
    return text.isEmpty() || text == u"untitled";
}

qint64 ObjectNumbering::highestExistingNumber(const QString &prefix) const
{
    qint64 best = 0;
    forEachObjectInTreeOrder(m_document.model(), [&](const TesselObject &object) {
        if (const TCValue *name = storedName(object))
            if (const std::optional<qint64> number = numberAfterPrefix(name->textView(), prefix))
                best = std::max(best, *number);
    });
    return best;
}

std::optional<qint64> ObjectNumbering::nextNumberAfter(qint64 highest) const
{
    if (highest == largest)
        return std::nullopt;
    return std::max(storedCounter().value_or(1), highest + 1);
}

std::optional<qint64> ObjectNumbering::storedCounter() const
{
    // A counter at or past the largest number (1e300 saturates to it) would leave every later event
    // unnamed after one claim; like NaN it is no counter, and the names present rebuild it.
    const TCValue stored = m_document.model().sessionValueForKey(u"nextTesselNumber");
    if (stored.isInteger())
        return stored.integerValue() < largest ? std::optional<qint64>(stored.integerValue()) : std::nullopt;
    if (!stored.isNumber())
        return std::nullopt;
    const double value = stored.realValue();
    if (!std::isfinite(value) || value >= 9223372036854775808.0)
        return std::nullopt;
    return stored.integerValue();
}

void ObjectNumbering::dropUnusableCounter()
{
    const TCValue stored = m_document.model().sessionValueForKey(u"nextTesselNumber");
    if (!stored.isNull() && !storedCounter())
        m_document.model().setSessionValueForKey(TCValue(), TCKey("nextTesselNumber"));
}

std::optional<qint64> ObjectNumbering::nextTesselNumber() const
{
    return nextNumberAfter(highestExistingNumber(tesselPrefix));
}

void ObjectNumbering::storeCounter(qint64 next)
{
    m_document.model().setSessionValueForKey(TCValue(static_cast<long long>(next)), TCKey("nextTesselNumber"));
}

std::optional<qint64> ObjectNumbering::claimTesselNumber()
{
    if (m_document.model().objects().empty())
        return claimAfter(0);
    return claimAfter(highestExistingNumber(tesselPrefix));
}

std::optional<qint64> ObjectNumbering::claimAfter(qint64 highest)
{
    const std::optional<qint64> number
        = m_document.model().objects().empty() ? std::optional<qint64>(1) : nextNumberAfter(highest);
    if (!number)
        return std::nullopt;
    // The largest number can still be handed out; the counter then stays at it.
    storeCounter(*number == largest ? largest : *number + 1);
    return number;
}

TesselObjectPtr ObjectNumbering::holder(qint64 number) const
{
    TesselObjectPtr found;
    forEachObjectInTreeOrder(m_document.model(), [&](TesselObject &object) {
        if (numberOf(object) != number)
            return true;
        found = object.shared_from_this();
        return false;
    });
    return found;
}

namespace {

/// How many numbers repeat one met earlier (a third holder counts once, as does the second).
int repeatsIn(std::vector<qint64> &numbers)
{
    std::sort(numbers.begin(), numbers.end());
    int repeats = 0;
    for (std::size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] == numbers[i - 1])
            ++repeats;
    return repeats;
}

} // namespace

void ObjectNumbering::rebuildRecords(std::vector<qint64> *numbers, const RecordedObjectIDs::KeysOfIndex *indexOfTree,
    const std::vector<const TesselObject *> *numberedHolders)
{
    if (indexOfTree != nullptr) {
        // The index's keys are the tree's ids (an id held twice is one key), so only the names are read.
        QHash<QString, QString> names;
        const auto record = [&](const TesselObject &object) {
            if (const TCValue *name = storedName(object))
                if (const std::optional<qint64> number = tesselNumber(name->textView())) {
                    names.insert(object.uuid(), name->text());
                    if (numbers != nullptr)
                        numbers->push_back(*number);
                }
        };
        if (numberedHolders != nullptr) {
            names.reserve(qsizetype(numberedHolders->size()));
            for (const TesselObject *object : *numberedHolders)
                record(*object);
        } else {
            forEachObjectInTreeOrder(m_document.model(), record);
        }
        knownNumberedNames = std::move(names);
        knownObjectIDs.assignKeysOf(*indexOfTree);
        return;
    }
    QSet<QString> ids;
    QHash<QString, QString> names;
    // Sized once: growing two large tables step by step costs more than counting the tree.
    qsizetype expected = 0;
    if (m_document.isObjectIndexBuilt())
        expected = m_document.objectIndex().size();
    else
        forEachObjectInTreeOrder(m_document.model(), [&expected](const TesselObject &) { ++expected; });
    ids.reserve(expected);
    names.reserve(expected);
    forEachObjectInTreeOrder(m_document.model(), [&](const TesselObject &object) {
        QString id = object.uuid();
        if (const TCValue *name = storedName(object))
            if (const std::optional<qint64> number = tesselNumber(name->textView())) {
                names.insert(id, name->text());
                if (numbers != nullptr)
                    numbers->push_back(*number);
            }
        ids.insert(std::move(id));
    });
    knownNumberedNames = std::move(names);
    knownObjectIDs = std::move(ids);
}

int ObjectNumbering::establish(bool countRepeats, const RecordedObjectIDs::KeysOfIndex *indexOfTree,
    const std::vector<const TesselObject *> *numberedHolders)
{
    std::vector<qint64> numbers;
    if (countRepeats)
        numbers.reserve(static_cast<std::size_t>(knownNumberedNames.size()));
    if (knownObjectIDs.isEmpty() && knownNumberedNames.isEmpty()) {
        rebuildRecords(
            countRepeats ? &numbers : nullptr, indexOfTree, indexOfTree != nullptr ? numberedHolders : nullptr);
        return repeatsIn(numbers);
    }
    // Most of the tree is as recorded: look up rather than rebuild, and rebuild only when something
    // recorded has gone.
    std::vector<QString> newIDs;
    std::vector<std::pair<QString, QString>> newNames;
    qsizetype foundIDs = 0;
    qsizetype foundNames = 0;
    forEachObjectInTreeOrder(m_document.model(), [&](const TesselObject &object) {
        QString id = object.uuid();
        bool known = false;
        if (const TCValue *name = storedName(object))
            if (const std::optional<qint64> number = tesselNumber(name->textView())) {
                if (countRepeats)
                    numbers.push_back(*number);
                const auto recorded = knownNumberedNames.constFind(id);
                if (recorded == knownNumberedNames.constEnd()) {
                    newNames.emplace_back(id, name->text());
                } else {
                    // A recorded name's id is a recorded id.
                    known = true;
                    ++foundNames;
                    if (!sameName(*recorded, name->textView()))
                        newNames.emplace_back(id, name->text());
                }
            }
        if (known || knownObjectIDs.contains(id))
            ++foundIDs;
        else
            newIDs.push_back(std::move(id));
    });
    if (foundIDs == knownObjectIDs.size() && foundNames == knownNumberedNames.size()) {
        for (QString &id : newIDs)
            knownObjectIDs.insert(std::move(id));
        for (auto &[id, name] : newNames)
            knownNumberedNames.insert(id, std::move(name));
    } else {
        rebuildRecords(nullptr);
    }
    return repeatsIn(numbers);
}

bool ObjectNumbering::recordsStandFor(const std::vector<std::weak_ptr<TesselObject>> &objects) const
{
    return recordsStandFor(objects, 0, objects.size());
}

bool ObjectNumbering::recordsStandFor(
    const std::vector<std::weak_ptr<TesselObject>> &objects, std::size_t first, std::size_t last) const
{
    // Each object is read by itself against records nobody writes meanwhile: the look-ups of the
    // children of a large edit, cold in memory, run in chunks at once.
    std::atomic<bool> stands = true;
    TCParallelPass(last - first, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = first + begin; i < first + end && stands.load(std::memory_order_relaxed); ++i) {
            const TesselObjectPtr object = objects[i].lock();
            if (!object) {
                stands = false;
                return;
            }
            const QString id = object->uuid();
            const TCValue *name = storedName(*object);
            const std::optional<qint64> number = name != nullptr ? tesselNumber(name->textView()) : std::nullopt;
            const auto recorded = knownNumberedNames.constFind(id);
            if (number ? recorded == knownNumberedNames.constEnd() || !sameName(*recorded, name->textView())
                       : recorded != knownNumberedNames.constEnd() || !knownObjectIDs.contains(id)) {
                stands = false;
                return;
            }
        }
    });
    return stands;
}

bool ObjectNumbering::recordAddedSubtrees(
    const TesselObjectList &subtrees, const RecordedObjectIDs::KeysOfIndex *indexOfTree)
{
    qsizetype count = 0;
    std::vector<std::pair<QString, QString>> names;
    QSet<qint64> numbers;
    const auto read = [&](const TesselObject &object) {
        ++count;
        const TCValue *name = storedName(object);
        if (const std::optional<qint64> number = name != nullptr ? tesselNumber(name->textView()) : std::nullopt) {
            // The reconcile would number the later holder of a number anew.
            const qsizetype held = numbers.size();
            numbers.insert(*number);
            if (numbers.size() == held)
                return false;
            names.emplace_back(object.uuid(), name->text());
            return true;
        }
        return !isUnnamedEvent(object, name != nullptr ? std::optional<QString>(name->text()) : std::nullopt);
    };
    if (!std::all_of(subtrees.begin(), subtrees.end(),
            [&](const TesselObjectPtr &root) { return ObjectNumberingDetail::visitSubtree(root, read); }))
        return false;
    // A recorded name is its holder's still, which would keep its number.
    if (!numbers.isEmpty()
        && std::any_of(knownNumberedNames.cbegin(), knownNumberedNames.cend(), [&](const QString &recorded) {
               const std::optional<qint64> number = tesselNumber(QStringView(recorded));
               return number && numbers.contains(*number);
           }))
        return false;
    if (indexOfTree != nullptr && indexOfTree->size() == knownObjectIDs.size() + count) {
        // One key more per object than ids recorded: none of theirs is recorded or held twice, and
        // the index's keys are the records (shared, as after an establish over a fresh index).
        knownObjectIDs.assignKeysOf(*indexOfTree);
    } else {
        // One lookup each as they go in; out again when one is recorded already.
        knownObjectIDs.reserveMore(count);
        std::vector<QString> recordedIDs;
        recordedIDs.reserve(std::size_t(count));
        const auto record = [&](const TesselObject &object) {
            QString id = object.uuid();
            if (!knownObjectIDs.insertNew(id))
                return false;
            recordedIDs.push_back(std::move(id));
            return true;
        };
        if (!std::all_of(subtrees.begin(), subtrees.end(),
                [&](const TesselObjectPtr &root) { return ObjectNumberingDetail::visitSubtree(root, record); })) {
            for (const QString &id : recordedIDs)
                knownObjectIDs.removeOwn(id);
            return false;
        }
    }
    knownNumberedNames.reserve(knownNumberedNames.size() + qsizetype(names.size()));
    for (auto &[id, name] : names)
        knownNumberedNames.insert(std::move(id), std::move(name));
    return true;
}

ReconcileReading ObjectNumbering::beginReconcile() const
{
    ReconcileReading reading;
    reading.objects.reserve(std::size_t(knownObjectIDs.size()));
    forEachObjectInTreeOrder(m_document.model(), [&](TesselObject &object) { reading.objects.push_back(&object); });
    reading.reads.resize(reading.objects.size());
    return reading;
}

void ObjectNumbering::readUntil(
    ReconcileReading &reading, std::optional<std::chrono::steady_clock::time_point> deadline) const
{
    // Each object is read against the records by itself, those of a large tree on several threads at
    // once (nothing writes meanwhile); what they read is then taken in tree order, as one walk meets it.
    // Every recorded name's id is a recorded id too, so a found name answers for the id.
    constexpr std::size_t share = 4096;
    while (!reading.isRead()) {
        const std::size_t from = reading.next;
        const std::size_t to = std::min(reading.objects.size(), from + share);
        TCParallelPass(to - from, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = from + begin; i < from + end; ++i) {
                const TesselObject &object = *reading.objects[i];
                ReconcileReading::Read &read = reading.reads[i];
                read.id = object.uuid();
                read.name = storedName(object);
                if (read.name != nullptr) {
                    read.number = tesselNumber(read.name->textView());
                    if (const std::optional<qint64> loose
                        = read.number ? read.number : numberAfterPrefix(read.name->textView(), u"tessel"))
                        read.loose = *loose;
                }
                if (read.number) {
                    const auto known = knownNumberedNames.constFind(read.id);
                    read.recorded = known != knownNumberedNames.constEnd();
                    read.asRecorded = read.recorded && sameName(*known, read.name->textView());
                    read.isNew = !read.recorded && !knownObjectIDs.contains(read.id);
                } else {
                    read.isNew = !knownObjectIDs.contains(read.id);
                    read.isUnnamedEvent = read.isNew
                        && isUnnamedEvent(
                            object, read.name != nullptr ? std::optional<QString>(read.name->text()) : std::nullopt);
                }
            }
        });
        reading.next = to;
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            return;
    }
}

QList<NameChange> ObjectNumbering::reconcile()
{
    ReconcileReading reading = beginReconcile();
    readUntil(reading, std::nullopt);
    return finishReconcile(reading);
}

QList<NameChange> ObjectNumbering::finishReconcile(ReconcileReading &reading)
{
    struct Changed
    {
        TesselObject *object;
        QString id;
        QString name;
        qint64 number;
    };
    // The reading against the records: the new unnamed events, the numbered objects whose name is not
    // the recorded one, and the holders whose name is (they may own the numbers of the others).
    std::vector<TesselObject *> unnamed;
    std::vector<Changed> changed;
    std::vector<std::pair<qint64, TesselObject *>> unchanged;
    unchanged.reserve(static_cast<std::size_t>(knownNumberedNames.size()));
    std::vector<QString> newIDs;
    qsizetype foundIDs = 0;
    qsizetype foundNames = 0;
    qint64 highest = 0;
    const std::vector<TesselObject *> &objects = reading.objects;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        ReconcileReading::Read &read = reading.reads[i];
        highest = std::max(highest, read.loose);
        if (read.isNew)
            newIDs.push_back(read.id);
        else
            ++foundIDs;
        if (!read.number) {
            if (read.isUnnamedEvent)
                unnamed.push_back(objects[i]);
            continue;
        }
        if (read.recorded) {
            ++foundNames;
            if (read.asRecorded) {
                unchanged.emplace_back(*read.number, objects[i]);
                continue;
            }
        }
        changed.push_back({objects[i], std::move(read.id), read.name->text(), *read.number});
    }
    const bool recordsStand = foundIDs == knownObjectIDs.size() && foundNames == knownNumberedNames.size();

    // Owners of the numbers in question: the first holder whose name is as recorded, else the first
    // newcomer in tree order.
    QHash<qint64, TesselObject *> owners;
    for (const Changed &entry : changed)
        owners.insert(entry.number, nullptr);
    if (!owners.isEmpty())
        for (const auto &[number, object] : unchanged)
            if (const auto owner = owners.find(number); owner != owners.end() && *owner == nullptr)
                *owner = object;

    QList<NameChange> renames;
    std::vector<std::pair<QString, QString>> recorded;
    recorded.reserve(changed.size() + unnamed.size());
    ClaimRun run(*this, highest);
    bool exhausted = false;
    for (Changed &entry : changed) {
        TesselObject *&owner = owners[entry.number];
        if (owner == nullptr || owner == entry.object) {
            owner = entry.object;
            recorded.emplace_back(entry.id, entry.name);
            continue;
        }
        const std::optional<qint64> number = exhausted ? std::nullopt : run.claim();
        if (!number) {
            exhausted = true;
            qCWarning(poolNumberingLog) << "No free tessel number is left; keeping" << entry.name << "on" << entry.id;
            recorded.emplace_back(entry.id, entry.name);
            continue;
        }
        const QString given = numberedName(*number);
        entry.object->setValueForKey(TCValue(given), TCKey("name"));
        owners.insert(*number, entry.object);
        recorded.emplace_back(entry.id, given);
        renames.append({entry.id, entry.name, given});
    }
    for (TesselObject *object : unnamed) {
        const std::optional<qint64> number = exhausted ? std::nullopt : run.claim();
        if (!number) {
            exhausted = true;
            qCWarning(poolNumberingLog) << "No free tessel number is left; leaving an unnamed event unnumbered"
                                        << object->uuid();
            continue;
        }
        const TCValue *old = storedName(*object);
        const QString from = old != nullptr ? old->text() : QString();
        const QString given = numberedName(*number);
        object->setValueForKey(TCValue(given), TCKey("name"));
        recorded.emplace_back(object->uuid(), given);
        renames.append({object->uuid(), from, given});
    }
    if (run.claimedAfterFirst() || !unnamed.empty())
        if (const std::optional<qint64> next = run.nextAfterLast())
            storeCounter(*next);

    // The records now describe the tree as the reconcile leaves it.
    if (recordsStand) {
        for (QString &id : newIDs)
            knownObjectIDs.insert(std::move(id));
        for (auto &[id, name] : recorded)
            knownNumberedNames.insert(id, std::move(name));
    } else {
        rebuildRecords(nullptr);
    }
    return renames;
}

std::optional<QList<NameChange>> ObjectNumbering::duplicateRenames(std::vector<TesselObject *> *objects)
{
    // Holders by number, tree order kept within a number: all but the first of each number move.
    struct Holder
    {
        qint64 number;
        std::size_t order;
        TesselObject *object;
    };
    std::vector<Holder> holders;
    holders.reserve(static_cast<std::size_t>(knownNumberedNames.size()));
    std::size_t order = 0;
    qint64 highest = 0;
    forEachObjectInTreeOrder(m_document.model(), [&](TesselObject &object) {
        if (const TCValue *name = storedName(object)) {
            const QStringView text = name->textView();
            if (const std::optional<qint64> number = tesselNumber(text))
                holders.push_back({*number, order, &object});
            if (const std::optional<qint64> loose = numberAfterPrefix(text, u"tessel"))
                highest = std::max(highest, *loose);
        }
        ++order;
    });
    std::sort(holders.begin(), holders.end(), [](const Holder &a, const Holder &b) {
        return a.number != b.number ? a.number < b.number : a.order < b.order;
    });
    std::vector<Holder> moving;
    for (std::size_t i = 1; i < holders.size(); ++i)
        if (holders[i].number == holders[i - 1].number)
            moving.push_back(holders[i]);
    std::sort(moving.begin(), moving.end(), [](const Holder &a, const Holder &b) { return a.order < b.order; });

    const TCValue counterBefore = m_document.model().sessionValueForKey(u"nextTesselNumber");
    QList<NameChange> renames;
    renames.reserve(static_cast<qsizetype>(moving.size()));
    ClaimRun run(*this, highest);
    for (const Holder &holder : moving) {
        const std::optional<qint64> claimed = run.claim();
        if (!claimed) {
            // Nothing is renamed, so no number was used up.
            m_document.model().setSessionValueForKey(counterBefore, TCKey("nextTesselNumber"));
            return std::nullopt;
        }
        renames.append({holder.object->uuid(), storedName(*holder.object)->text(), numberedName(*claimed)});
        if (objects != nullptr)
            objects->push_back(holder.object);
    }
    if (run.claimedAfterFirst())
        if (const std::optional<qint64> next = run.nextAfterLast())
            storeCounter(*next);
    return renames;
}
