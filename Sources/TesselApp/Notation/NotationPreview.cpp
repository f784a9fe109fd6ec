/*
 * Keeps two flags that signal only on a real change, and a replaceable hook that makes previews.
 * Without a hook, or when it answers null, creation falls back to this plain class.
 */
#include "TesselApp/Notation/NotationPreview.h"

NotationPreview::Factory &NotationPreview::factory()
{
    static Factory made;
    return made;
}

NotationPreview *NotationPreview::make(TesselDocument &document, QObject *parent)
{
    if (const Factory &make = factory())
        if (NotationPreview *preview = make(document, parent))
            return preview;
    return new NotationPreview(parent);
}

void NotationPreview::setDetached(bool detached)
{
    if (m_detached == detached)
        return;
    // Stored before the signal, so a slot that reads the flag sees the new value.
    m_detached = detached;
    emit isDetachedChanged();
}

void NotationPreview::setAutoUpdateEnabled(bool enabled)
{
    if (m_autoUpdate == enabled)
        return;
    m_autoUpdate = enabled;
    emit autoUpdateEnabledChanged();
}

QWidget *NotationPreview::makePane(TesselDocument &)
{
    return nullptr;
}

void NotationPreview::showDetached(TesselDocument &)
{
    // No preview window yet: the flag alone says where the preview is.
    setDetached(true);
}
