/*
 * Follows a document's change signals and shows each field's current value in the window's
 * widgets. A signal leads to a small handler that reads the field again and passes it to one
 * shared routine, which opens, rewrites or closes the matching message box. An answer runs the
 * button's action and then writes the empty value back into the document, so the field stays the
 * one record of what is pending. Each follower also reads its fields once at the start, for values
 * set before it was connected. The document is held weakly, since boxes, timers and file panels
 * can answer after it has gone.
 */
#include "TesselApp/MainWindow/Views/ContentViewEffects.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselObjectDataCache.h"
#include "TesselApp/Functions/Views/CustomFunctionSheets.h"
#include "TesselApp/Functions/Views/FunctionSheetTargets.h"
#include "TesselApp/MainWindow/ImporterFileFilters.h"
#include "TesselApp/MainWindow/Views/ContentView.h"
#include "TesselApp/MainWindow/Views/NoticePill.h"
#include "TesselApp/MainWindow/Views/SelectionFilterSheet.h"
#include "TesselApp/Playback/Views/LogWindowController.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Shell/Views/ApplicationHooks.h"
#include "TesselApp/Spectral/DocumentSpectral.h"
#include "TesselApp/Strips/StripServices.h"

#include <Windows/ShowInFileManager.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

// Returns a reference to a function static, so a caller can assign another duration. showNotice
// reads it each time it runs, so a change holds from the next notice on.
std::chrono::milliseconds &ContentViewEffects::noticeDuration()
{
    static std::chrono::milliseconds duration{4000};
    return duration;
}

// The content view is the QObject parent, so it owns this object and outlives the m_content
// reference. The pill has to exist before followNotice, which writes to it at once.
ContentViewEffects::ContentViewEffects(
    TesselDocument &document, TesselAudioHost *host, TesselPreferences *preferences, ContentView &content)
    : QObject(&content)
    , m_document(&document)
    , m_host(host)
    , m_preferences(preferences)
    , m_content(content)
{
    m_pill = new NoticePill(&content);
    // A click clears the document's field rather than the pill; the pill then follows through
    // functionNoticeChanged.
    connect(m_pill, &NoticePill::clicked, this, [this] {
        if (m_document)
            m_document->notices().setFunctionNotice(std::nullopt);
    });
    followNotice();
    followAlerts();
    followTargets();
}

// value() gives a null pointer for a field that has had no alert and, unlike operator[], adds no
// entry.
QMessageBox *ContentViewEffects::alert(const QString &field) const
{
    return m_alerts.value(field).data();
}

// `matrix` picks both the name of the file and the consequence. With false and "/a/b" the text
// names the patch file at "/a/b" and ends with "Csound can't play without it."
QString ContentViewEffects::missingFileMessage(bool matrix, const QString &path)
{
    return QStringLiteral("The document's ")
        + (matrix ? QStringLiteral("p-field matrix file") : QStringLiteral("patch file"))
        + QStringLiteral(" is not at \"") + path + QStringLiteral("\", nor where it was beside the document. ")
        + (matrix ? QStringLiteral("Csound strips can't pick their instruments without it.")
                  : QStringLiteral("Csound can't play without it."));
}

QString ContentViewEffects::seq2AutoOfferMessage(const QString &objectName)
{
    return u'"' + objectName + QStringLiteral("\" is a plain sequence, not yet an Automation sequence. ")
        + QStringLiteral("Convert a copy of it (forced legato, default linear progressions) and load that instead?");
}

// cleanPath drops a trailing slash, after which fileName() would be empty: "/tmp/Cache/" gives
// "Unused files in Cache". Without a directory the name is left out; followAlerts passes that when
// there is no report, and present then ignores the title.
QString ContentViewEffects::staleCacheTitle(const std::optional<QString> &directory)
{
    return QStringLiteral("Unused files in ")
        + (directory ? QFileInfo(QDir::cleanPath(*directory)).fileName() : QString());
}

void ContentViewEffects::followNotice()
{
    DocumentNotices &notices = m_document->notices();
    // Made before the connection and the first showNotice, because the handler below calls
    // request() on it.
    m_noticeTurn = std::make_unique<NextTurn>(this, [this] { showNotice(); });
    // One edit can change the notice hundreds of times (each of its failed transfers names itself):
    // the first of a pass shows at once, the last of the rest at the next turn, as laying out each
    // text held the edit's turn.
    const auto follow = [this] {
        // The stored time names the pass that last showed a notice. If one pass sets A, B and C, A
        // shows at once and B and C ask for the next turn; showNotice reads the field when it
        // runs, so C is what appears. Outside a pass every change shows directly.
        if (EventLoopPass::inPass() && m_noticeShownInPass == EventLoopPass::started) {
            m_noticeTurn->request();
            return;
        }
        showNotice();
    };
    m_connections.append(connect(&notices, &DocumentNotices::functionNoticeChanged, this, follow));
    showNotice();
}

