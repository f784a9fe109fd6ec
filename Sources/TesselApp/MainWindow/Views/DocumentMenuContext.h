#pragma once

#include <functional>
#include <optional>

class TesselDocument;

/// What a window's File and View menus act on: its document (none once it has gone, or in a window
/// without one) and the three pane visibilities as get and set pairs (absent without a content).
struct DocumentMenuContext
{
    struct Visibility
    {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    std::function<TesselDocument *()> document;
    std::optional<Visibility> showPool;
    std::optional<Visibility> showInspector;
    std::optional<Visibility> showNotationPreview;

    TesselDocument *currentDocument() const { return document ? document() : nullptr; }
};
