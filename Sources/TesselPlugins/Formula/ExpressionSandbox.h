#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/QJSValue>

class QJSEngine;

/// What every engine that runs a composer's expression inside Tessel does first (a formula runs in
/// the formula host instead, with every built-in). The engine's built-ins loop in
/// native code where an interrupt cannot reach them, so those that can be handed a size refuse one
/// above `sizeLimit`, regular expressions do not run at all, and the built-ins an arithmetic
/// expression never needs are taken away: what an expression can then do runs in the
/// interpreter, which the watchdog stops.
namespace ExpressionSandbox {

/// Elements or characters that a built-in is handed or asked to make, at most.
constexpr double sizeLimit = 1048576;

/// The message of the RangeError a guard throws.
QString refusal();
/// The message of the RangeError anything that would run a regular expression throws.
QString regularExpressionRefusal();
/// Whether a thrown value is a guard's refusal.
bool isRefusal(const QJSValue &value);
/// Whether a thrown value is the refusal of a regular expression.
bool isRegularExpressionRefusal(const QJSValue &value);

/// Installs the guards; false when the engine refused them.
bool guardBuiltIns(QJSEngine &engine);

/// `return (expression);` compiled on its own as the body of a function of `parameters` by the
/// Function constructor `functionConstructor`: the text cannot close its wrapper, and keeps its
/// meaning as one expression. The engine's pending error is left for the caller.
QJSValue compile(const QJSValue &functionConstructor, const QStringList &parameters, const QString &expression);

} // namespace ExpressionSandbox
