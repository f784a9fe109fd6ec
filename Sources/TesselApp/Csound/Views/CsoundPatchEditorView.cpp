/*
 * Builds the patch window's form once, then keeps it in step with the hub's patch by rereading
 * that patch on each `refresh`. Button handlers write into the patch, and the callback given to
 * `m_hub` brings changes back to the widgets. Handlers ask `patch()` again at each use instead of
 * holding on to a pointer, because the hub's patch can change or be absent. The one displayed
 * value the window keeps for itself is `m_parseSummary`. The constructor must create the widgets
 * before the first `refresh`, which writes to them without null checks.
 */
#include "TesselApp/Csound/Views/CsoundPatchEditorView.h"

#include "TesselApp/Csound/CsoundInstrumentParse.h"
#include "TesselApp/Csound/CsoundPanelFilters.h"
#include "TesselApp/Csound/CsoundPatchEditorTexts.h"
#include "TesselApp/Csound/CsoundPatchHub.h"
#include "TesselApp/Csound/Views/CsoundHubFollower.h"
#include "TesselApp/Csound/Views/CsoundWindowParts.h"
#include "TesselApp/Playback/Views/PlaybackMenu.h"
#include "TesselApp/Plugins/ChildViewPluginLoader.h"
#include "TesselApp/Shell/CodeEditorPresenter.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Shell/HelpTopicPresenter.h"
#include "TesselApp/Shell/Views/SecondaryWindows.h"

#include "TesselPlayback/CsoundCSD.h"
#include "TesselPlayback/CsoundHeaderProblem.h"
#include "TesselPlayback/CsoundPlayer.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <Controls/EditorHelpRow.h>
#include <Controls/TesselButton.h>
#include <Controls/TesselKitColours.h>
#include <Controls/TesselSymbolButton.h>
#include <Controls/TesselTooltips.h>
#include <Text/ElidedLabel.h>
#include <Windows/ShowInFileManager.h>

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

// The layout is a QVBoxLayout by contract: the constructor casts `layout()` back to that type with
// `static_cast` to add rows, so another layout type here would break those casts.
QGroupBox *section(const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(6);
    return box;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    QLabel *label = CsoundWindowParts::label(text, TesselFontRole::detail, false, parent);
    label->setWordWrap(true);
    return label;
}

QLabel *preview(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    label->setFont(mono);
    // Orchestra code can contain `<` and `>`, which automatic format detection might take for rich
    // text and swallow.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for four lines plus 4 pixels, whatever the text: a line spacing of 14 gives 60. The
    // form therefore doesn't jump when the source grows or is emptied.
    label->setFixedHeight(QFontMetrics(mono).lineSpacing() * 4 + 4);
    return label;
}

// Shows a shortened text, or the placeholder in a fainter colour when there is none. Both colours
// are set on each call, so a label can go from placeholder to text and back.
void setPreview(QLabel *label, const QString &text, const QString &placeholder)
{
    label->setText(text.isEmpty() ? placeholder : CsoundPatchEditorTexts::preview(text));
    QPalette palette = label->palette();
    // The shades are derived from the application's palette, since the label's own already carries
    // the colour set by the previous call.
    const QPalette &colours = QApplication::palette();
    palette.setColor(QPalette::WindowText,
        text.isEmpty() ? TesselKitColours::tertiary(colours) : TesselKitColours::secondary(colours));
    label->setPalette(palette);
}

// Empties a layout but leaves the layout itself in place for new rows. Nested row layouts are
// emptied by recursion, because deleting a layout does not delete the widgets it arranges.
void clearLayout(QLayout *layout)
{
    // `takeAt(0)` shifts the remaining items down and returns null once none is left, which ends
    // the loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of the form at once; deleted once the event that may have come from it is over.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout *inner = item->layout())
            clearLayout(inner);
        // `takeAt` passes ownership to the caller. For a nested row the item is the inner layout
        // itself, so it has to be emptied before this line deletes it.
        delete item;
    }
}

} // namespace

