#include "Menus/NativeMenuPresenter.h"

#include "Menus/MenuMnemonics.h"

#include "Windows/ScreenFit.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtWidgets/QMenu>

namespace NativeMenuPresenter {

namespace {
/// The closure is captured by a connection whose context is the action itself, so deleting the
/// action releases it.
void runOnTrigger(QAction *action, std::function<void()> run)
{
    if (run)
        QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
}

/// A parentless menu that goes when its action goes.
QAction *withMenu(const QString &title, QObject *parent, QMenu **menuOut)
{
    auto *action = new QAction(title, parent);
    auto *menu = new QMenu(title);
    action->setMenu(menu);
    QObject::connect(action, &QObject::destroyed, menu, [held = QPointer<QMenu>(menu)] { delete held.data(); });
    *menuOut = menu;
    return action;
}
/// Moves a submenu that Qt opened over its parent's row, or past the screen, beside the row.
class SubmenuPlacement : public QObject
{
public:
    static SubmenuPlacement &shared()
    {
        static SubmenuPlacement placement;
        return placement;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *submenu = qobject_cast<QMenu *>(watched))
                place(*submenu);
        return QObject::eventFilter(watched, event);
    }

private:
    static void place(QMenu &submenu)
    {
        auto *parent = qobject_cast<QMenu *>(submenu.parentWidget());
        if (parent == nullptr || !parent->isVisible())
            return;
        const QRect local = parent->actionGeometry(submenu.menuAction());
        if (local.isEmpty())
            return;
        const QRect row(parent->mapToGlobal(local.topLeft()), local.size());
        const QScreen *screen = parent->screen();
        const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
        const QRect shown = submenu.geometry();
        // The menus above the parent: a submenu that Qt opens on its default side may cover them
        // once the parent itself was placed on the other side of its own parent.
        bool coversAbove = false;
        bool aboveOnRight = false;
        if (auto *grandparent = qobject_cast<QMenu *>(parent->parentWidget()); grandparent && grandparent->isVisible())
            aboveOnRight = grandparent->geometry().center().x() > parent->geometry().center().x();
        for (auto *above = qobject_cast<QMenu *>(parent->parentWidget()); above != nullptr;
             above = qobject_cast<QMenu *>(above->parentWidget()))
            coversAbove = coversAbove || (above->isVisible() && shown.intersects(above->geometry()));
        if (!area.isValid() || (area.contains(shown) && !shown.intersects(row) && !coversAbove))
            return;
        submenu.setGeometry(ScreenFit::submenuGeometry(shown.size(), row, area, aboveOnRight));
    }
};

/// Keeps a menu open through the double click of the press that opened it. A right press within the
/// double-click time of the one before, as when a person dismisses a context menu and asks for it again
/// at once, comes as a double click: Qt hands its press on as the context-menu event only and then sends
/// the double click to the menu that event opened, which QMenu takes for a press at its corner, under
/// the pointer, and closes at once. A menu takes a double click only after a press of its own.
class OpeningDoubleClickFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            m_pressed = false;
            break;
        case QEvent::MouseButtonPress:
            m_pressed = true;
            break;
        case QEvent::MouseButtonDblClick:
            if (!m_pressed)
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_pressed = false;
};
} // namespace

QAction *item(const QString &title, std::function<void()> action, QObject *parent)
{
    auto *result = new QAction(title, parent);
    runOnTrigger(result, std::move(action));
    return result;
}

QAction *label(const QString &title, QObject *parent)
{
    auto *result = new QAction(title, parent);
    result->setEnabled(false);
    return result;
}

QAction *submenu(
    const QString &title, const QStringList &itemTitles, std::function<void(const QString &)> action, QObject *parent)
{
    QMenu *menu = nullptr;
    QAction *result = withMenu(title, parent, &menu);
    for (const QString &itemTitle : itemTitles)
        menu->addAction(item(
            itemTitle, [action, itemTitle] { action(itemTitle); }, menu));
    return result;
}

QAction *submenuOfSubmenus(const QString &title, const QList<std::pair<QString, QStringList>> &groups,
    std::function<void(const QString &)> action, QObject *parent)
{
    QMenu *menu = nullptr;
    QAction *result = withMenu(title, parent, &menu);
    for (const auto &[groupTitle, itemTitles] : groups)
        if (!itemTitles.isEmpty())
            menu->addAction(submenu(groupTitle, itemTitles, action, menu));
    return result;
}

QMenu *makeMenu(const MenuEntries &entries, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->installEventFilter(new OpeningDoubleClickFilter(menu));
    addEntries(*menu, entries);
    return menu;
}

// Titles are shown as written: Qt would take an "&" for the mark of a mnemonic.
void addEntries(QMenu &menu, const MenuEntries &entries)
{
    const auto shown = [](const QString &title) { return MenuMnemonics::escaped(title); };
    for (const MenuEntry &entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::separator:
            menu.addSeparator();
            break;
        case MenuEntry::Kind::submenu: {
            QMenu *submenu = menu.addMenu(shown(entry.title));
            submenu->installEventFilter(&SubmenuPlacement::shared());
            submenu->setEnabled(entry.enabled);
            addEntries(*submenu, entry.entries);
            break;
        }
        case MenuEntry::Kind::item: {
            QAction *action = item(shown(entry.title), entry.action, &menu);
            if (entry.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            action->setEnabled(entry.enabled);
            menu.addAction(action);
            break;
        }
        }
    }
}

} // namespace NativeMenuPresenter
