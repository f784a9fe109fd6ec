#pragma once

#include "TesselApp/MainWindow/Views/DocumentMenuContext.h"

#include <QtCore/QObject>

#include <optional>

class OneDocument;
class QAction;
class QMenu;

/// The File menu's document commands: New (Ctrl+N), Open… (Ctrl+O) and the Open Recent submenu,
/// which lists the recent documents once the application has launched, then "Clear Menu"; after
/// them the importers and "Export Csound…", which act on the window's document.
class FileMenuCommands : public QObject
{
    Q_OBJECT

public:
    /// Adds the commands to `menu` in front of `before` (at the end when none).
    FileMenuCommands(QMenu &menu, QAction *before, OneDocument &oneDocument, QObject *parent = nullptr);

    QAction *newAction() const { return m_new; }
    QAction *openAction() const { return m_open; }
    QMenu *openRecentMenu() const { return m_recent; }
    QAction *clearMenuAction() const { return m_clear; }

    /// Adds the importers and "Export Csound…" after the document commands; all disabled without a
    /// document, "Export Csound…" also without a Csound strip.
    void addDocumentCommands(DocumentMenuContext context);
    /// The importer and export items, in menu order (separators left out).
    const QList<QAction *> &documentActions() const { return m_documentActions; }
    QAction *documentAction(const QString &objectName) const;
    /// Takes the enabled states again.
    void refreshDocumentCommands();
    /// "<name>.sco" for a document saved as <name>.<anything>, else "score.sco".
    static QString proposedScoreName(const std::optional<QString> &documentPath);

private:
    void rebuildRecentMenu();

    OneDocument &m_oneDocument;
    QMenu &m_menu;
    QAction *m_before = nullptr;
    DocumentMenuContext m_context;
    QList<QAction *> m_documentActions;
    QAction *m_exportCsound = nullptr;
    QAction *m_new = nullptr;
    QAction *m_open = nullptr;
    QMenu *m_recent = nullptr;
    QAction *m_clear = nullptr;
};