CsoundPatchEditorView::CsoundPatchEditorView(QWidget *parent)
    : QWidget(parent)
{
    using namespace CsoundWindowParts;
    setObjectName(QStringLiteral("CsoundPatchEditor"));
    setMinimumSize(620, 460);
    // Both hooks get their defaults here and are public members, so a caller can replace them
    // after construction.
    openWindow = [](const QString &identifier) { SecondaryWindows::open(identifier); };
    // `exec` blocks until the box is dismissed. `parseInstruments` counts on that to open the
    // matrix window after the alert and not beneath it.
    alert = [this](const QString &title, const QString &message) {
        QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, window());
        box.setWindowModality(Qt::WindowModal);
        box.exec();
    };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_help = new EditorHelpRow(
        QStringLiteral("Csound Patch Editor"), QStringLiteral("Csound Patch Editor reference"), this);
    m_help->onHelp = [](const QString &topic) { HelpTopicPresenter::showTopic(topic); };
    outer->addWidget(m_help);
    outer->addWidget(horizontalDivider(this));
    // Page 0 is the "No Document Open" placeholder and page 1 the scrolling form. `refresh`
    // selects them by number, so the order of the two `addWidget` calls matters.
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages, 1);
    m_pages->addWidget(placeholder(QStringLiteral("pianokeys"), QStringLiteral("No Document Open"),
        QStringLiteral("A Csound patch belongs to a document. Open or create one first.")));

    auto *scroller = new QScrollArea(m_pages);
    // Lets the form follow the width of the scroll area, so the wrapping captions reflow and the
    // scrolling is mainly vertical.
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("patchForm"));
    scroller->setWidget(m_form);
    m_pages->addWidget(scroller);
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(16, 12, 16, 12);
    form->setSpacing(12);

    // Csound missing.
    m_notInstalledSection = new QWidget(m_form);
    auto *notInstalled = new QVBoxLayout(m_notInstalledSection);
    notInstalled->setContentsMargins(0, 0, 0, 0);
    m_notInstalled = warning(m_notInstalledSection);
    m_downloadLink = new QLabel(m_notInstalledSection);
    m_downloadLink->setOpenExternalLinks(true);
    notInstalled->addWidget(m_notInstalled);
    notInstalled->addWidget(m_downloadLink);
    form->addWidget(m_notInstalledSection);

    // Patch.
    QGroupBox *patchSection = section(QStringLiteral("Patch"), m_form);
    auto *patchLayout = static_cast<QVBoxLayout *>(patchSection->layout());
    // The patch section holds two alternative blocks, this one for a patch kept in the document
    // and `m_fileRows` for one kept in a file. Both are built now, and `refresh` shows exactly one
    // of them.
    m_inlineRows = new QWidget(patchSection);
    {
        auto *rows = new QVBoxLayout(m_inlineRows);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->addWidget(caption(QStringLiteral("The patch is kept in the document."), m_inlineRows));
        auto *buttons = new QHBoxLayout;
        TesselButton *saveAs = actionButton(QStringLiteral("Save Patch As\u2026"), {}, m_inlineRows);
        TesselButton *choose = actionButton(QStringLiteral("Choose Patch File\u2026"), {}, m_inlineRows);
        connect(saveAs, &QAbstractButton::clicked, this, &CsoundPatchEditorView::savePatchAs);
        connect(choose, &QAbstractButton::clicked, this, &CsoundPatchEditorView::choosePatchFile);
        buttons->addWidget(saveAs);
        buttons->addWidget(choose);
        buttons->addStretch();
        rows->addLayout(buttons);
    }
    patchLayout->addWidget(m_inlineRows);
    m_fileRows = new QWidget(patchSection);
    {
        auto *rows = new QVBoxLayout(m_fileRows);
        rows->setContentsMargins(0, 0, 0, 0);
        auto *fileRow = new QHBoxLayout;
        fileRow->addWidget(new QLabel(QStringLiteral("File"), m_fileRows));
        m_filePath = new ElidedLabel(Qt::ElideMiddle, m_fileRows);
        m_filePath->setObjectName(QStringLiteral("patchFilePath"));
        fileRow->addWidget(m_filePath, 1);
        rows->addLayout(fileRow);
        rows->addWidget(caption(QStringLiteral("The document points to this file. Tessel reads it again whenever "
                                               "playback starts, and edits made here are written to it."),
            m_fileRows));
        m_csdNote = caption(CsoundPatchEditorTexts::csdNote(), m_fileRows);
        rows->addWidget(m_csdNote);
        auto *buttons = new QHBoxLayout;
        TesselButton *choose = actionButton(QStringLiteral("Choose Patch File\u2026"), {}, m_fileRows);
        TesselButton *reveal = actionButton(QStringLiteral("Show in File Manager"), {}, m_fileRows);
        TesselButton *keep = actionButton(QStringLiteral("Keep in Document"),
            QStringLiteral("Copy the file's text into the document and stop using the file"), m_fileRows);
        connect(choose, &QAbstractButton::clicked, this, &CsoundPatchEditorView::choosePatchFile);
        // The patch and its file are looked up at the click, not when the button is built, since
        // either may have changed or gone by then.
        connect(reveal, &QAbstractButton::clicked, this, [this] {
            if (patch())
                if (const std::optional<QString> file = patch()->patchFileURL())
                    showInFileManager({*file});
        });
        connect(keep, &QAbstractButton::clicked, this, [this] {
            if (patch())
                patch()->keepPatchInDocument();
        });
        buttons->addWidget(choose);
        buttons->addWidget(reveal);
        buttons->addWidget(keep);
        buttons->addStretch();
        rows->addLayout(buttons);
    }
    patchLayout->addWidget(m_fileRows);
    // Stays empty here; `rebuildRows` fills it with one row for each missing file. `m_includeRows`
    // below works the same way for the search folders.
    m_missingRows = new QVBoxLayout;
    patchLayout->addLayout(m_missingRows);
    m_fileProblem = warning(patchSection);
    patchLayout->addWidget(m_fileProblem);
    form->addWidget(patchSection);

    // Search paths.
    QGroupBox *includeSection = section(QStringLiteral("#Include Search Paths"), m_form);
    auto *includeLayout = static_cast<QVBoxLayout *>(includeSection->layout());
    m_includeNote = caption(QString(), includeSection);
    m_includeNote->setObjectName(QStringLiteral("includeNote"));
    includeLayout->addWidget(m_includeNote);
    m_includeRows = new QVBoxLayout;
    includeLayout->addLayout(m_includeRows);
    TesselButton *addPath = actionButton(QStringLiteral("Add Search Path\u2026"), {}, includeSection);
    connect(addPath, &QAbstractButton::clicked, this, &CsoundPatchEditorView::addIncludeDir);
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(addPath);
    addRow->addStretch();
    includeLayout->addLayout(addRow);
    form->addWidget(includeSection);

    // Instruments.
    auto *instruments = new QWidget(m_form);
    {
        auto *rows = new QVBoxLayout(instruments);
        rows->setContentsMargins(8, 0, 8, 0);
        auto *row = new QHBoxLayout;
        m_count = caption(QString(), instruments);
        m_count->setObjectName(QStringLiteral("instrumentCount"));
        row->addWidget(m_count);
        row->addStretch();
        m_parse = actionButton(QStringLiteral("Parse Instruments from Source"), {}, instruments);
        TesselButton *pfields = actionButton(QStringLiteral("P-Field Matrix\u2026"), {}, instruments);
        m_instrumentMatrix = actionButton(QStringLiteral("Instrument Matrix\u2026"), {}, instruments);
        connect(m_parse, &QAbstractButton::clicked, this, &CsoundPatchEditorView::parseInstruments);
        // The lambda reads `openWindow` when clicked, so a function assigned after construction is
        // the one that runs. Connecting the function object directly would fix the default in
        // place.
        connect(pfields, &QAbstractButton::clicked, this, [this] { openWindow(QStringLiteral("csoundPFieldMatrix")); });
        connect(m_instrumentMatrix, &QAbstractButton::clicked, this,
            [this] { openWindow(QStringLiteral("csoundInstrumentMatrix")); });
        row->addWidget(m_parse);
        row->addWidget(pfields);
        row->addWidget(m_instrumentMatrix);
        rows->addLayout(row);
        m_summary = caption(QString(), instruments);
        m_summary->setObjectName(QStringLiteral("parseSummary"));
        rows->addWidget(m_summary);
    }
    form->addWidget(instruments);

    // Orchestra and preamble.
    QGroupBox *sourceSection = section(QStringLiteral("Orchestra Source"), m_form);
    m_sourcePreview = preview(sourceSection);
    m_sourcePreview->setObjectName(QStringLiteral("sourcePreview"));
    sourceSection->layout()->addWidget(m_sourcePreview);
    TesselButton *editSource = actionButton(QStringLiteral("Edit Source Code\u2026"), {}, sourceSection);
    connect(editSource, &QAbstractButton::clicked, this, &CsoundPatchEditorView::editSourceCode);
    sourceSection->layout()->addWidget(editSource);
    form->addWidget(sourceSection);
    QGroupBox *preambleSection = section(QStringLiteral("Score Preamble"), m_form);
    m_preamblePreview = preview(preambleSection);
    m_preamblePreview->setObjectName(QStringLiteral("preamblePreview"));
    preambleSection->layout()->addWidget(m_preamblePreview);
    TesselButton *editPreamble = actionButton(QStringLiteral("Edit Score Preamble\u2026"), {}, preambleSection);
    connect(editPreamble, &QAbstractButton::clicked, this, &CsoundPatchEditorView::editScorePreamble);
    preambleSection->layout()->addWidget(editPreamble);
    form->addWidget(preambleSection);
    form->addStretch();

    // The bottom bar.
    outer->addWidget(horizontalDivider(this));
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 12, 12, 12);
    // One line: a wrapping label is laid out at its narrowest width in a row with flexible space.
    bottom->addWidget(label(QStringLiteral("Changes save automatically."), TesselFontRole::detail, false, this));
    bottom->addStretch();
    TesselButton *done = actionButton(QStringLiteral("Done"), {}, this);
    done->setObjectName(QStringLiteral("doneButton"));
    connect(done, &QAbstractButton::clicked, this, [this] { window()->close(); });
    setDefaultAction(this, [this] { window()->close(); });
    bottom->addWidget(done);
    outer->addLayout(bottom);

    // Names the patch signals that matter to this form and the callback that redraws it.
    // `addIncludeDir`, `removeIncludeDir` and `locate` don't call `refresh` themselves, so their
    // results reach the form by this route.
    m_hub = new CsoundHubFollower(this,
        {&CsoundDocumentPatch::settingsChanged, &CsoundDocumentPatch::fileSourceChanged,
            &CsoundDocumentPatch::fileInstrumentsChanged, &CsoundDocumentPatch::fileProblemChanged},
        [this] { refresh(); });
    // Needed because the Instrument Matrix button's visibility depends on the loaded plugins. The
    // queued connection runs `refresh` from the event loop, not in the middle of the loader's own
    // work.
    connect(&ChildViewPluginLoader::shared(), &ChildViewPluginLoader::pluginsChanged, this,
        &CsoundPatchEditorView::refresh, Qt::QueuedConnection);
    // Fills the form for the first time, now that the widgets and `m_hub` exist.
    refresh();
}

