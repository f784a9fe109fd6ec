/*
 * Collects what had to be changed in a document while it opened and words it as one notice. From
 * construction until stopNotingReads, non-finite numbers replaced during reading gather in
 * m_replaced; that call turns them into notes. The repair methods then mend values, object ids and
 * strips in place, passing each change to note, which counts it and keeps the first few texts. The
 * notice method joins those texts, so it belongs after the others.
 */
#include "TesselApp/Document/DocumentOpenRepairs.h"

#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/TCIdentifier.h>
#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <cmath>

namespace {

/// The repairs named one by one; past them the notice gives only their number.
constexpr qsizetype shownRepairs = 8;

// Falls back to the uuid when there is no text name, so a note can still point at the object. An
// empty text name is returned as it is.
QString nameOf(const TesselObject &object)
{
    const TCValue name = object.valueForKey(u"name");
    if (name.isText())
        return name.text();
    return object.uuid();
}

/// Where an object is: its name after its ancestors', "Sequence/e1".
QString pathOf(const TesselObject &object)
{
    QString path = nameOf(object);
    for (TesselObjectPtr parent = object.superObject(); parent; parent = parent->superObject())
        path = nameOf(*parent) + u'/' + path;
    return path;
}

// Visits parents before their children, in document order. Pushing in reverse makes the first
// sibling pop first: for roots A (children B, C) and D the visits run A, B, C, D. The children are
// read after visit returns. repairIdentities relies on this order to decide which of two equal ids
// stays.
template <class Visit> void forEachObject(const TesselObjectList &roots, Visit visit)
{
    // An explicit stack: a deep tree must not exhaust the call stack.
    std::vector<TesselObject *> pending;
    for (auto root = roots.rbegin(); root != roots.rend(); ++root)
        pending.push_back(root->get());
    while (!pending.empty()) {
        TesselObject *object = pending.back();
        pending.pop_back();
        visit(*object);
        const TesselObjectList &children = object->subObjects();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(child->get());
    }
}

} // namespace

DocumentOpenRepairs::DocumentOpenRepairs()
{
    TesselObject::noteReplacedNonFiniteNumbersIn(&m_replaced);
}

// The constructor handed out the address of m_replaced, so it has to be withdrawn before that
// member is destroyed.
DocumentOpenRepairs::~DocumentOpenRepairs()
{
    stopNotingReads();
}

// Runs its work once; a second call, such as the destructor's after an explicit one, returns at
// the m_noting check. The registration is withdrawn first, then the gathered numbers become notes.
void DocumentOpenRepairs::stopNotingReads()
{
    if (!m_noting)
        return;
    m_noting = false;
    TesselObject::noteReplacedNonFiniteNumbersIn(nullptr);
    for (const TesselObject::ReplacedNonFiniteNumber &replaced : m_replaced)
        note(replaced.object, replaced.key + QStringLiteral(" was ") + TCFormatDouble(replaced.number)
                + QStringLiteral(", now its initial value"));
    m_replaced.clear();
}

// The count goes up even when the text is dropped, which lets notice say how many repairs it
// leaves out.
void DocumentOpenRepairs::note(const QString &where, const QString &what)
{
    ++m_count;
    if (m_shown.size() < shownRepairs)
        m_shown.append(where + QStringLiteral(": ") + what);
}

// Builds the initial values of a type on first request by reading a dictionary that holds only the
// type, then keeps them for later objects of that type. A later call may insert into the same
// container, so use the returned reference before asking for another type.
const TCDictionary &DocumentOpenRepairs::initialValues(const TesselObject &object)
{
    const QString type = object.type();
    auto found = m_initialValuesByType.constFind(type);
    if (found == m_initialValuesByType.constEnd()) {
        // A form of the kind and nothing else: what reading gives a key the file does not hold.
        TCDictionary form;
        form.insert(TCKey(u"type"), TCValue(type));
        found = m_initialValuesByType.insert(type, TesselObject::objectFromXMLDictionary(form)->dictionary());
    }
    return *found;
}

void DocumentOpenRepairs::repairValues(TesselDocumentModel &model)
{
    forEachObject(model.objects(), [this](TesselObject &object) {
        TCDictionary &values = object.dictionary();
        // Keys are gathered first because putInitial inserts into and removes from values, which
        // must not happen while the loop walks it.
        std::vector<TCKey> nonFinite;
        for (const TCDictionaryEntry &entry : values)
            if (entry.value.isReal() && !std::isfinite(entry.value.realValue()))
                nonFinite.push_back(entry.key);
        const TCValue *duration = values.find(u"duration");
        // Integers count here too, as isNumber is tested rather than isReal. A duration of zero is
        // left alone.
        const bool negativeDuration = duration && duration->isNumber() && duration->realValue() < 0;
        if (nonFinite.empty() && !negativeDuration)
            return;
        const QString where = pathOf(object);
        const TCDictionary &initial = initialValues(object);
        const auto putInitial = [&](const TCKey &key, double was) {
            const TCValue *first = initial.findKey(key);
            // An initial value that is itself non-finite is no cure, so the key is removed
            // instead, just as when the type has no initial value for it.
            if (first && !(first->isReal() && !std::isfinite(first->realValue()))) {
                values.insert(key, *first);
                note(where, key.string() + QStringLiteral(" was ") + TCFormatDouble(was)
                        + QStringLiteral(", now its initial value"));
            } else {
                values.remove(key.view());
                note(where, key.string() + QStringLiteral(" was ") + TCFormatDouble(was) + QStringLiteral(", now absent"));
            }
        };
        for (const TCKey &key : nonFinite)
            putInitial(key, values.findKey(key)->realValue());
        // Looked up again because the loop above may have replaced or removed the duration. A
        // duration of minus infinity is in nonFinite and negative as well; once it has become a
        // finite initial value of, say, 1, this test fails and it is noted only once.
        if (const TCValue *kept = values.find(u"duration"); kept && kept->isNumber() && kept->realValue() < 0)
            putInitial(TCKey(u"duration"), kept->realValue());
        object.invalidateXMLCache();
    });
}

