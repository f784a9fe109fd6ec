/*
 * Fills a File menu in two stages. The constructor puts in New, Open and the recent-files submenu,
 * whose commands go through the shared `OneDocument`. `addDocumentCommands` later adds the import
 * and Csound export commands, which ask the stored context for the current document when they are
 * triggered. A table drives the imports: the chosen row gives the panel its filters, and the
 * panel's answer goes to the row's import function. The recent list is rebuilt when its paths or
 * the launch state change, and the enabled states are refreshed as the menu opens.
 */
#include "TesselApp/MainWindow/Views/FileMenuCommands.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/MainWindow/ImporterFileFilters.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Shell/OneDocument.h"
#include "TesselApp/Shell/Views/ApplicationHooks.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <Menus/MenuMnemonics.h>

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

FileMenuCommands::FileMenuCommands(QMenu &menu, QAction *before, OneDocument &oneDocument, QObject *parent)
    : QObject(parent)
    , m_oneDocument(oneDocument)
    , m_menu(menu)
    , m_before(before)
{
    // The menu owns the actions, while their handlers are tied to this object, so a handler stops
    // firing once this object is gone even if its action is still in the menu.
    m_new = new QAction(QStringLiteral("New"), &menu);
    m_new->setObjectName(QStringLiteral("newAction"));
    m_new->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_new, &QAction::triggered, this, [this] { m_oneDocument.newDocument(); });

    m_open = new QAction(QStringLiteral("Open\u2026"), &menu);
    m_open->setObjectName(QStringLiteral("openAction"));
    m_open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(m_open, &QAction::triggered, this, [this] { m_oneDocument.openDocument(); });

    m_recent = new QMenu(QStringLiteral("Open Recent"), &menu);
    m_recent->setObjectName(QStringLiteral("openRecentMenu"));
    m_clear = new QAction(QStringLiteral("Clear Menu"), m_recent);
    m_clear->setObjectName(QStringLiteral("clearMenuAction"));
    // The submenu is not touched here: `refresh` updates the list, and the entries change through
    // the `pathsChanged` connection below.
    connect(m_clear, &QAction::triggered, this, [this] {
        m_oneDocument.controller().clearRecentDocuments();
        m_oneDocument.recentDocuments().refresh();
    });

    // Inserting in front of the same action keeps the order of the calls: New, Open, Open Recent,
    // then the separator. With a null `before` Qt appends instead, and no closing separator is
    // needed.
    menu.insertAction(before, m_new);
    menu.insertAction(before, m_open);
    menu.insertMenu(before, m_recent);
    if (before != nullptr)
        menu.insertSeparator(before);

    connect(
        &m_oneDocument.recentDocuments(), &RecentDocuments::pathsChanged, this, &FileMenuCommands::rebuildRecentMenu);
    // Until the launch is over the rebuild leaves the submenu empty, so this signal is what first
    // fills it when the window's menu was made earlier.
    connect(&m_oneDocument, &OneDocument::hasLaunchedChanged, this, &FileMenuCommands::rebuildRecentMenu);
    rebuildRecentMenu();
}

void FileMenuCommands::rebuildRecentMenu()
{
    // Out first, so that clear() (which deletes the entries the menu owns) keeps it.
    m_recent->removeAction(m_clear);
    m_recent->clear();
    if (!m_oneDocument.hasLaunched())
        return;
    const QStringList paths = m_oneDocument.recentDocuments().paths();
    for (const QString &path : paths) {
        // An ampersand in a file name would otherwise be taken as a mnemonic marker and vanish
        // from the label. Files of the same name in different folders get equal labels, so the
        // full path goes into the tool tip and the data.
        QAction *entry = m_recent->addAction(MenuMnemonics::escaped(QFileInfo(path).fileName()));
        entry->setToolTip(path);
        entry->setData(path);
        const QPointer<OneDocument> one(&m_oneDocument);
        // Queued: the entry (and its menu) may go while the open closes the window it sits in.
        connect(entry, &QAction::triggered, this, [one, path] {
            // The pointer is checked at the click, and `one` is also the context of the queued
            // call, so Qt drops the call if the object ends before it runs.
            if (one)
                QMetaObject::invokeMethod(
                    one, [one, path] { one->open(path); }, Qt::QueuedConnection);
        });
    }
    m_recent->addSeparator();
    m_recent->addAction(m_clear);
    m_clear->setEnabled(!paths.isEmpty());
}

