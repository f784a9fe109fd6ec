#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QObject>
#include <QtQml/QJSValue>

#include <functional>
#include <memory>

class CustomScriptRunControl;

/// The global "Tessel" of a custom script run: the object model's pitch maths and new objects.
class CustomScriptStdLib : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double referenceFrequency READ referenceFrequency CONSTANT)

public:
    explicit CustomScriptStdLib(std::shared_ptr<CustomScriptRunControl> control);

    /// Asks the run's function context for a new object; unset, nothing is made.
    std::function<TesselObjectPtr(const QString &type)> makeObject;

    double referenceFrequency() const;
    Q_INVOKABLE double fToM(const QJSValue &frequency);
    Q_INVOKABLE double fToMD(const QJSValue &frequency);
    Q_INVOKABLE double fToC(const QJSValue &frequency);
    Q_INVOKABLE double mToF(const QJSValue &pitch);
    Q_INVOKABLE double centDifference(const QJSValue &a, const QJSValue &b);
    Q_INVOKABLE QJSValue createObject(const QString &type);

private:
    std::shared_ptr<CustomScriptRunControl> m_control;
};
