/*
 * Joins the engine to its pane and its detached window, handing both this same preview object.
 */
#include "TesselApp/Notation/Views/LilyPondNotationPreview.h"

#include "TesselApp/Notation/Views/LilyPondPreviewPane.h"
#include "TesselApp/Notation/Views/LilyPondPreviewWindowController.h"

#include "TesselApp/Document/TesselDocument.h"

#include <QtCore/QPointer>

NotationPreview *LilyPondNotationPreview::make(TesselDocument &, QObject *parent)
{
    return new LilyPondNotationPreview(parent);
}

QWidget *LilyPondNotationPreview::makePane(TesselDocument &document)
{
    // The callback holds a guarded pointer, so a request made after the document is gone does
    // nothing.
    const QPointer<TesselDocument> weak(&document);
    return new LilyPondPreviewPane(document, *this,
        [this, weak] {
            if (weak)
                showDetached(*weak);
        },
        {});
}

void LilyPondNotationPreview::showDetached(TesselDocument &document)
{
    LilyPondPreviewWindowController::show(document, *this);
}
