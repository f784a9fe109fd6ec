/*
 * An application-wide event filter spots File menus as they are polished or gain an action, and
 * queues one cleanup per menu for the next turn of the event loop. The cleanup drops placeholder
 * items first and surplus separators second, because removing an item can bring two separators
 * together. A dynamic property on the menu carries the queued state between the filter and the
 * timer.
 */
#include "TesselApp/Shell/Views/FileMenuTidy.h"

#include <Menus/MenuMnemonics.h>

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidgetAction>

void FileMenuTidy::install()
{
    // A call made before the application object exists leaves this null, so a later call can still
    // install the filter.
    static FileMenuTidy *installed = nullptr;
    if (installed != nullptr || qApp == nullptr)
        return;
    installed = new FileMenuTidy(qApp);
    qApp->installEventFilter(installed);
}

bool FileMenuTidy::isFileMenu(const QMenu &menu)
{
    return MenuMnemonics::plain(menu.title()) == u"File";
}

void FileMenuTidy::tidy(QMenu &menu)
{
    // Placeholders: blank titles (spaces and tabs only) and the generic item title.
    for (QAction *action : menu.actions()) {
        if (action->isSeparator() || action->menu() != nullptr || qobject_cast<QWidgetAction *>(action) != nullptr)
            continue;
        QString title = action->text();
        while (!title.isEmpty() && (title.front() == u' ' || title.front() == u'\t'))
            title.remove(0, 1);
        while (!title.isEmpty() && (title.back() == u' ' || title.back() == u'\t'))
            title.chop(1);
        if (title.isEmpty() || title == u"NSMenuItem")
            menu.removeAction(action);
    }
    // A separator at the top or right after another goes.
    bool previousWasSeparator = true;
    // Starting from true makes a leading separator count as a repeat: separator, Open, separator,
    // separator, Quit becomes Open, separator, Quit. The loop walks a copy of the list, so
    // removals do not disturb it.
    for (QAction *action : menu.actions()) {
        const bool separator = action->isSeparator();
        if (separator && previousWasSeparator)
            menu.removeAction(action);
        previousWasSeparator = separator;
    }
    while (!menu.actions().isEmpty() && menu.actions().last()->isSeparator())
        menu.removeAction(menu.actions().last());
}

void FileMenuTidy::schedule(QMenu *menu)
{
    if (menu->property("tesselTidyQueued").toBool())
        return;
    // Folds a burst of added items into one pass. The timer clears the mark before tidying, so
    // later additions queue again.
    menu->setProperty("tesselTidyQueued", true);
    // The menu may be deleted before the timer fires.
    const QPointer<QMenu> guarded(menu);
    QTimer::singleShot(0, this, [guarded] {
        if (!guarded)
            return;
        guarded->setProperty("tesselTidyQueued", false);
        tidy(*guarded);
    });
}

bool FileMenuTidy::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ActionAdded || event->type() == QEvent::Polish) {
        auto *menu = qobject_cast<QMenu *>(watched);
        if (menu != nullptr && isFileMenu(*menu))
            schedule(menu);
    }
    return false;
}
