/*
 * Lets a script read and change one stored object through Qt's JavaScript engine. Reads pass
 * through toScript and writes through fromScript, with the reserved keys filtered out on both
 * ways. Children, added objects and folded groups are handed out as fresh nodes that share this
 * node's console and run control. Apart from the type and isFolded properties, what the script
 * calls first waits at the checkpoint, so an open long-run question holds it before the object is
 * touched.
 */
#include "TesselApp/Functions/CustomScriptNode.h"

#include "TesselApp/Functions/CustomScriptConsole.h"
#include "TesselApp/Functions/CustomScriptRunControl.h"

#include <TesselCore/TCPropertyList.h>

#include <QtCore/QSet>
#include <QtQml/QJSEngine>
#include <QtQml/QJSValueIterator>

#include <cmath>

namespace {

/// The property-list limit: a value the document could not save is refused at the door.
int maximumDepth()
{
    return TCPropertyList::ReadOptions{}.maximumDepth;
}

} // namespace

CustomScriptNode::CustomScriptNode(
    TesselObjectPtr object, CustomScriptConsole *console, std::shared_ptr<CustomScriptRunControl> control)
    : m_object(std::move(object))
    , m_console(console)
    , m_control(std::move(control))
{ }

void CustomScriptNode::checkpoint()
{
    // Without a run control nothing waits. With one, the call also returns once the run is
    // stopped, so the operation after it still goes ahead.
    if (m_control)
        m_control->checkpoint();
}

bool CustomScriptNode::isReservedKey(const QString &key)
{
    static const QSet<QString> reserved{QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("subObjects"),
        QStringLiteral("superObject"), QStringLiteral("date"), QStringLiteral("compatible"),
        QStringLiteral("offsetKeys"), TesselObjectSourceIDKey};
    // The suffix test is case-sensitive: "pitchOffset" and "Offset" are reserved, "offset" is an
    // ordinary key.
    return reserved.contains(key) || key.endsWith(u"Offset");
}

