/*
 * Turns a refused nesting into a notice on this document. The observer listens on the shared
 * default centre, so the handler first drops refusals that don't concern this document and only
 * then builds the text from the names of child and parent.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/ShownName.h"
#include "TesselApp/Document/TesselDocument.h"

#include <TesselCore/TCNotificationCenter.h>

#include <QtCore/QPointer>

void DocumentPool::watchRefusedNesting()
{
    // The handler captures this guarded pointer instead of the pool, so a call after the document
    // is destroyed finds null and returns.
    const QPointer<TesselDocument> document(&m_document);
    refusedNestingObserver = TCNotificationCenter::defaultCenter().addObserver(
        TesselObjectDidRefuseSubObjectNotification, [document](const TCNotification &notification) {
            // Detached trees are built on other threads; a refusal there is no edit of this document.
            if (!isOnMainThread() || !document || notification.sender() == nullptr)
                return;
            const auto *parent = static_cast<const TesselObject *>(notification.sender());
            const std::shared_ptr<TesselObject> child = notification.object<TesselObject>();
            // The refused child never joined the tree, so only the parent can tell whether the
            // refusal belongs to this document.
            if (!child || !document->holds(*parent))
                return;
            document->notices().setFunctionNotice(u'"' + shownName(*child) + QStringLiteral("\" was not added to \"")
                + shownName(*parent)
                + QStringLiteral("\": objects nest at most %1 levels deep.").arg(TesselObject::maximumTreeLevel));
        });
}
