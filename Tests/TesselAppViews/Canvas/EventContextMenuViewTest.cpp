#include "../../TesselApp/Canvas/EventContextMenuTestSupport.h"

#include "TesselApp/Functions/CustomScriptLibrary.h"
#include "TesselApp/Functions/FunctionGraphLibrary.h"
#include <Menus/NativeMenuPresenter.h>

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <memory>

using namespace EventMenuTesting;

namespace {

/// The menu's items as the tree outline writes them, submenus opened in brackets after their title.
QStringList menuLines(const QMenu &menu)
{
    QStringList lines;
    // Separators are tested first, since they have no submenu and would otherwise come out as
    // plain items. Submenus recurse, and a check mark is written for plain items only.
    for (const QAction *action : menu.actions()) {
        if (action->isSeparator())
            lines.append(QStringLiteral("-"));
        else if (const QMenu *submenu = action->menu()) {
            lines.append(action->text() + u'>');
            lines.append(QStringLiteral("["));
            lines += menuLines(*submenu);
            lines.append(QStringLiteral("]"));
        } else
            lines.append(action->isChecked() ? action->text() + QStringLiteral(" [x]") : action->text());
    }
    return lines;
}

// The same outline taken from the source tree. Its notation must stay identical to menuLines: a
// submenu "Groups" holding "a" gives "Groups>", "[", "a", "]" in both.
QStringList treeLines(const EventMenu &entries)
{
    QStringList lines;
    for (const EventMenuEntry &entry : entries) {
        if (entry.isSeparator())
            lines.append(QStringLiteral("-"));
        else if (entry.isSubmenu()) {
            lines.append(entry.title + u'>');
            lines.append(QStringLiteral("["));
            lines += treeLines(entry.entries);
            lines.append(QStringLiteral("]"));
        } else
            lines.append(entry.checked ? entry.title + QStringLiteral(" [x]") : entry.title);
    }
    return lines;
}

// Searches the top level only and by exact text; null when nothing matches, so callers assert on
// the result first.
QAction *actionNamed(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// A fixed library with a single saved graph, so the menus don't depend on the user's own.
class Graphs : public FunctionGraphLibrary
{
public:
    QList<SavedFunctionGraph> selectionScopedEntries() const override
    {
        return {{QStringLiteral("G1"), QStringLiteral("Smooth"), {}}};
    }
};

// A fixed library with one script that takes a single number, 0 by default.
class Scripts : public CustomScriptLibrary
{
public:
    QList<CustomScript> entries() const override
    {
        return {{QStringLiteral("S1"), QStringLiteral("Shift"), QStringLiteral("return p"),
            QList<TesselParameter>{TesselParameter::parameterWithKey(
                QStringLiteral("p"), QStringLiteral("p"), TesselParameterKind::Number, TCValue(0.0))},
            {}}};
    }
};

class EventContextMenuViewTest : public DocumentTesting::DocumentTest
{
protected:
    void TearDown() override
    {
        // The shared libraries outlive a test, so they are cleared before the document is torn
        // down and don't leak into the next test.
        FunctionGraphLibrary::setShared(nullptr);
        CustomScriptLibrary::setShared(nullptr);
        DocumentTest::TearDown();
    }
};

TEST_F(EventContextMenuViewTest, MenuHoldsTheTreesTitlesSeparatorsAndOrder)
{
    // Both libraries must be in place before scene.menu is called below.
    FunctionGraphLibrary::setShared(std::make_shared<Graphs>());
    CustomScriptLibrary::setShared(std::make_shared<Scripts>());
    MenuScene scene(QStringLiteral("Annotation"), true);
    put(scene.object(QStringLiteral("E2")), "audioFile", TCValue("take.wav"));
    // The object was changed directly, so the index is rebuilt before menus are made from it.
    scene.doc->resetObjectIndex();

    // A tree made by hand for a checked item and for submenus two deep, including the group "None"
    // with no entries.
    EventMenu checks{EventMenuEntry::item(
                         QStringLiteral("Marked"), [] {}, true),
        EventMenuEntry::submenuOfSubmenus(QStringLiteral("Groups"),
            {{QStringLiteral("One"), {QStringLiteral("a"), QStringLiteral("b")}}, {QStringLiteral("None"), {}}},
            [](const QString &) {})};
    const struct
    {
        const char *name;
        EventMenu tree;
    } cases[] = {
        {"one event", scene.menu(QStringLiteral("E2"), {QStringLiteral("E2")})},
        {"two events", scene.menu(QStringLiteral("E2"), {QStringLiteral("E1"), QStringLiteral("E2")})},
        {"nothing selected", scene.menu(QStringLiteral("E2"), {})},
        {"check marks and groups", checks},
    };
    for (const auto &c : cases) {
        const std::unique_ptr<QMenu> menu(NativeMenuPresenter::makeMenu(c.tree));
        EXPECT_EQ(menuLines(*menu), treeLines(c.tree)) << c.name;
        // Two empty outlines would compare equal, so an empty menu is ruled out separately.
        EXPECT_FALSE(menu->actions().isEmpty()) << c.name;
    }
}

TEST_F(EventContextMenuViewTest, TriggeredActionsRunTheirEntries)
{
    MenuScene scene;
    const std::unique_ptr<QMenu> menu(
        NativeMenuPresenter::makeMenu(scene.menu(QStringLiteral("E2"), {QStringLiteral("E2")})));
    QAction *mute = actionNamed(*menu, QStringLiteral("Mute"));
    ASSERT_NE(mute, nullptr);
    mute->trigger();
    // Lets the triggered edit finish before its result and its undo name are read.
    MenuScene::settle();
    EXPECT_TRUE(scene.object(QStringLiteral("E2"))->valueForKey(u"muted").boolValue());
    EXPECT_EQ(scene.undo.undoActionName(), u"Toggle Mute");
    // Mute flips a value, yet its menu item stays a plain one without a check box.
    EXPECT_FALSE(mute->isCheckable());

    QAction *lock = actionNamed(*menu, QStringLiteral("Lock"));
    ASSERT_NE(lock, nullptr);
    lock->trigger();
    EXPECT_TRUE(scene.object(QStringLiteral("E2"))->isLocked());
}

} // namespace