QJSValue CustomScriptNode::toScript(QJSEngine &engine, const TCValue &value)
{
    if (value.isBoolean())
        return QJSValue(value.boolValue());
    if (value.isNumber())
        return QJSValue(value.realValue());
    if (value.isText())
        return QJSValue(value.text());
    if (value.isDate())
        return engine.toScriptValue(value.dateTime());
    if (value.isData())
        return engine.toScriptValue(value.data());
    if (value.isArray()) {
        const TCArray &items = value.array();
        QJSValue array = engine.newArray(quint32(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i)
            array.setProperty(quint32(i), toScript(engine, items[i]));
        return array;
    }
    if (value.isDictionary()) {
        QJSValue object = engine.newObject();
        for (const TCDictionaryEntry &entry : value.dictionary())
            object.setProperty(entry.key.string(), toScript(engine, entry.value));
        return object;
    }
    // Null and every kind not matched above end here.
    return QJSValue(QJSValue::UndefinedValue);
}

// Works recursively and all or nothing: one element that cannot be stored refuses the whole value,
// so {a: 1, b: function} gives none rather than a dictionary with only "a".
std::optional<TCValue> CustomScriptNode::fromScript(const QJSValue &value, bool *nonFinite, int depth)
{
    if (value.isBool())
        return TCValue(value.toBool());
    if (value.isNumber()) {
        const double number = value.toNumber();
        // The flag is only ever set here, never cleared, so the caller must start it at false.
        if (!std::isfinite(number)) {
            *nonFinite = true;
            return std::nullopt;
        }
        return TCValue(number);
    }
    if (value.isString())
        return TCValue(value.toString());
    // Functions, errors and wrapped objects are objects to JavaScript too, so they must be refused
    // before the object branch could copy them as dictionaries. The depth test also ends the
    // recursion for a value that contains itself. Plain booleans, numbers and strings returned
    // earlier, so they pass even one level below the deepest container allowed.
    if (value.isCallable() || value.isQObject() || value.isNull() || value.isUndefined() || value.isError()
        || depth > maximumDepth())
        return std::nullopt;
    // Dates and arrays are objects as well, so both are tested before the general object branch.
    if (value.isDate())
        return TCValue(TCDate::fromDateTime(value.toDateTime()));
    if (value.isArray()) {
        TCArray items;
        const quint32 length = value.property(QStringLiteral("length")).toUInt();
        // A hole reads as undefined and refuses the array: [1, , 3] is not stored.
        for (quint32 i = 0; i < length; ++i) {
            std::optional<TCValue> item = fromScript(value.property(i), nonFinite, depth + 1);
            if (!item)
                return std::nullopt;
            items.append(std::move(*item));
        }
        return TCValue(std::move(items));
    }
    if (value.isObject()) {
        TCDictionary entries;
        for (QJSValueIterator it(value); it.hasNext();) {
            it.next();
            std::optional<TCValue> item = fromScript(it.value(), nonFinite, depth + 1);
            if (!item)
                return std::nullopt;
            entries.insert(TCKey(it.name()), std::move(*item));
        }
        return TCValue(std::move(entries));
    }
    return std::nullopt;
}

QJSValue CustomScriptNode::wrapped(const TesselObjectPtr &object)
{
    // A node that was never handed to an engine has none, and then null is answered.
    QJSEngine *engine = qjsEngine(this);
    if (!engine || !object)
        return QJSValue(QJSValue::NullValue);
    // The new node has no parent, so the engine collects it when the script lets go. Wrapping one
    // object twice gives two different script values.
    return engine->newQObject(new CustomScriptNode(object, m_console, m_control));
}

QString CustomScriptNode::type() const
{
    return m_object->type();
}

QJSValue CustomScriptNode::children()
{
    checkpoint();
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    const TesselObjectList &children = m_object->subObjects();
    // The array is a snapshot: children added or removed later do not show in it.
    QJSValue array = engine->newArray(quint32(children.size()));
    for (std::size_t i = 0; i < children.size(); ++i)
        array.setProperty(quint32(i), wrapped(children[i]));
    return array;
}

bool CustomScriptNode::isFolded() const
{
    return m_object->isFolded();
}

QJSValue CustomScriptNode::get(const QString &key)
{
    checkpoint();
    QJSEngine *engine = qjsEngine(this);
    if (!engine || isReservedKey(key))
        return QJSValue(QJSValue::UndefinedValue);
    return toScript(*engine, m_object->valueForKey(key));
}

void CustomScriptNode::set(const QString &key, const QJSValue &value)
{
    checkpoint();
    if (isReservedKey(key))
        return;
    // Assigning undefined or null removes the key instead of storing an empty value.
    if (value.isUndefined() || value.isNull()) {
        m_object->removeObjectForKey(TCKey(key));
        return;
    }
    bool nonFinite = false;
    const std::optional<TCValue> stored = fromScript(value, &nonFinite);
    // The console remembers the key, so a loop that computes NaN for "pitch" on 1000 objects warns
    // once. Values refused for another reason, such as a function, bring no warning.
    if (nonFinite && m_console && !m_console->warnedAbout.contains(key)) {
        m_console->warnedAbout.insert(key);
        m_console->appendWarn(key
            + QStringLiteral(
                " was not set where the value is not a number. Does every event have what the sum reads?"));
    }
    // A refused value leaves what the key held before.
    if (stored)
        m_object->setValueForKey(*stored, TCKey(key));
}

QStringList CustomScriptNode::keys()
{
    checkpoint();
    QStringList keys;
    for (const QString &key : m_object->allKeys())
        if (!isReservedKey(key))
            keys.append(key);
    return keys;
}

QJSValue CustomScriptNode::addChild()
{
    checkpoint();
    const TesselObjectPtr child = TesselObject::make();
    m_object->addSubObject(child, true);
    return wrapped(child);
}

void CustomScriptNode::removeChild(QObject *child)
{
    checkpoint();
    // The cast gives null for a null argument or some other object, and the call then does
    // nothing.
    if (auto *node = qobject_cast<CustomScriptNode *>(child))
        m_object->removeSubObject(node->object(), true);
}

QJSValue CustomScriptNode::fold(const QJSValue &children)
{
    checkpoint();
    TesselObjectList objects;
    // Anything but an array counts as an empty list and leads to the null answer below.
    const quint32 length = children.isArray() ? children.property(QStringLiteral("length")).toUInt() : 0;
    // Elements that are not nodes are passed over: fold([a, 5, b]) folds a and b.
    for (quint32 i = 0; i < length; ++i)
        if (auto *node = qobject_cast<CustomScriptNode *>(children.property(i).toQObject()))
            objects.push_back(node->object());
    const TesselObjectPtr group = objects.empty() ? nullptr : m_object->foldObjects(objects);
    return group ? wrapped(group) : QJSValue(QJSValue::NullValue);
}

void CustomScriptNode::unfold(QObject *child)
{
    checkpoint();
    if (auto *node = qobject_cast<CustomScriptNode *>(child))
        m_object->unfoldObject(node->object());
}
