// Open popups in the application's accessible tree, where assistive tools that walk it find them.
#include <Windows/AccessiblePopups.h>

#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

/// The application's accessible as the installed factory makes it, not one cached before.
QAccessibleInterface *application()
{
    // The factory has to be in place before the query. Qt keeps one interface per object and would
    // hand back an existing one without asking the factory, so that one is deleted and the next
    // query builds another. Pointers from an earlier call are dead afterwards.
    AccessiblePopups::installForApplication();
    if (QAccessibleInterface *cached = QAccessible::queryAccessibleInterface(qApp))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    return QAccessible::queryAccessibleInterface(qApp);
}

// A null child stays in the list as a null entry, so a position in the list is also the child's
// index in the parent.
QList<QObject *> children(QAccessibleInterface *parent)
{
    QList<QObject *> objects;
    for (int i = 0; i < parent->childCount(); ++i)
        objects.append(parent->child(i) != nullptr ? parent->child(i)->object() : nullptr);
    return objects;
}

} // namespace

TEST(AccessiblePopups, AnOpenPopupIsListedAfterTheWindowsWithItsNameAndButtons)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Window"));
    window.show();
    // Declared after the window, the owner is destroyed before it and takes the popover along, so
    // neither is deleted twice.
    QWidget owner(&window);
    auto *popover = new QFrame(&owner, Qt::Popup);
    popover->setAccessibleName(QStringLiteral("Add"));
    auto *layout = new QVBoxLayout(popover);
    auto *item = new QPushButton(QStringLiteral("New Sequence"), popover);
    layout->addWidget(item);
    QMenu menu;
    menu.addAction(QStringLiteral("Duplicate"));

    QAccessibleInterface *app = application();
    ASSERT_NE(app, nullptr);
    // Counted while both popups are closed. Children 0 to windows - 1 are then the ordinary ones,
    // and an open popup is expected at index windows.
    const int windows = app->childCount();
    EXPECT_FALSE(children(app).contains(popover)) << "a closed popup is not listed";

    popover->show();
    ASSERT_EQ(app->childCount(), windows + 1);
    QAccessibleInterface *listed = app->child(windows);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->object(), popover);
    EXPECT_EQ(listed->text(QAccessible::Name), QStringLiteral("Add"));
    // Looking up the index must be the inverse of child(), or a tool walking between siblings
    // would lose its place.
    EXPECT_EQ(app->indexOfChild(listed), windows);
    // Only the button counts as a child; the layout is not a widget and does not appear.
    ASSERT_EQ(listed->childCount(), 1);
    EXPECT_EQ(listed->child(0)->text(QAccessible::Name), QStringLiteral("New Sequence"));
    popover->hide();

    // A context menu, which Qt's own menu accessible describes.
    menu.popup(QPoint(10, 10));
    const QList<QObject *> open = children(app);
    ASSERT_TRUE(open.contains(&menu)) << "the open menu is listed";
    // The position comes from the search above, which the assertion before it has shown to
    // succeed.
    QAccessibleInterface *menuItem = app->child(int(open.indexOf(&menu)));
    EXPECT_EQ(menuItem->role(), QAccessible::PopupMenu);
    ASSERT_GE(menuItem->childCount(), 1);
    EXPECT_EQ(menuItem->child(0)->text(QAccessible::Name), QStringLiteral("Duplicate"));
    menu.hide();
    EXPECT_EQ(app->childCount(), windows) << "closed again, neither is listed";
}
