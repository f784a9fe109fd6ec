/*
 * Answers whether strips play with a player kind and keeps the session record's unread bytes. The
 * first assignment of those bytes also hooks into the Csound patch, so that a settings edit there
 * drops them.
 */
#include "TesselApp/Strips/DocumentStrips.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/TesselDocument.h"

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
    // A strip without a player kind equals no `kind`, not even an empty string.
    return std::any_of(
        m_strips.begin(), m_strips.end(), [&kind](const Strip &strip) { return strip.playerKind == kind; });
}

DocumentStrips::UnreadSessionRecord &DocumentStrips::UnreadSessionRecord::operator=(const QByteArray &bytes)
{
    m_bytes = bytes;
    // The record is kept once the document is built, so the patch exists by now.
    if (!m_watchesPatch) {
        // The flag outlasts reset(), so a later assignment stores new bytes without appending a
        // second observer.
        m_watchesPatch = true;
        DocumentStrips *owner = &m_owner;
        m_owner.m_document.csound().csoundPatch().settingsEditObservers.append(
            [owner] { owner->dropUnreadSessionRecord(); });
    }
    return *this;
}
