/*
 * Gives scripts the object model's pitch conversions and a way to make new objects. Each invokable
 * call first waits at the run control, then forwards to TesselObject or to the makeObject
 * callback. The control is used without a null check, so the constructor must be given one.
 */
#include "TesselApp/Functions/CustomScriptStdLib.h"

#include "TesselApp/Functions/CustomScriptNode.h"
#include "TesselApp/Functions/CustomScriptRunControl.h"

#include <QtQml/QJSEngine>

CustomScriptStdLib::CustomScriptStdLib(std::shared_ptr<CustomScriptRunControl> control)
    : m_control(std::move(control))
{ }

double CustomScriptStdLib::referenceFrequency() const
{
    return TesselObject::referenceFrequency();
}

double CustomScriptStdLib::fToM(const QJSValue &frequency)
{
    // The argument arrives as a raw script value and is converted by JavaScript's rules: the text
    // "440" counts as 440, undefined becomes NaN.
    m_control->checkpoint();
    return double(TesselObject::fToM(frequency.toNumber()));
}

double CustomScriptStdLib::fToMD(const QJSValue &frequency)
{
    m_control->checkpoint();
    return TesselObject::fToMD(frequency.toNumber());
}

double CustomScriptStdLib::fToC(const QJSValue &frequency)
{
    m_control->checkpoint();
    return double(TesselObject::fToC(frequency.toNumber()));
}

double CustomScriptStdLib::mToF(const QJSValue &pitch)
{
    m_control->checkpoint();
    return TesselObject::mToF(pitch.toNumber());
}

double CustomScriptStdLib::centDifference(const QJSValue &a, const QJSValue &b)
{
    m_control->checkpoint();
    return TesselObject::centDifferenceBetweenFrequency(a.toNumber(), b.toNumber());
}

QJSValue CustomScriptStdLib::createObject(const QString &type)
{
    m_control->checkpoint();
    QJSEngine *engine = qjsEngine(this);
    // Calling an empty std::function would throw, so an unset callback is turned into undefined
    // for the script.
    const TesselObjectPtr object = makeObject ? makeObject(type) : nullptr;
    if (!engine || !object)
        return QJSValue(QJSValue::UndefinedValue);
    // Objects of its own have no console: their refusals are silent.
    return engine->newQObject(new CustomScriptNode(object, nullptr, m_control));
}
