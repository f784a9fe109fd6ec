#include "DocumentWindowRegistry.h"

#include "TesselApp/Document/DocumentController.h"
#include "TesselApp/Document/TesselDocument.h"

#include <algorithm>

DocumentWindowRegistry &DocumentWindowRegistry::shared()
{
    static DocumentWindowRegistry registry;
    return registry;
}

void DocumentWindowRegistry::dropLapsedLinks()
{
    std::erase_if(links, [](const Link &link) { return link.record.isNull() || link.document.isNull(); });
}

void DocumentWindowRegistry::link(DocumentRecord &record, TesselDocument &document)
{
    dropLapsedLinks();
    const auto found
        = std::find_if(links.begin(), links.end(), [&record](const Link &link) { return link.record == &record; });
    if (found != links.end())
        found->document = &document;
    else
        links.push_back({&record, &document});
}

TesselDocument *DocumentWindowRegistry::documentFor(const DocumentRecord *record) const
{
    if (record == nullptr)
        return nullptr;
    for (const Link &link : links) {
        if (link.record == record)
            return link.document.data();
    }
    return nullptr;
}
