/*
 * Puts one JSON-RPC request to a command registry and keeps the Qt event loop turning until its
 * reply line arrives. A second helper reduces that reply to a plain string for a test to compare.
 */
#pragma once

#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptValue.h>

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ScriptingTesting {

/// The reply line to one request, with the event loop running meanwhile.
inline ScriptValue reply(
    ScriptCommandRegistry &registry, const QString &method, const QString &parameters, int milliseconds = 10000)
{
    std::optional<QByteArray> bytes;
    bool done = false;
    // The method is put inside quotes, but the parameters are pasted in as they stand, so they
    // must already be JSON text such as {} or [1].
    registry.respond(
        QStringLiteral(R"({"jsonrpc":"2.0","id":1,"method":"%1","params":%2})").arg(method, parameters).toUtf8(),
        [&](std::optional<QByteArray> line) {
            bytes = std::move(line);
            done = true;
        });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, milliseconds)) << method.toStdString();
    return bytes ? ScriptValue::parse(*bytes) : ScriptValue();
}

/// The result as JSON, or "<code> <message>" of the error.
inline std::string call(ScriptCommandRegistry &registry, const QString &method, const QString &parameters)
{
    const ScriptValue answer = reply(registry, method, parameters);
    // An error wins over a result: code -32601 with message "Unknown" gives "-32601 Unknown".
    if (const std::optional<ScriptValue> error = answer["error"])
        return QString::number(*(*error)["code"]->intValue()).toStdString() + ' '
            + (*error)["message"]->stringValue()->toStdString();
    return answer["result"].value_or(ScriptValue()).jsonData().toStdString();
}

} // namespace ScriptingTesting
