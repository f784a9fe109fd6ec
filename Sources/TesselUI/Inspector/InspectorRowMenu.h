#pragma once

#include "Inspector/InspectorRowInputs.h"
#include "Values/MenuEntry.h"

#include <functional>

/// The context menu of one inspector row and the three texts it opens in the code editor. Built
/// afresh each time the menu opens; the closures hold copies of the row and callbacks of that moment.
namespace InspectorRowMenu {

using DraftSetter = std::function<void(const QString &text)>;

/// The row's menu; `setDraft` takes the text a value-editor commit leaves as the row's draft.
MenuEntries build(const InspectorRowInputs &inputs, const InspectorRowCallbacks &callbacks, DraftSetter setDraft = {});

/// The value itself: changes only what differs, then the row's draft follows.
InspectorEditorRequest valueEditor(
    const InspectorRowInputs &inputs, const InspectorRowCallbacks &callbacks, DraftSetter setDraft = {});
/// The automation link's transfer expression under "v ="; every commit is passed on.
InspectorEditorRequest linkTransferEditor(const InspectorRowInputs &inputs, const InspectorRowCallbacks &callbacks);
/// The parameter link's transfer expression under "v ="; every commit is passed on.
InspectorEditorRequest parameterTransferEditor(
    const InspectorRowInputs &inputs, const InspectorRowCallbacks &callbacks);

} // namespace InspectorRowMenu
