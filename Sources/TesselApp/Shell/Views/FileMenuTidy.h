#pragma once

#include <QtCore/QObject>

class QMenu;

/// Keeps the File menu free of placeholder items (empty or "NSMenuItem" titles) and of leading,
/// doubled and trailing separators: once when it is built, and a turn after each item added.
class FileMenuTidy : public QObject
{
    Q_OBJECT

public:
    /// Tidies every File menu built from now on (an application event filter). Once per run.
    static void install();
    /// Tidies the menu now. Items with a submenu or a widget of their own stay.
    static void tidy(QMenu &menu);
    /// Whether the menu is a File menu.
    static bool isFileMenu(const QMenu &menu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    void schedule(QMenu *menu);
};
