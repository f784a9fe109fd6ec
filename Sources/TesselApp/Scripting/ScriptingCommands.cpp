#include "ScriptingCommands.h"

#include "TesselApp/Document/DocumentController.h"
#include "TesselApp/Scripting/ScriptingChannel.h"
#include "TesselApp/Shell/OneDocument.h"

#include <TesselScripting/ScriptCommandRegistry.h>

void ScriptingCommands::registerAll(ScriptCommandRegistry &registry)
{
    registerApplicationCommands(registry);
    registerDocumentCommands(registry);
    registerInside(registry);
    registerUpdates(registry);
    registerPoolDrop(registry);
    registerPlayers(registry);
}

bool ScriptingCommands::applicationHasLaunched()
{
    if (ScriptingChannel::hasLaunched())
        return true;
    const OneDocument *oneDocument = OneDocument::shared();
    return oneDocument != nullptr && oneDocument->hasLaunched();
}

DocumentRecord *ScriptingCommands::appKitDocument()
{
    if (!applicationHasLaunched())
        throw ScriptError::notReady(QStringLiteral("Tessel is still launching"));
    const OneDocument *oneDocument = OneDocument::shared();
    if (oneDocument == nullptr)
        return nullptr;
    const QList<DocumentRecord *> documents = oneDocument->controller().documents();
    return documents.isEmpty() ? nullptr : documents.first();
}

void ScriptingCommands::closeOpenDocumentUnlessUnsaved(const ScriptValue &parameters)
{
    const bool discard = parameters.optionalBool(QStringLiteral("discard")).value_or(false);
    DocumentRecord *record = appKitDocument();
    if (record == nullptr)
        return;
    if (record->isEdited() && !discard)
        throw ScriptError::unsavedChanges(
            QStringLiteral("The open document has unsaved changes: save it, or pass \"discard\": true"));
    OneDocument::shared()->controller().close(*record);
}