// Asks the shared hub for the patch it holds at this moment. There may be no patch, and `applied`
// is a callback that may be unset, so both are tested before the call.
CsoundPatchEditorView::~CsoundPatchEditorView()
{
    // The document prepares playback again for what was edited here.
    if (CsoundDocumentPatch *patch = CsoundPatchHub::shared().patch(); patch != nullptr && patch->applied)
        patch->applied();
}

// Null while the constructor has not yet created `m_hub`, and whenever the hub has no patch.
// Callers test the result before using it.
CsoundDocumentPatch *CsoundPatchEditorView::patch() const
{
    return m_hub != nullptr ? m_hub->patch() : nullptr;
}

// Rereads everything from the patch without comparing old and new values, so it can be called
// after any change and more than once. Without a patch it only switches to the placeholder page,
// and the form behind it keeps its last contents until a patch arrives.
void CsoundPatchEditorView::refresh()
{
    m_pages->setCurrentIndex(patch() ? 1 : 0);
    if (!patch())
        return;
    const bool available = CsoundPlayer::isAvailable();
    m_notInstalledSection->setVisible(!available);
    if (!available) {
        CsoundWindowParts::setWarning(
            m_notInstalled, CsoundHeaderProblem::notInstalled(CsoundPlayer::installedVersion()).message());
        const QUrl page(QString::fromLatin1(CsoundPlayer::downloadPage));
        // The link is hidden unless the address parses and has a scheme, as a label could not open
        // a bare or relative path in the browser.
        m_downloadLink->setVisible(page.isValid() && !page.scheme().isEmpty());
        m_downloadLink->setText(QStringLiteral("<a href=\"%1\">Csound 6.18.1 downloads</a>").arg(page.toString()));
    }
    // No value means the patch text lives in the document. This one optional decides which of the
    // two row blocks is visible and whether there is a path to show.
    const std::optional<QString> file = patch()->patchFileURL();
    m_inlineRows->setVisible(!file);
    m_fileRows->setVisible(file.has_value());
    if (file) {
        CsoundWindowParts::setPath(m_filePath, QString(), *file);
        m_csdNote->setVisible(CsoundCSD::isCSD(*file));
    }
    rebuildRows();
    const QList<CsoundDocumentPatch::MissingFile> missing = patch()->missingFiles();
    // Missing files already have their own rows with a Locate button, so the general problem text
    // is passed on only when that list is empty. With one file missing and a problem reported, the
    // user sees just the row.
    CsoundWindowParts::setWarning(
        m_fileProblem, missing.isEmpty() ? patch()->fileProblem().value_or(QString()) : QString());
    const QString note = CsoundPatchEditorTexts::includeNote(*patch());
    m_includeNote->setText(note);
    m_includeNote->setVisible(!note.isEmpty());
    m_count->setText(CsoundPatchEditorTexts::instrumentCount(patch()->instruments().size()));
    const QString source = patch()->source();
    // An empty source leaves nothing to parse.
    m_parse->setEnabled(!source.isEmpty());
    m_instrumentMatrix->setVisible(ChildViewPluginLoader::shared().hasKLV());
    // The line takes up space only while there is a message: the result of a parse, or the error
    // from a failed save.
    m_summary->setText(m_parseSummary.value_or(QString()));
    m_summary->setVisible(m_parseSummary.has_value());
    setPreview(m_sourcePreview, source, CsoundPatchEditorTexts::sourcePlaceholder());
    setPreview(m_preamblePreview, patch()->settings().scorePreamble, CsoundPatchEditorTexts::preamblePlaceholder());
}

