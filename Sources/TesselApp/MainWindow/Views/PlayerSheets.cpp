/*
 * Keeps three dialogs in step with three flags in the document's notices. A change of one of these
 * flags runs present, which compares each flag with its dialog and opens or rejects the dialog
 * where they differ. In the other direction a dialog's finished signal clears its flag, so closing
 * by the user and closing by the flag end in the same state.
 */
#include "TesselApp/MainWindow/Views/PlayerSheets.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/Views/BounceOptionsView.h"
#include "TesselApp/Playback/Views/OutputSetupView.h"
#include "TesselApp/Playback/Views/PlaybackMenu.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Video/Views/VideoRenderOptionsView.h"

PlayerSheets::PlayerSheets(QWidget &window, TesselDocument &document)
    : QObject(&window)
    , m_window(&window)
    , m_document(&document)
{
    connect(&document.notices(), &DocumentNotices::showBounceSheetChanged, this, &PlayerSheets::present);
    connect(&document.notices(), &DocumentNotices::showVideoRenderSheetChanged, this, &PlayerSheets::present);
    connect(&document.notices(), &DocumentNotices::showOutputSetupSheetChanged, this, &PlayerSheets::present);
    // A flag raised before this object existed sent it no signal, so the flags are looked at once
    // here.
    present();
}

void PlayerSheets::present()
{
    // Both are QPointers and turn null when the document or the window is destroyed.
    if (!m_document || !m_window)
        return;
    DocumentNotices &notices = m_document->notices();
    // The finished handlers hold this weak copy, as a dialog can finish after the document is
    // gone.
    const QPointer<TesselDocument> document = m_document;
    // Each showing builds a fresh sheet, so its options start again.
    if (notices.showBounceSheet() && !m_bounce) {
        m_bounce = new BounceOptionsView(*m_document, m_window);
        // Deletion on close also clears the QPointer, which lets a later raise of the flag build a
        // new dialog.
        m_bounce->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_bounce, &QDialog::finished, this, [document] {
            if (document)
                document->notices().setShowBounceSheet(false);
        });
        m_bounce->show();
    } else if (!notices.showBounceSheet() && m_bounce) {
        // reject emits finished, so the handler above clears a flag that is already down.
        m_bounce->reject();
    }
    if (notices.showOutputSetupSheet() && !m_outputSetup) {
        m_outputSetup = new OutputSetupView(
            *m_document, PlaybackMenu::installedHost(), ApplicationPreferences::instance(), m_window);
        m_outputSetup->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_outputSetup, &QDialog::finished, this, [document] {
            if (document)
                document->notices().setShowOutputSetupSheet(false);
        });
        m_outputSetup->show();
    } else if (!notices.showOutputSetupSheet() && m_outputSetup) {
        m_outputSetup->reject();
    }
    if (notices.showVideoRenderSheet() && !m_videoRender) {
        m_videoRender = new VideoRenderOptionsView(*m_document, ApplicationPreferences::instance(), m_window);
        m_videoRender->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_videoRender, &QDialog::finished, this, [document] {
            if (document)
                document->notices().setShowVideoRenderSheet(false);
        });
        m_videoRender->show();
    } else if (!notices.showVideoRenderSheet() && m_videoRender) {
        m_videoRender->reject();
    }
}