QString FileMenuCommands::proposedScoreName(const std::optional<QString> &documentPath)
{
    // Only the last suffix is cut: "a.b.xyz" gives "a.b.sco". No path, or a name with nothing
    // before its only dot, such as ".xyz", gives "score.sco".
    const QString base = documentPath ? QFileInfo(*documentPath).completeBaseName() : QString();
    return (base.isEmpty() ? QStringLiteral("score") : base) + QStringLiteral(".sco");
}

QAction *FileMenuCommands::documentAction(const QString &objectName) const
{
    // The list holds the import actions and the export action but no separators; it is empty until
    // `addDocumentCommands` has run, and then the answer is null.
    for (QAction *action : m_documentActions)
        if (action->objectName() == objectName)
            return action;
    return nullptr;
}

void FileMenuCommands::addDocumentCommands(DocumentMenuContext context)
{
    // Stored first, because the handlers and the refresh at the end read the document through it.
    m_context = std::move(context);
    using Importer = ImporterFileFilters::Importer;
    struct Item
    {
        // A null name makes the row a separator, and its other fields are then not read.
        const char *name;
        const char *title;
        QKeySequence keys;
        Importer importer;
        // Whether the panel lets several files be chosen. Rows with false use just the first path.
        bool many;
        // Called with at least one path, which is why the rows may take `first()` unchecked.
        std::function<void(TesselDocument &, const QStringList &)> import;
    };
    const Item items[] = {
        {"addAudioFileAction", "Add Audio File\u2026", QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_O),
            Importer::audio, false,
            [](TesselDocument &d, const QStringList &p) { d.pool().importAudioFile(p.first()); }},
        {"addAudioFileReadyToPlayAction", "Add Audio File, Ready to Play\u2026",
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), Importer::audio, false,
            [](TesselDocument &d, const QStringList &p) { d.pool().importAudioFileReadyToPlayInBackground(p.first()); }},
        {"addVideoFileAction", "Add Video File\u2026", {}, Importer::video, true,
            [](TesselDocument &d, const QStringList &paths) {
                // One by one, each asking its question once its header is read; the document may go meanwhile.
                for (const QString &path : paths) {
                    const QPointer<TesselDocument> weak(&d);
                    d.pool().importVideoFileInBackground(path, [weak](const QString &id) {
                        if (weak)
                            weak->pool().promptAfterVideoImport(id);
                    });
                }
            }},
        {nullptr, nullptr, {}, Importer::data, false, {}},
        {"addMIDIFileAction", "Add MIDI File\u2026", {}, Importer::midi, false,
            [](TesselDocument &d, const QStringList &p) { d.pool().importMIDIFile(p.first()); }},
        {"addMusicXMLFileAction", "Add MusicXML File\u2026", {}, Importer::musicXML, false,
            [](TesselDocument &d, const QStringList &p) { d.pool().importMusicXMLFile(p.first()); }},
        {"addSequenceFileAction", "Add Sequence File\u2026", {}, Importer::sequence, false,
            [](TesselDocument &d, const QStringList &p) { d.pool().importSequenceFile(p.first()); }},
        {nullptr, nullptr, {}, Importer::data, false, {}},
        {"addFFTFileAction", "Add FFT File\u2026", {}, Importer::fft, false,
            [](TesselDocument &d, const QStringList &p) { d.pool().importFFTFile(p.first()); }},
        {"addTextFileAction", "Add Text File\u2026", {}, Importer::text, false,
            [](TesselDocument &d, const QStringList &p) { d.pool().importTextFile(p.first()); }},
        {"addDataFileAction", "Add Data File\u2026", {}, Importer::data, true,
            [](TesselDocument &d, const QStringList &paths) { d.pool().importDataFiles(paths); }},
    };
    // Group 3 follows New, Open… and Open Recent.
    QAction *before = m_before;
    // With New, Open, Open Recent, separator, X in the menu, `before` becomes that separator, so
    // the new groups land between Open Recent and it. If nothing follows Open Recent, `m_before`
    // stays in use.
    const QList<QAction *> actions = m_menu.actions();
    const qsizetype recent = actions.indexOf(m_recent->menuAction());
    if (recent >= 0 && recent + 1 < actions.size())
        before = actions[recent + 1];
    m_menu.insertSeparator(before);
    for (const Item &entry : items) {
        if (!entry.name) {
            m_menu.insertSeparator(before);
            continue;
        }
        auto *action = new QAction(QString::fromUtf8(entry.title), &m_menu);
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setShortcut(entry.keys);
        m_menu.insertAction(before, action);
        m_documentActions.append(action);
        // The row's fields are captured by value, since `items` is a local array that ends with
        // this call while the action lives on.
        connect(action, &QAction::triggered, this,
            [this, importer = entry.importer, many = entry.many, import = entry.import] {
                TesselDocument *document = m_context.currentDocument();
                FilePanelService *panels = FilePanelService::installed();
                if (!document || !panels)
                    return;
                FilePanelService::OpenRequest request;
                request.allowsMultipleFiles = many;
                request.nameFilters = ImporterFileFilters::filters(importer);
                const QPointer<TesselDocument> weak(document);
                // The answer may come after the document has closed, hence the weak pointer. An
                // empty choice imports nothing.
                panels->beginChoosingFilesToOpen(request, [weak, import](const QStringList &chosen) {
                    if (weak && !chosen.isEmpty())
                        import(*weak, chosen);
                });
            });
    }
    m_menu.insertSeparator(before);
    m_exportCsound = new QAction(QStringLiteral("Export Csound\u2026"), &m_menu);
    m_exportCsound->setObjectName(QStringLiteral("exportCsoundAction"));
    m_menu.insertAction(before, m_exportCsound);
    m_documentActions.append(m_exportCsound);
    connect(m_exportCsound, &QAction::triggered, this, [this] {
        TesselDocument *document = m_context.currentDocument();
        // Checked again at the trigger, as the enabled state is only as fresh as the last refresh.
        if (!document || !document->csound().hasCsoundStrips())
            return;
        const QString proposed = proposedScoreName(document->currentDocumentURL());
        const QString folder = FilePanelService::startFolderFor(document->currentDocumentURL());
        // An installed export panel goes first, then the plain save panel. With neither, or when
        // the user cancels, this stays empty and nothing is written.
        std::optional<CsoundExportChoice> choice;
        if (const auto &panel = ApplicationHooks::shared().csoundExportPanel) {
            choice = panel(proposed, m_menu.parentWidget() ? m_menu.parentWidget()->window() : nullptr, folder);
        } else if (FilePanelService *panels = FilePanelService::installed()) {
            FilePanelService::SaveRequest request;
            request.proposedName = proposed;
            request.startFolder = folder;
            request.nameFilters = {QStringLiteral("Csound score (*.sco)"), QStringLiteral("Csound document (*.csd)")};
            request.defaultSuffix = QStringLiteral("sco");
            // The suffix decides the format, in either case: "a.CSD" is written as csd, while
            // "a.sco" or any other suffix is written as a score.
            if (const std::optional<QString> path = panels->chooseSaveDestination(request))
                choice = CsoundExportChoice{*path,
                    QFileInfo(*path).suffix().compare(u"csd", Qt::CaseInsensitive) == 0 ? CsoundExport::Format::csd
                                                                                        : CsoundExport::Format::score,
                    false};
        }
        // The document may have changed while the panel was up, so `document` is used only if it
        // is still the current one.
        if (choice && m_context.currentDocument() == document)
            document->csound().exportCsound(choice->path, choice->format, choice->keepIncludes);
    });
    // Refreshing as the menu opens catches whatever changed since the last time; the strips signal
    // below also keeps the export state current between openings.
    connect(&m_menu, &QMenu::aboutToShow, this, &FileMenuCommands::refreshDocumentCommands);
    if (TesselDocument *document = m_context.currentDocument())
        connect(&document->strips(), &DocumentStrips::stripsChanged, this, &FileMenuCommands::refreshDocumentCommands);
    refreshDocumentCommands();
}

void FileMenuCommands::refreshDocumentCommands()
{
    TesselDocument *document = m_context.currentDocument();
    // This pass covers the export action too, so its stricter condition, a document with Csound
    // strips, has to be applied after it.
    for (QAction *action : std::as_const(m_documentActions))
        action->setEnabled(document != nullptr);
    if (m_exportCsound)
        m_exportCsound->setEnabled(document && document->csound().hasCsoundStrips());
}
