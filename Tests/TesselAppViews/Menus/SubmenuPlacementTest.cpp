// Submenus popped up for real under the window manager: a third level opened from a row near the
// screen's edge lies beside its parent's row, never over it, and inside the screen; so does the pool
// row menu's own third level in a document window.
#include "DocumentWindowsFixture.h"
#include "TesselTestSupport.h"

#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/MainWindow/Views/PoolPaneView.h>

#include <Menus/NativeMenuPresenter.h>
#include <Pool/DocumentTreeView.h>
#include <Pool/PoolListView.h>
#include <Windows/ScreenFit.h>

#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

MenuEntries entries()
{
    MenuEntries keys;
    for (const QString &key : {QStringLiteral("pitch"), QStringLiteral("velocity with a long name")})
        keys.append(MenuEntry::submenu(key,
            {MenuEntry::item(QStringLiteral("Curve 1 of the automation pool"), [] {}),
                MenuEntry::item(QStringLiteral("Curve 2"), [] {})}));
    return {
        MenuEntry::item(QStringLiteral("Rename"), [] {}), MenuEntry::submenu(QStringLiteral("Link Automation"), keys)};
}

QMenu *openSubmenu(QMenu &menu, int row)
{
    QAction *action = menu.actions().at(row);
    menu.setActiveAction(action);
    QTest::keyClick(&menu, Qt::Key_Right);
    QMenu *submenu = action->menu();
    EXPECT_TRUE(QTest::qWaitFor([submenu] { return submenu->isVisible(); }));
    QTest::qWait(50);
    return submenu;
}

QRect rowOf(QMenu &menu, QAction *action)
{
    const QRect local = menu.actionGeometry(action);
    return QRect(menu.mapToGlobal(local.topLeft()), local.size());
}

TEST(SubmenuPlacement, AThirdLevelNearTheEdgeNeverCoversItsParentsRow)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Right edge, bottom edge, and the top-left corner where Qt's own placement fits.
    for (const QPoint &corner : {QPoint(area.right() - 260, area.top() + 100),
             QPoint(area.right() - 200, area.bottom() - 60), QPoint(area.left() + 10, area.top() + 10)}) {
        QWidget window;
        window.setGeometry(area.adjusted(40, 40, -40, -40));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const std::unique_ptr<QMenu> menu(NativeMenuPresenter::makeMenu(entries(), &window));
        menu->popup(corner);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
        QMenu *second = openSubmenu(*menu, 1);
        QMenu *third = openSubmenu(*second, 1);
        ASSERT_TRUE(third->isVisible());
        const QRect parentRow = rowOf(*second, second->actions().at(1));
        EXPECT_FALSE(third->geometry().intersects(parentRow)) << corner.x() << "," << corner.y();
        // Beside its parent on the side away from the first menu, not over it.
        EXPECT_FALSE(third->geometry().intersects(menu->geometry())) << corner.x() << "," << corner.y();
        EXPECT_FALSE(second->geometry().intersects(rowOf(*menu, menu->actions().at(1))))
            << corner.x() << "," << corner.y();
        EXPECT_TRUE(area.contains(third->geometry())) << corner.x() << "," << corner.y();
        EXPECT_TRUE(area.contains(second->geometry())) << corner.x() << "," << corner.y();
        menu->close();
    }
}

TEST(SubmenuPlacement, BesideTheRowElseBelowOrAbove)
{
    const QRect area(0, 0, 1280, 800);
    const struct
    {
        QRect row;
        QPoint expected;
        bool leftFirst = false;
    } cases[] = {
        {{100, 100, 200, 20}, {300, 100}}, // right
        {{1000, 100, 200, 20}, {800, 100}}, // left
        {{1000, 790, 200, 10}, {800, 700}}, // left, raised into the area
        {{100, 100, 1100, 20}, {100, 120}}, // neither side: below
        {{100, 750, 1100, 20}, {100, 650}}, // neither side nor below: above
        {{500, 100, 200, 20}, {300, 100}, true}, // the menus above on the right: left first
        {{100, 100, 200, 20}, {300, 100}, true}, // no room on the left: right
    };
    for (const auto &[row, expected, leftFirst] : cases) {
        const QRect placed = ScreenFit::submenuGeometry(QSize(200, 100), row, area, leftFirst);
        EXPECT_EQ(placed.topLeft(), expected) << row.x() << "," << row.y();
        EXPECT_FALSE(placed.intersects(row));
        EXPECT_TRUE(area.contains(placed));
    }
}

} // namespace