// Throws the old rows away and builds new ones, which avoids matching rows to entries. It uses
// `patch()` unchecked, so it may run only after the test at the top of `refresh`.
void CsoundPatchEditorView::rebuildRows()
{
    clearLayout(m_missingRows);
    for (const CsoundDocumentPatch::MissingFile &missing : patch()->missingFiles()) {
        auto *row = new QHBoxLayout;
        QLabel *text = CsoundWindowParts::warning(m_form);
        text->setObjectName(QStringLiteral("missingFile"));
        CsoundWindowParts::setWarning(text, CsoundPatchEditorTexts::missingFile(missing));
        row->addWidget(text, 1);
        TesselButton *locateButton = CsoundWindowParts::actionButton(QStringLiteral("Locate\u2026"), {}, m_form);
        // `missing` is captured by value because the list it comes from is a temporary that is
        // gone long before the click.
        connect(locateButton, &QAbstractButton::clicked, this, [this, missing] { locate(missing); });
        row->addWidget(locateButton);
        m_missingRows->addLayout(row);
    }
    clearLayout(m_includeRows);
    for (const QString &folder : patch()->settings().includeDirs) {
        auto *row = new QHBoxLayout;
        auto *text = new ElidedLabel(Qt::ElideMiddle, m_form);
        text->setObjectName(QStringLiteral("includeFolder"));
        text->setFullText(folder);
        // The label cuts long paths in the middle, so the tooltip carries the whole folder path.
        text->setToolTip(folder);
        row->addWidget(text, 1);
        auto *remove = new TesselSymbolButton(QStringLiteral("minus.circle"), m_form);
        tesselTooltip(remove, QStringLiteral("Remove this search path"));
        // Captures the path, not its position, so the click still names the right folder if the
        // list has changed since the row was built.
        connect(remove, &QAbstractButton::clicked, this, [this, folder] { removeIncludeDir(folder); });
        row->addWidget(remove);
        m_includeRows->addLayout(row);
    }
}