void ContentViewEffects::showNotice()
{
    if (!m_document)
        return;
    // Also stamped when the call comes from m_noticeTurn inside a pass, so a further change in
    // that same pass is put off again.
    if (EventLoopPass::inPass())
        m_noticeShownInPass = EventLoopPass::started;
    const std::optional<QString> &notice = m_document->notices().functionNotice();
    m_pill->setText(notice);
    // The dismissal compares the text, so a newer notice keeps its own full time.
    if (notice)
        m_document->objectData().dismissNotice(*notice, noticeDuration());
}

// The state of a box lives in two dynamic properties. "tesselClosed" means it no longer counts as
// up, although the object may still exist; "tesselSettled" means that it closed without the user's
// answer, so neither its action nor `dismissed` may run. Title, text and buttons are ignored when
// `shown` is false.
void ContentViewEffects::present(const QString &field, bool shown, const QString &title, const QString &text,
    const QList<Button> &buttons, std::function<void()> dismissed)
{
    // operator[] adds a null entry for a field's first alert. The reference points into the hash,
    // so nothing may insert into m_alerts while it is in use.
    QPointer<QMessageBox> &slot = m_alerts[field];
    // A box that has closed is only deleted on a later turn: a message arriving before then needs a
    // box of its own, or it would be written into one nobody sees.
    if (slot && slot->property("tesselClosed").toBool())
        slot = nullptr;
    if (!shown) {
        if (slot) {
            // The document settled it: the box goes without answering.
            slot->setProperty("tesselSettled", true);
            // Both properties are set before close(), because closing emits finished synchronously
            // and its handler reads "tesselSettled" to tell this from an answer.
            slot->setProperty("tesselClosed", true);
            slot->close();
        }
        return;
    }
    if (slot) {
        slot->setText(title);
        slot->setInformativeText(text);
        return;
    }
    auto *box = new QMessageBox(m_content.window());
    box->setObjectName(field + QStringLiteral("Alert"));
    box->setIcon(QMessageBox::Warning);
    box->setText(title);
    box->setInformativeText(text);
    box->setWindowModality(Qt::WindowModal);
    // The stored QPointer turns null by itself once the box is deleted.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Keyed by the button made, as clickedButton() is what the finished handler has to look up
    // with.
    QHash<QAbstractButton *, std::function<void()>> actions;
    for (const Button &button : buttons) {
        const QMessageBox::ButtonRole role = button.kind == Button::Kind::cancel ? QMessageBox::RejectRole
            : button.kind == Button::Kind::destructive                           ? QMessageBox::DestructiveRole
                                                                                 : QMessageBox::AcceptRole;
        QPushButton *made = box->addButton(button.text, role);
        actions.insert(made, button.action);
        // The cancel button answers Escape, and also Return when no default has been set. For
        // "Move to Trash", "Show in File Manager" and "OK", both keys give "OK", so a stray key
        // press trashes nothing.
        if (button.kind == Button::Kind::cancel) {
            box->setEscapeButton(made);
            if (buttons.size() == 1 || !box->defaultButton())
                box->setDefaultButton(made);
        }
    }
    slot = box;
    ++m_alertsOpened;
    // "tesselClosed" is set first, since the action or `dismissed` may change the field and bring
    // present back in before this handler ends; that call then opens a new box instead of writing
    // into this one.
    connect(box, &QMessageBox::finished, this, [box, actions, dismissed = std::move(dismissed)] {
        box->setProperty("tesselClosed", true);
        if (box->property("tesselSettled").toBool())
            return;
        // A button without an action holds an empty function, and an unknown or null button looks
        // up as one, so both go straight on to `dismissed`.
        if (const std::function<void()> action = actions.value(box->clickedButton()))
            action();
        // Whatever closed it, the field is cleared.
        if (dismissed)
            dismissed();
    });
    // open() returns at once, so the answer arrives through finished and the document can change
    // while the box is up.
    box->open();
}

