#include "TesselApp/Strips/DocumentStrips.h"

#include <algorithm>

DocumentStrips::DocumentStrips(TesselDocument &document)
    : m_document(document)
{ }

DocumentStrips::~DocumentStrips() = default;

bool DocumentStrips::hasPlayerStrips() const
{
    return std::any_of(
        m_strips.begin(), m_strips.end(), [](const Strip &strip) { return strip.playerKind.has_value(); });
}

bool DocumentStrips::hasStripsOfPlayerKind(const QString &kind) const
{
    return std::any_of(
        m_strips.begin(), m_strips.end(), [&kind](const Strip &strip) { return strip.playerKind == kind; });
}