// Gives the folder that holds the document, as a starting place for file panels:
// "/music/piece.doc" yields "/music". There is no value without a patch, without a `documentURL`
// callback, or when that callback has no path to give; callers then pass an empty string.
std::optional<QString> CsoundPatchEditorView::documentFolder() const
{
    if (!patch() || !patch()->documentURL)
        return std::nullopt;
    const std::optional<QString> document = patch()->documentURL();
    return document ? std::optional(QFileInfo(*document).absolutePath()) : std::nullopt;
}

// Runs the parse, shows its summary, then chooses what to open. Missing includes bring up the
// alert first, and the p-field matrix follows if something was found. For example, 3 instruments
// and one missing include give alert then matrix, while 0 instruments and none missing give just
// the summary line.
void CsoundPatchEditorView::parseInstruments()
{
    if (!patch())
        return;
    const CsoundInstrumentParse result = CsoundInstrumentParse::run(*patch());
    // Stored before `refresh`, which copies it into the summary label.
    m_parseSummary = result.summary;
    refresh();
    if (!result.missingIncludes.isEmpty()) {
        const bool openMatrix = result.found > 0;
        alert(CsoundInstrumentParse::alertTitle(result.missingIncludes),
            CsoundInstrumentParse::alertMessage(result.missingIncludes));
        if (openMatrix)
            openWindow(QStringLiteral("csoundPFieldMatrix"));
    } else if (result.found > 0) {
        openWindow(QStringLiteral("csoundPFieldMatrix"));
    }
}