// The pool's own menu, in a document that offers it: a right-click on an object's row, then the
// Link Automation submenu, a key, and the automation objects that can drive it.
namespace {

const char *automationDocument = R"(
import plistlib, sys
def obj(id, name, type="TesselObject", subs=(), **more):
    o = {"type": type, "id": id, "name": name, "start": 0.0, "duration": 1.0, "subObjects": list(subs)}
    o.update(more)
    return o
points = [obj("P%d" % n, "p%d" % n, start=float(n), volume=0.25 * n) for n in range(3)]
swell = obj("SWELL", "Swell", "Automation", points)
plain = obj("PLAIN", "Plain", pitch=60, volume=0.5)
plistlib.dump({"objects": [plain, swell]}, open(sys.argv[1], "wb"))
)";

} // namespace

class PoolLinkAutomationMenu : public DocumentWindowsFixture
{ };

TEST_F(PoolLinkAutomationMenu, ItsThirdLevelOpensBesideItsParentsRowInsideTheScreen)
{
    DocumentWindow *window = openMadeBy(automationDocument, QStringLiteral("Links.tessel"));
    ASSERT_NE(window, nullptr);
    const QRect area = window->screen()->availableGeometry();
    PoolListView *list = window->poolColumn().treeView().listView();
    const auto rowNamed = [](QMenu &in, const QString &title) {
        const QList<QAction *> actions = in.actions();
        const auto found
            = std::find_if(actions.begin(), actions.end(), [&](QAction *action) { return action->text() == title; });
        return found == actions.end() ? -1 : int(found - actions.begin());
    };
    // As the window opens (filling the screen), then small in the screen's bottom-right corner, the
    // click at the right end of the row.
    for (const bool cornered : {false, true}) {
        SCOPED_TRACE(cornered ? "in the corner" : "as opened");
        if (cornered) {
            window->resize(DocumentWindow::smallestSize);
            window->move(
                area.bottomRight() - QPoint(window->frameGeometry().width(), window->frameGeometry().height()));
            ASSERT_TRUE(TesselTest::waitUntil([&] {
                return (window->frameGeometry().bottomRight() - area.bottomRight()).manhattanLength() < 40;
            })) << "the window did not go to the corner";
        }
        QRect row;
        ASSERT_TRUE(TesselTest::waitUntil([&] {
            for (int i = 0; i < list->model()->rowCount(); ++i)
                if (const QModelIndex index = list->model()->index(i, 0);
                    index.data(Qt::UserRole + 1).toString() == u"PLAIN")
                    row = list->visualRect(index);
            return !row.isEmpty();
        }));
        const QPoint at = list->viewport()->mapTo(
            window, QPoint(std::min(row.right(), list->viewport()->width()) - 10, row.center().y()));
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
        QMenu *menu = nullptr;
        ASSERT_TRUE(TesselTest::waitUntil([&] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu != nullptr && menu->isVisible();
        }));
        const int links = rowNamed(*menu, QStringLiteral("Link Automation"));
        ASSERT_GE(links, 0) << "the row menu offers no Link Automation";
        QMenu *keys = openSubmenu(*menu, links);
        const int volume = rowNamed(*keys, QStringLiteral("volume"));
        ASSERT_GE(volume, 0);
        EXPECT_GE(rowNamed(*keys, QStringLiteral("pitch")), 0);
        QMenu *sources = openSubmenu(*keys, volume);
        ASSERT_TRUE(sources->isVisible());
        EXPECT_GE(rowNamed(*sources, QStringLiteral("Swell")), 0);

        for (QMenu *shown : {menu, keys, sources})
            EXPECT_TRUE(area.contains(shown->geometry())) << shown->title().toStdString();
        EXPECT_FALSE(keys->geometry().intersects(rowOf(*menu, menu->actions().at(links))));
        EXPECT_FALSE(sources->geometry().intersects(rowOf(*keys, keys->actions().at(volume))));
        menu->close();
        QTest::qWait(50);
    }
}
