/*
 * Fills the menu with pane toggles, strip commands, log windows, the pool reveal and the
 * connection graph, and keeps their titles and enabled states current. Handlers ask m_context for
 * the current document when triggered. refresh() works the states out from scratch; it runs at the
 * end of construction, after a pane toggle, when the menu is about to open and when the followed
 * document's strips report a change. That last case matters with the menu closed, since a disabled
 * action doesn't answer its shortcut.
 */
#include "TesselApp/MainWindow/Views/ViewMenuCommands.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/Views/LogWindowController.h"
#include "TesselApp/Pool/Views/PoolConnectionGraphWindowController.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <Values/LogTab.h>

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace {

// The menu owns the action. Left out, keys is an empty sequence, which gives the action no
// shortcut.
QAction *item(QMenu &menu, const char *name, const QString &text, const QKeySequence &keys = {})
{
    QAction *action = menu.addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    return action;
}

} // namespace

ViewMenuCommands::ViewMenuCommands(QMenu &menu, DocumentMenuContext context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    // Builds the handler for whichever pane member it is given. The handler copies the member
    // pointer, so it can outlive this constructor, and reads m_context on each trigger: if get()
    // answers true it calls set(false), and refresh() then asks get() again for the title. A pane
    // without a value is left alone.
    const auto toggle = [this](std::optional<DocumentMenuContext::Visibility> DocumentMenuContext::*which) {
        return [this, which] {
            if (const auto &visibility = m_context.*which)
                visibility->set(!visibility->get());
            refresh();
        };
    };
    // The pane items start without a title; refresh() gives them one at the end of the
    // constructor.
    m_toggleInspector = item(menu, "toggleInspectorAction", QString(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    connect(m_toggleInspector, &QAction::triggered, this, toggle(&DocumentMenuContext::showInspector));
    m_togglePool = item(menu, "togglePoolAction", QString(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(m_togglePool, &QAction::triggered, this, toggle(&DocumentMenuContext::showPool));
    menu.addSeparator();
    m_toggleNotation = item(menu, "toggleNotationAction", QString(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    connect(m_toggleNotation, &QAction::triggered, this, toggle(&DocumentMenuContext::showNotationPreview));
    menu.addSeparator();

    m_addStrip
        = item(menu, "addStripAction", QStringLiteral("Add Strip"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    connect(m_addStrip, &QAction::triggered, this, [this] {
        if (TesselDocument *document = m_context.currentDocument())
            document->strips().addStrip();
    });
    m_duplicateStrip = item(menu, "duplicateStripAction", QStringLiteral("Duplicate Strip"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    connect(m_duplicateStrip, &QAction::triggered, this, [this] {
        TesselDocument *document = m_context.currentDocument();
        if (!document)
            return;
        // The id is copied before the call, so it stays valid if duplicating makes another strip
        // active.
        if (const std::optional<QString> active = document->strips().activeStripID())
            document->strips().duplicateStrip(*active);
    });
    menu.addSeparator();
    m_equalHeights = item(menu, "equalStripHeightsAction", QStringLiteral("Set All Strips to Same Height"));
    connect(m_equalHeights, &QAction::triggered, this, [this] {
        // With fewer than two strips there is nothing to even out. refresh() enables the item on
        // the same count, so the two must change together.
        if (TesselDocument *document = m_context.currentDocument(); document && document->strips().strips().size() >= 2)
            document->strips().equalizeStripHeights();
    });
    m_defaultHeights = item(menu, "defaultStripHeightsAction", QStringLiteral("Set Strips to Default Height"));
    connect(m_defaultHeights, &QAction::triggered, this, [this] {
        if (TesselDocument *document = m_context.currentDocument(); document && !document->strips().strips().isEmpty())
            document->strips().resetStripHeights(document->settings().defaultStripHeight);
    });
    menu.addSeparator();

    const std::pair<const char *, LogTab> logs[]
        = {{"Player Log\u2026", LogTab::Player}, {"Shell Output\u2026", LogTab::Shell},
            {"Csound Log\u2026", LogTab::Csound}, {"Script Console\u2026", LogTab::Script}};
    for (const auto &[title, tab] : logs) {
        QAction *log = menu.addAction(QString::fromUtf8(title));
        // The log items share this one name, so it can't tell them apart; refresh() reaches them
        // through m_logs.
        log->setObjectName(QStringLiteral("logWindowAction"));
        connect(log, &QAction::triggered, this, [this, tab = tab] {
            TesselDocument *document = m_context.currentDocument();
            if (!document)
                return;
            document->notices().setLogWindowTab(tab);
            // The tab may be the one shown already, which announces no change: the window behind
            // the document must come to the front all the same.
            LogWindowController::show(*document);
        });
        m_logs.append(log);
    }
    menu.addSeparator();
    m_reveal = item(menu, "revealInPoolAction", QStringLiteral("Reveal in Pool"));
    connect(m_reveal, &QAction::triggered, this, [this] {
        TesselDocument *document = m_context.currentDocument();
        // The selection must hold exactly one entry: an empty one has no first element to
        // dereference, and with several there is no telling which to reveal.
        if (!document || document->strips().selection().size() != 1)
            return;
        document->strips().revealInPool(*document->strips().selection().cbegin());
    });
    menu.addSeparator();
    m_connections = item(menu, "showConnectionsAction", QStringLiteral("Show Connections\u2026"));
    connect(m_connections, &QAction::triggered, this, [this] {
        if (TesselDocument *document = m_context.currentDocument())
            PoolConnectionGraphWindowController::show(*document);
    });

    // Catches what the followed signals don't announce, such as a pane shown or hidden by other
    // means than this menu.
    connect(&menu, &QMenu::aboutToShow, this, &ViewMenuCommands::refresh);
    followDocument();
    refresh();
}

// Called once, from the constructor, so it follows the document current at that time. Without one
// nothing is connected.
void ViewMenuCommands::followDocument()
{
    TesselDocument *document = m_context.currentDocument();
    if (!document)
        return;
    DocumentStrips &strips = document->strips();
    // The list compiles because the three signals share one type. They cover the strip count,
    // Duplicate Strip and Reveal in Pool, in that order.
    for (auto signal :
        {&DocumentStrips::stripsChanged, &DocumentStrips::activeStripIDChanged, &DocumentStrips::selectionChanged})
        connect(&strips, signal, this, &ViewMenuCommands::refresh);
}

void ViewMenuCommands::refresh()
{
    // Each pane keeps its letter whether the item shows or hides it.
    const auto title = [](const std::optional<DocumentMenuContext::Visibility> &visibility, const QString &pane) {
        // A pane without a value reads as "Show" and is disabled below. A visible pool gives "Hide
        // &Pool Column", with P as its letter.
        return (visibility && visibility->get() ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + pane;
    };
    m_toggleInspector->setText(title(m_context.showInspector, QStringLiteral("&Inspector Column")));
    m_toggleInspector->setEnabled(m_context.showInspector.has_value());
    m_togglePool->setText(title(m_context.showPool, QStringLiteral("&Pool Column")));
    m_togglePool->setEnabled(m_context.showPool.has_value());
    m_toggleNotation->setText(title(m_context.showNotationPreview, QStringLiteral("&Notation Preview")));
    m_toggleNotation->setEnabled(m_context.showNotationPreview.has_value());

    TesselDocument *document = m_context.currentDocument();
    // No document counts as 0 strips, so the two height items need no null check of their own.
    const qsizetype strips = document ? document->strips().strips().size() : 0;
    m_addStrip->setEnabled(document);
    m_duplicateStrip->setEnabled(document && document->strips().activeStripID().has_value());
    m_equalHeights->setEnabled(strips >= 2);
    m_defaultHeights->setEnabled(strips >= 1);
    for (QAction *log : std::as_const(m_logs))
        log->setEnabled(document);
    m_reveal->setEnabled(document && document->strips().selection().size() == 1);
    m_connections->setEnabled(document);
}