// Lets the user pick a patch file and hands it to the patch. Does nothing when no panel service is
// installed or the panel is cancelled.
void CsoundPatchEditorView::choosePatchFile()
{
    FilePanelService *panels = FilePanelService::installed();
    if (!patch() || panels == nullptr)
        return;
    FilePanelService::OpenRequest request;
    request.nameFilters = CsoundPanelFilters::patchOpen();
    const QStringList chosen = panels->chooseFilesToOpen(request);
    // The patch is tested a second time because the hub may have dropped it while the panel was
    // open. The other methods that show a panel do the same.
    if (chosen.isEmpty() || !patch())
        return;
    patch()->choosePatchFile(chosen.first());
    // The old summary described the previous patch. The explicit `refresh` then hides its line.
    m_parseSummary.reset();
    refresh();
}

// Writes the patch to a file the user names, starting in the document's folder if it has one. Only
// failure is handled here; after a successful save this method makes no change to the form itself.
void CsoundPatchEditorView::savePatchAs()
{
    FilePanelService *panels = FilePanelService::installed();
    if (!patch() || panels == nullptr)
        return;
    FilePanelService::SaveRequest request;
    request.proposedName = QStringLiteral("patch.orc");
    request.nameFilters = CsoundPanelFilters::patchSave();
    request.startFolder = documentFolder().value_or(QString());
    const std::optional<QString> chosen = panels->chooseSaveDestination(request);
    if (!chosen || !patch())
        return;
    TesselError error;
    if (!patch()->savePatch(*chosen, &error)) {
        // The error borrows the parse summary's line. It stays there until a parse, a newly chosen
        // patch file or another failed save replaces or clears it.
        m_parseSummary = QStringLiteral("Couldn't save the patch: ") + error.message();
        refresh();
    }
}