// The handlers take nothing from their signals and read the field afresh, which lets the same
// lambdas serve the connections and the direct calls at the end.
void ContentViewEffects::followAlerts()
{
    const QPointer<TesselDocument> weak = m_document;
    DocumentNotices &notices = m_document->notices();
    DocumentCsound &csound = m_document->csound();

    const auto error = [this, weak] {
        if (!weak)
            return;
        const std::optional<QString> &message = weak->notices().errorMessage();
        present(QStringLiteral("errorMessage"), message.has_value(), QStringLiteral("Something went wrong"),
            message.value_or(QString()), {{QStringLiteral("OK"), Button::Kind::cancel, {}}}, [weak] {
                if (weak)
                    weak->notices().setErrorMessage(std::nullopt);
            });
    };
    const auto header = [this, weak] {
        if (!weak)
            return;
        const QVariant &alert = weak->csound().csoundHeaderAlert();
        // The dismissal below stores an empty QVariant, which fails this test and so reads as no
        // alert.
        const bool shown = alert.isValid() && !alert.isNull();
        present(QStringLiteral("csoundHeaderAlert"), shown, weak->csound().csoundHeaderAlertTitle(), alert.toString(),
            {{QStringLiteral("OK"), Button::Kind::cancel, {}}}, [weak] {
                if (weak)
                    weak->csound().setCsoundHeaderAlert(QVariant());
            });
    };
    const auto missing = [this, weak] {
        if (!weak)
            return;
        const std::optional<CsoundDocumentPatch::MissingFile> file = weak->csound().csoundMissingFile();
        // Testing `file` first keeps the kind from being read when nothing is missing.
        const bool matrix = file && file->kind == CsoundDocumentPatch::MissingFile::Kind::matrix;
        present(QStringLiteral("csoundMissingFile"), file.has_value(), QStringLiteral("A Csound file can't be found"),
            file ? missingFileMessage(matrix, file->path) : QString(),
            {{QStringLiteral("Locate\u2026"), Button::Kind::normal,
                 [weak, file] {
                     if (weak && file)
                         weak->csound().locateMissingCsoundFile(*file);
                 }},
                {QStringLiteral("Not Now"), Button::Kind::cancel, {}}},
            [weak] {
                // "Locate…" has settled its file already; only one still pending is dismissed.
                if (weak && weak->csound().csoundMissingFile())
                    weak->csound().dismissMissingCsoundFile();
            });
    };
    const auto offer = [this, weak] {
        if (!weak)
            return;
        const QVariant &pending = weak->notices().pendingSeq2AutoOffer();
        // An empty QVariant can't convert, so this tells whether an offer is pending, and the
        // value is unpacked further down on that condition alone.
        const bool shown = pending.canConvert<Seq2AutoOffer>();
        present(QStringLiteral("pendingSeq2AutoOffer"), shown, QStringLiteral("Convert to Automation?"),
            shown ? seq2AutoOfferMessage(pending.value<Seq2AutoOffer>().objectName) : QString(),
            {{QStringLiteral("Convert"), Button::Kind::normal,
                 [weak] {
                     if (weak)
                         weak->notices().confirmSeq2AutoOffer();
                 }},
                {QStringLiteral("Cancel"), Button::Kind::cancel, {}}},
            [weak] {
                if (weak)
                    weak->notices().setPendingSeq2AutoOffer(QVariant());
            });
    };
    const auto stale = [this, weak] {
        if (!weak)
            return;
        const QVariant &value = weak->notices().staleCacheReport();
        const bool shown = value.canConvert<StaleCacheReport>();
        // An empty report stands in when there is none, so that the button list can still be
        // built. The paths for the file manager are copied into their button, which therefore
        // needs no document.
        const StaleCacheReport report = shown ? value.value<StaleCacheReport>() : StaleCacheReport();
        present(QStringLiteral("staleCacheReport"), shown,
            staleCacheTitle(shown ? std::optional<QString>(report.directory) : std::nullopt),
            shown ? TesselObjectDataCache::staleFilesMessage(report.files) : QString(),
            {{QStringLiteral("Move to Trash"), Button::Kind::destructive,
                 [weak] {
                     if (weak)
                         weak->objectData().trashStaleCacheFiles();
                 }},
                {QStringLiteral("Show in File Manager"), Button::Kind::normal,
                    [paths = report.fileURLs()] { showInFileManager(paths); }},
                {QStringLiteral("OK"), Button::Kind::cancel, {}}},
            [weak] {
                if (weak)
                    weak->notices().setStaleCacheReport(QVariant());
            });
    };
    // Each connection is kept so that detachDocument can cut it while this object lives on.
    m_connections.append(connect(&notices, &DocumentNotices::errorMessageChanged, this, error));
    m_connections.append(connect(&csound, &DocumentCsound::csoundHeaderAlertChanged, this, header));
    m_connections.append(connect(&csound, &DocumentCsound::csoundMissingFileChanged, this, missing));
    m_connections.append(connect(&notices, &DocumentNotices::pendingSeq2AutoOfferChanged, this, offer));
    m_connections.append(connect(&notices, &DocumentNotices::staleCacheReportChanged, this, stale));
    // Whatever the document still holds shows when the window opens.
    error();
    header();
    missing();
    offer();
    stale();

    m_connections.append(connect(
        &notices, &DocumentNotices::isShowingSelectionFilterChanged, this, [this] { followSelectionFilter(); }));
    followSelectionFilter();
}

