/*
 * Wraps a document in its view state and turns a settings-store entry into an auxiliary-panel
 * kind, with none as the answer for unusable values.
 */
#include "TesselApp/Document/DocumentViewState.h"

#include <TesselCore/TesselUserDefaults.h>

DocumentViewState::DocumentViewState(TesselDocument &document)
    : m_document(document)
{ }

DocumentViewState::~DocumentViewState() = default;

AuxiliaryPanelKind DocumentViewState::auxiliaryKindFromDefaults(const QString &key)
{
    const TCValue stored = TesselUserDefaults::standard().value(key);
    if (!stored.isText())
        return AuxiliaryPanelKind::none;
    return auxiliaryPanelKindFromRawString(stored.textView()).value_or(AuxiliaryPanelKind::none);
}
