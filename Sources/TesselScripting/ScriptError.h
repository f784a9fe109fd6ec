#pragma once

#include <QtCore/QString>

/// The failure of a script request: a JSON-RPC error code and the one line the client reads.
/// Thrown by handlers and accessors; it is not a std::exception on purpose, so that a handler's
/// other failures (which become code -32000) are told apart from it by type.
struct ScriptError
{
    int code = 0;
    QString message;

    static ScriptError parseError(const QString &message) { return {-32700, message}; }
    static ScriptError invalidRequest(const QString &message) { return {-32600, message}; }
    /// "No method '<name>'".
    static ScriptError methodNotFound(const QString &name)
    {
        return {-32601, QStringLiteral("No method '%1'").arg(name)};
    }
    static ScriptError invalidParams(const QString &message) { return {-32602, message}; }
    static ScriptError internalError(const QString &message) { return {-32603, message}; }
    static ScriptError failed(const QString &message) { return {-32000, message}; }
    static ScriptError noDocument(const QString &message) { return {-32001, message}; }
    static ScriptError unsavedChanges(const QString &message) { return {-32002, message}; }
    static ScriptError notReady(const QString &message) { return {-32003, message}; }

    friend bool operator==(const ScriptError &, const ScriptError &) = default;
};
