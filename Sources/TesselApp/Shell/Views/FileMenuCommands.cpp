/*
 * Adds New, Open and the Open Recent submenu to a given menu and passes their triggers on to
 * OneDocument. The submenu is a plain copy of the recent paths: rebuildRecentMenu() empties and
 * refills it at construction, when the paths change and when the launch state changes. Connections
 * use this object as their context, or the entry itself, so they end with it.
 */
#include "TesselApp/Shell/Views/FileMenuCommands.h"

#include "TesselApp/Document/DocumentController.h"
#include "TesselApp/Shell/OneDocument.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

FileMenuCommands::FileMenuCommands(QMenu &menu, QAction *before, OneDocument &oneDocument, QObject *parent)
    : QObject(parent)
    , m_oneDocument(oneDocument)
{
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
    connect(m_clear, &QAction::triggered, this, [this] {
        // The submenu is not touched here. It is rebuilt through the pathsChanged connection
        // below, so the recent list has to be refreshed after the controller has cleared its own.
        m_oneDocument.controller().clearRecentDocuments();
        m_oneDocument.recentDocuments().refresh();
    });

    // Each insertion goes directly in front of the same action, which keeps the order of the
    // calls. With a null action Qt appends instead, and the separator is left out because nothing
    // follows.
    menu.insertAction(before, m_new);
    menu.insertAction(before, m_open);
    menu.insertMenu(before, m_recent);
    if (before != nullptr)
        menu.insertSeparator(before);

    connect(
        &m_oneDocument.recentDocuments(), &RecentDocuments::pathsChanged, this, &FileMenuCommands::rebuildRecentMenu);
    connect(&m_oneDocument, &OneDocument::hasLaunchedChanged, this, &FileMenuCommands::rebuildRecentMenu);
    rebuildRecentMenu();
}

void FileMenuCommands::rebuildRecentMenu()
{
    // Out first, so that clear() (which deletes the entries the menu owns) keeps it.
    m_recent->removeAction(m_clear);
    m_recent->clear();
    // Until launch has finished the submenu stays empty, without even Clear Menu;
    // hasLaunchedChanged triggers the next rebuild.
    if (!m_oneDocument.hasLaunched())
        return;
    const QStringList paths = m_oneDocument.recentDocuments().paths();
    for (const QString &path : paths) {
        QAction *entry = m_recent->addAction(QFileInfo(path).fileName());
        entry->setToolTip(path);
        entry->setData(path);
        const QPointer<OneDocument> one(&m_oneDocument);
        // Queued: the entry (and its menu) may go while the open closes the window it sits in.
        connect(entry, &QAction::triggered, this, [one, path] {
            // Checked when the entry is triggered. After that the object is also the context of
            // the queued call, so Qt drops the call if the object is destroyed first. The path is
            // captured by value, since the entry may be gone by then.
            if (one)
                QMetaObject::invokeMethod(
                    one, [one, path] { one->open(path); }, Qt::QueuedConnection);
        });
    }
    m_recent->addSeparator();
    m_recent->addAction(m_clear);
    // With no recent paths the command stays in place but is greyed out.
    m_clear->setEnabled(!paths.isEmpty());
}
