#pragma once

#include "../Shell/DocumentShellTestSupport.h"

#include <TesselApp/Document/DocumentObjectData.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Scripting/ScriptingChannel.h>
#include <TesselApp/Scripting/ScriptingCommands.h>

#include <TesselScripting/ScriptCommandRegistry.h>

#include <gtest/gtest.h>

namespace ScriptingTesting {

/// The whole command set over the real controller and policy, with windows that report
/// themselves shown as the document window does; launched unless a test says otherwise.
class ScriptingDocumentTest : public ShellTesting::ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        presenter.oneDocument = one.get();
        // The window's loading gate reads the cached object data; these documents have none.
        presenter.onShow = [](DocumentRecord &record) { record.document().objectData().hasLoadedObjectData = true; };
        ScriptingCommands::registerAll(registry);
        ScriptingChannel::setHasLaunchedForTesting(true);
    }
    void TearDown() override
    {
        ScriptingChannel::setHasLaunchedForTesting(false);
        ShellTest::TearDown();
    }

    /// The whole reply to one call, with main-thread work run meanwhile.
    ScriptValue reply(const QString &method, const QString &parameters = QStringLiteral("{}"), int milliseconds = 5000)
    {
        std::optional<QByteArray> bytes;
        bool done = false;
        registry.respond(
            QStringLiteral(R"({"jsonrpc":"2.0","id":1,"method":"%1","params":%2})").arg(method, parameters).toUtf8(),
            [&](std::optional<QByteArray> line) {
                bytes = std::move(line);
                done = true;
            });
        EXPECT_TRUE(ShellTesting::waitUntil([&] { return done; }, milliseconds)) << method.toStdString();
        return bytes ? ScriptValue::parse(*bytes) : ScriptValue();
    }
    /// The result of a call that must succeed.
    ScriptValue result(const QString &method, const QString &parameters = QStringLiteral("{}"))
    {
        const ScriptValue answer = reply(method, parameters);
        EXPECT_TRUE(answer["result"].has_value()) << method.toStdString() << " " << answer.jsonData().toStdString();
        return answer["result"].value_or(ScriptValue());
    }
    /// "<code> <message>" of a call that must fail.
    QString failure(const QString &method, const QString &parameters = QStringLiteral("{}"), int milliseconds = 5000)
    {
        const ScriptValue answer = reply(method, parameters, milliseconds);
        const std::optional<ScriptValue> error = answer["error"];
        if (!error)
            return QStringLiteral("no error: ") + QString::fromUtf8(answer.jsonData());
        return QString::number(*(*error)["code"]->intValue()) + u' ' + *(*error)["message"]->stringValue();
    }
    /// A new untitled document, shown and linked.
    TesselDocument &newLinkedDocument()
    {
        const ScriptValue summary = result(QStringLiteral("document.new"));
        EXPECT_EQ(summary["ready"], ScriptValue(true));
        return *ScriptingCommands::linkedDocument().second;
    }
    static std::string text(const ScriptValue &value) { return value.jsonData().toStdString(); }

    ScriptCommandRegistry registry;
};

} // namespace ScriptingTesting
