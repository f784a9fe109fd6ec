#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtQml/QJSValue>

#include <memory>
#include <optional>

class CustomScriptConsole;
class CustomScriptRunControl;
class QJSEngine;

/// One object as a custom script sees it, under the prelude's proxy: its values by key, its
/// children, folding. Made on demand and owned by the script; reserved keys are never reached.
class CustomScriptNode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QJSValue children READ children)
    Q_PROPERTY(bool isFolded READ isFolded)

public:
    CustomScriptNode(
        TesselObjectPtr object, CustomScriptConsole *console, std::shared_ptr<CustomScriptRunControl> control);

    const TesselObjectPtr &object() const { return m_object; }

    QString type() const;
    QJSValue children();
    bool isFolded() const;
    Q_INVOKABLE QJSValue get(const QString &key);
    Q_INVOKABLE void set(const QString &key, const QJSValue &value);
    Q_INVOKABLE QStringList keys();
    Q_INVOKABLE QJSValue addChild();
    Q_INVOKABLE void removeChild(QObject *child);
    Q_INVOKABLE QJSValue fold(const QJSValue &children);
    Q_INVOKABLE void unfold(QObject *child);

    /// "id", "type", "subObjects" and the other structural keys, and every "…Offset".
    static bool isReservedKey(const QString &key);
    /// A stored value as a script value; undefined for null.
    static QJSValue toScript(QJSEngine &engine, const TCValue &value);
    /// A script value as a stored one: none for what a document cannot hold (functions, nodes,
    /// values nested too deeply); `nonFinite` set when a NaN or an infinity is anywhere inside.
    static std::optional<TCValue> fromScript(const QJSValue &value, bool *nonFinite, int depth = 1);

    /// A new node for `object` wrapped for `engine`, owned by the script.
    QJSValue wrapped(const TesselObjectPtr &object);

private:
    void checkpoint();

    TesselObjectPtr m_object;
    CustomScriptConsole *m_console;
    std::shared_ptr<CustomScriptRunControl> m_control;
};