// Gives a new id to each object whose id is missing, not text, empty or already seen. The first
// holder in document order keeps its id: of two objects with "e1", only the second changes.
// Returns whether any id changed.
bool DocumentOpenRepairs::repairIdentities(TesselDocumentModel &model)
{
    QSet<QString> seen;
    bool changed = false;
    forEachObject(model.objects(), [&](TesselObject &object) {
        const TCValue *id = object.dictionary().find(u"id");
        const bool usable = id && id->isText() && !id->textView().isEmpty();
        if (usable && !seen.contains(id->textView().toString())) {
            seen.insert(id->text());
            return;
        }
        const QString newID = TCMakeIdentifier();
        // Noted before the change, while id still points at the old value and pathOf can still
        // fall back on the old uuid.
        note(pathOf(object),
            usable ? QStringLiteral("its id ") + id->text() + QStringLiteral(" was held by another object, now ") + newID
                   : QStringLiteral("its id was no text, now ") + newID);
        if (usable) {
            object.adoptIdentity(newID);
        } else {
            object.dictionary().insert(TCKey(u"id"), TCValue(newID));
            object.invalidateXMLCache();
        }
        seen.insert(newID);
        changed = true;
    });
    return changed;
}

void DocumentOpenRepairs::noteSessionRepairs(const std::vector<SessionValueReading::NotedRepairs::Repair> &repairs)
{
    for (const SessionValueReading::NotedRepairs::Repair &repair : repairs)
        note(repair.where.isEmpty() ? QStringLiteral("the timeline") : repair.where, repair.what);
}

// Edits a copy of the strips and hands it back only if something changed. The objects hash is
// searched by object id, so it must reflect the ids that repairIdentities assigned.
void DocumentOpenRepairs::repairStrips(DocumentStrips &strips, const QHash<QString, TesselObjectPtr> &objects)
{
    QList<Strip> list = strips.strips();
    bool changed = false;
    QSet<QString> stripIDs;
    stripIDs.reserve(list.size());
    for (Strip &strip : list) {
        const QString where = QStringLiteral("strip ") + strip.name;
        if (stripIDs.contains(strip.id)) {
            const QString newID = TCMakeIdentifier();
            note(where, QStringLiteral("its id ") + strip.id + QStringLiteral(" was held by another strip, now ") + newID);
            strip.id = newID;
            changed = true;
        }
        stripIDs.insert(strip.id);
        // Starts afresh for each strip: layer ids need to be unique within their strip only, so
        // two strips may both hold a layer "a".
        QSet<QString> layerIDs;
        for (StripLayer &layer : strip.layers) {
            const QString layerWhere = where + QStringLiteral(", layer ") + layer.name;
            if (layerIDs.contains(layer.id)) {
                const QString newID = TCMakeIdentifier();
                note(layerWhere,
                    QStringLiteral("its id ") + layer.id + QStringLiteral(" was held by another layer, now ") + newID);
                layer.id = newID;
                changed = true;
            }
            layerIDs.insert(layer.id);
            if (layer.objectID && !objects.contains(*layer.objectID)) {
                note(layerWhere,
                    QStringLiteral("the object ") + *layer.objectID + QStringLiteral(" it showed is not in the document"));
                layer.objectID.reset();
                changed = true;
            }
        }
        // Checked after the layers have their final ids. Where two layers shared the active id,
        // the first kept it, so the reference still resolves, to that first layer.
        if (strip.activeLayerID && !layerIDs.contains(*strip.activeLayerID)) {
            note(where,
                QStringLiteral("its active layer ") + *strip.activeLayerID + QStringLiteral(" is not one of its layers"));
            strip.activeLayerID.reset();
            changed = true;
        }
    }
    if (changed)
        strips.setStrips(list);
    if (const std::optional<QString> &active = strips.activeStripID(); active && !stripIDs.contains(*active)) {
        note(QStringLiteral("the timeline"),
            QStringLiteral("the active strip ") + *active + QStringLiteral(" is not one of the strips"));
        strips.setActiveStripID(std::nullopt);
    }
}

// Returns nothing when no repair was counted. Numbers still waiting in m_replaced are not in the
// count, so stopNotingReads has to run first. Only the last component of the path is shown, and a
// missing or empty one reads "Untitled".
std::optional<QString> DocumentOpenRepairs::notice(const std::optional<QString> &fileName) const
{
    if (m_count == 0)
        return std::nullopt;
    const QString name = fileName && !fileName->isEmpty() ? QFileInfo(*fileName).fileName() : QStringLiteral("Untitled");
    QString text = QStringLiteral("Tessel repaired ")
        + (m_count == 1 ? QStringLiteral("one value") : QString::number(m_count) + QStringLiteral(" values"))
        + QStringLiteral(" of \u201C") + name + QStringLiteral("\u201D as it opened: ") + m_shown.join(QStringLiteral("; "));
    // With 10 repairs, m_shown holds 8 texts and the notice ends in "; and 2 more."
    if (m_count > m_shown.size())
        text += QStringLiteral("; and ") + QString::number(m_count - m_shown.size()) + QStringLiteral(" more");
    return text + u'.';
}