void ContentViewEffects::followSelectionFilter()
{
    if (!m_document)
        return;
    const bool shown = m_document->notices().isShowingSelectionFilter();
    if (!shown) {
        // The rejection runs the finished handler below, which writes the false that the field
        // already holds.
        if (m_selectionFilter)
            m_selectionFilter->reject();
        return;
    }
    // A repeated signal leaves the open sheet and what was entered in it alone.
    if (m_selectionFilter)
        return;
    // Each opening starts from a fresh table.
    auto *sheet = new SelectionFilterSheet(*m_document, m_content.window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_selectionFilter = sheet;
    const QPointer<TesselDocument> weak = m_document;
    // finished comes for accepting as well as rejecting, so either way the field is cleared and
    // can ask for the sheet again.
    connect(sheet, &QDialog::finished, this, [weak] {
        if (weak)
            weak->notices().setIsShowingSelectionFilter(false);
    });
    sheet->open();
}

namespace {

/// The sheets a document window follows its function sheet targets with, children of `owner`.
void builtInFunctionSheets(TesselDocument &document, QObject *owner)
{
    new FunctionSheetTargets(document, owner);
    new CustomFunctionSheets(document, owner);
}

} // namespace

void ContentViewEffects::followTargets()
{
    TesselDocument &document = *m_document;
    // An installed hook replaces both built-in sheet followers, and gets this object as the owner
    // to parent its own to.
    if (const auto &sheets = ApplicationHooks::shared().functionSheets)
        sheets(document, this);
    else
        builtInFunctionSheets(document, this);
    const QPointer<TesselDocument> weak = m_document;
    DocumentNotices &notices = document.notices();
    m_connections.append(connect(&notices, &DocumentNotices::fftEditorTargetChanged, this, [weak] {
        if (!weak)
            return;
        // A copy, because the field is emptied before the id is read.
        const QVariant target = weak->notices().fftEditorTarget();
        if (!target.isValid() || target.isNull())
            return;
        // Emptying the field lets the same id be asked for again. If this signals a change, the
        // handler re-enters and stops at the check above.
        weak->notices().setFftEditorTarget(QVariant());
        const QString id = target.toString();
        // The editor opens from the event loop, after the code that set the field has returned.
        // With the document as context, the call is dropped if the document is destroyed first.
        QTimer::singleShot(0, weak, [weak, id] {
            if (!weak)
                return;
            if (const auto &edit = ApplicationHooks::shared().editFFT)
                edit(*weak, id);
            else
                DocumentSpectral::of(*weak).editFFT(id);
        });
    }));
    // A tab opens the log window; the field keeps it for the window to read.
    m_connections.append(connect(&notices, &DocumentNotices::logWindowTabChanged, this, [weak] {
        if (weak && weak->notices().logWindowTab())
            LogWindowController::show(*weak);
    }));
}

void ContentViewEffects::showAudioImporter()
{
    FilePanelService *panels = FilePanelService::installed();
    if (!panels || !m_document)
        return;
    FilePanelService::OpenRequest request;
    request.nameFilters = ImporterFileFilters::filters(ImporterFileFilters::Importer::audio);
    const QPointer<TesselDocument> weak = m_document;
    // The panel may answer after the window has gone, so the callback holds just the weak
    // document. An empty list imports nothing, and of several files the first is taken.
    panels->beginChoosingFilesToOpen(request, [weak](const QStringList &chosen) {
        if (weak && !chosen.isEmpty())
            weak->pool().importAudioFileReadyToPlayInBackground(chosen.first());
    });
}

// The order matters: signals are cut first so that closing the boxes can't present them again, and
// m_document is cleared last. A notice turn still waiting then finds no document and returns.
void ContentViewEffects::detachDocument()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    for (const QPointer<QMessageBox> &box : std::as_const(m_alerts))
        if (box) {
            // Marked as settled so that closing answers nothing and leaves the document's fields
            // as they are.
            box->setProperty("tesselSettled", true);
            box->close();
        }
    // The sheet's finished connection is not among those cut above, so the selection filter field
    // is still set to false here.
    if (m_selectionFilter)
        m_selectionFilter->close();
    m_document = nullptr;
}