// Asks for a replacement for one missing file and routes it by kind: a matrix goes to
// `chooseMatrixFile`, and any other kind is treated as the patch file itself.
void CsoundPatchEditorView::locate(const CsoundDocumentPatch::MissingFile &file)
{
    FilePanelService *panels = FilePanelService::installed();
    if (!patch() || panels == nullptr)
        return;
    const std::optional<QString> chosen
        = panels->chooseFileToOpen(CsoundPatchEditorTexts::locateMessage(file), documentFolder().value_or(QString()));
    if (!chosen || !patch())
        return;
    if (file.kind == CsoundDocumentPatch::MissingFile::Kind::matrix)
        patch()->chooseMatrixFile(*chosen);
    else
        patch()->choosePatchFile(*chosen);
}

void CsoundPatchEditorView::addIncludeDir()
{
    FilePanelService *panels = FilePanelService::installed();
    if (!patch() || panels == nullptr)
        return;
    FilePanelService::OpenRequest request;
    // The panel has to return a folder here, not a file; only the first choice is used.
    request.canChooseDirectories = true;
    const QStringList chosen = panels->chooseFilesToOpen(request);
    if (chosen.isEmpty() || !patch())
        return;
    // Works on a copy and hands the whole list back through `setIncludeDirs`. New folders go at
    // the end, so the existing order is kept.
    QStringList folders = patch()->settings().includeDirs;
    // A folder already in the list is ignored, which keeps duplicates out and leaves the patch
    // untouched.
    if (folders.contains(chosen.first()))
        return;
    folders.append(chosen.first());
    patch()->setIncludeDirs(folders);
}

void CsoundPatchEditorView::removeIncludeDir(const QString &folder)
{
    if (!patch())
        return;
    QStringList folders = patch()->settings().includeDirs;
    // Removes each entry equal to `folder`, so a list that holds it twice loses both.
    folders.removeAll(folder);
    patch()->setIncludeDirs(folders);
}

// Opens the orchestra in the code editor and returns; the text comes back later through the
// callback.
void CsoundPatchEditorView::editSourceCode()
{
    CodeEditorPresenter *editor = CodeEditorPresenter::installed();
    if (!patch() || editor == nullptr)
        return;
    // Must come before `sourceForEditing`, so that the editor starts from the reloaded text.
    patch()->reloadFromDisk();
    const TesselAudioHost *host = PlaybackMenu::installedHost();
    // Uses the audio host's rate when there is a host and its rate is positive, otherwise 48000. A
    // host at 44100 gives 44100; a host reporting 0 gives 48000.
    const double rate = host != nullptr && host->sampleRate() > 0 ? host->sampleRate() : 48000.0;
    // The commit goes to the patch edited now, even when the hub has moved on since.
    const QPointer<CsoundDocumentPatch> target(patch());
    editor->show(patch()->patch().name, patch()->sourceForEditing(rate), false, std::nullopt, QStringLiteral("csound"),
        [target](const QString &text) {
            // The QPointer turns null if the patch is destroyed while the editor is open, and the
            // late commit is then dropped.
            if (target)
                target->setSource(text);
        });
}

// Works like `editSourceCode`, but the preamble is read from the patch's settings, so there is no
// reload and no sample rate to work out.
void CsoundPatchEditorView::editScorePreamble()
{
    CodeEditorPresenter *editor = CodeEditorPresenter::installed();
    if (!patch() || editor == nullptr)
        return;
    // Ties the commit to the patch whose preamble was opened, so a change of document in the
    // meantime can't send the text to another patch.
    const QPointer<CsoundDocumentPatch> target(patch());
    editor->show(QStringLiteral("Score Preamble"), patch()->settings().scorePreamble, false, std::nullopt,
        QStringLiteral("csound"), [target](const QString &text) {
            if (target)
                target->setScorePreamble(text);
        });
}
