#pragma once

#include <QtCore/QObject>

class OneDocument;
class QAction;
class QMenu;

/// The File menu's document commands: New (Ctrl+N), Open… (Ctrl+O) and the Open Recent submenu,
/// which lists the recent documents once the application has launched, then "Clear Menu".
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

private:
    void rebuildRecentMenu();

    OneDocument &m_oneDocument;
    QAction *m_new = nullptr;
    QAction *m_open = nullptr;
    QMenu *m_recent = nullptr;
    QAction *m_clear = nullptr;
};
