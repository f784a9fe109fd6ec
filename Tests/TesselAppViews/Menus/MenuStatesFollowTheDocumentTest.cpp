// The menu bar's items read right for a change of selection or document while the menus stay
// closed: assistive tools read the actions of menus nobody opened.
#include "DocumentWindowsFixture.h"
#include "StripFixtures.h"
#include "TesselTestSupport.h"

#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Functions/Views/FunctionMenuBar.h>
#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/Pool/DocumentPool.h>
#include <TesselApp/Shell/Views/ApplicationMenus.h>
#include <TesselApp/Strips/DocumentStrips.h>

#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <QtCore/QScopeGuard>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The script gets its output path as the first argument. OUTER has the child E1, so it has
// something to unfold, while PLAIN is a second root without children, so two sequences can be
// selected together.
const char *fixtureScript = R"(
import plistlib, sys
def obj(id, name, start=0.0, subs=()):
    return {"type": "TesselObject", "id": id, "name": name, "start": start, "duration": 1.0, "subObjects": list(subs)}
outer = obj("OUTER", "Outer", 0.0, [obj("E1", "e1")])
plain = obj("PLAIN", "Plain", 3.0)
plistlib.dump({"objects": [outer, plain]}, open(sys.argv[1], "wb"))
)";

/// Whether the item titled `title` (ignoring a trailing ellipsis) somewhere under `menu` is enabled;
/// none when there is no such item.
std::optional<bool> enabledItem(const QMenu &menu, const QString &title)
{
    // The search goes depth first and stops at the first hit. A disabled item is a hit as well,
    // because the optional is tested and not the bool inside it. An entry that opens a submenu is
    // searched but never compared itself, so asking for a submenu's own title gives none.
    for (QAction *action : menu.actions()) {
        if (QMenu *sub = action->menu()) {
            if (const std::optional<bool> found = enabledItem(*sub, title))
                return found;
            continue;
        }
        QString text = action->text();
        // Mnemonic marks sit inside the text: "&Unlock" has to compare equal to "Unlock".
        text.remove(u'&');
        if (text == title || text == title + QChar(0x2026))
            return action->isEnabled();
    }
    return std::nullopt;
}

class MenuStates : public DocumentWindowsFixture
{ };

TEST_F(MenuStates, ClosedMenusFollowTheSelectionAndTheDocument)
{
    // The function catalog is drawn once a process: a child draws it with the plug-ins in.
    if (TesselTest::passedOnToChild())
        return;
    TesselPlugins::registerAll();
    // The guard also runs when an ASSERT leaves the test early, so the registry is emptied on
    // every way out.
    const auto unregister = qScopeGuard([] { TesselFunctionRegistry::unregisterAll(); });
    DocumentWindow *window = openMadeBy(fixtureScript, QStringLiteral("Menus.tessel"));
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    QMenu &edit = *window->applicationMenus().editMenu();
    QMenu &selection = *window->functionMenus().selectionMenu();
    // An empty optional equals neither true nor false, so waiting for false also demands that the
    // item exists; a missing or renamed item fails the wait instead of passing as disabled.
    const auto reads = [](const QMenu &menu, const char *title, bool enabled) {
        return TesselTest::waitUntil([&] { return enabledItem(menu, QString::fromUtf8(title)) == enabled; });
    };
    // The canvas edits Outer, loaded into a new strip's layer.
    const QString stripID = document.strips().addStrip();
    // Both halves are needed before the next line: front() on an empty list is undefined.
    ASSERT_TRUE(document.strips().strip(stripID) && !document.strips().strip(stripID)->layers.isEmpty());
    const QString layerID = document.strips().strip(stripID)->layers.front().id;
    document.pool().setLayerObject(QStringLiteral("OUTER"), stripID, layerID);
    document.strips().activate(stripID, layerID);
    // Both items start out disabled, so that a later reading of true can only come from a change
    // made below.
    ASSERT_TRUE(reads(selection, "Transpose", false));
    ASSERT_TRUE(reads(edit, "Fold Selection", false));

    struct Case
    {
        const char *what;
        std::function<void()> change;
        const QMenu &menu;
        const char *title;
        bool enabled;
    };
    // The rows run in order on one document and build on each other: unfolding needs the OUTER
    // selection of the row before it, and the undo takes back just that unfolding. Inserting or
    // moving a row changes what the later ones start from.
    const Case cases[] = {
        {"events selected on the canvas", [&] { document.strips().setSelection({QStringLiteral("E1")}); }, selection,
            "Transpose", true},
        {"canvas selection cleared", [&] { document.strips().setSelection({}); }, selection, "Transpose", false},
        {"two sequences selected in the pool",
            [&] {
                document.pool().setSelectedTreeNodeIDs({QStringLiteral("OUTER"), QStringLiteral("PLAIN")});
            },
            edit, "Fold Selection", true},
        {"a sequence with children selected",
            [&] { document.pool().setSelectedTreeNodeIDs({QStringLiteral("OUTER")}); }, edit, "Unfold", true},
        {"unfolded, so nothing left to unfold", [&] { document.pool().unfoldTreeNodes({QStringLiteral("OUTER")}); },
            edit, "Unfold", false},
        {"the unfold undone", [&] { window->undoManager().undo(); }, edit, "Unfold", true},
    };
    for (const Case &c : cases) {
        c.change();
        EXPECT_TRUE(reads(c.menu, c.title, c.enabled)) << c.what;
        // A menu that had been shown could have refreshed itself on opening, so the reading counts
        // only if the menu is still closed.
        EXPECT_FALSE(c.menu.isVisible()) << c.what;
    }
}

TEST_F(MenuStates, ALargeSelectionIsFollowedToItsNewestState)
{
    DocumentWindow *window = openMadeBy(
        // More events than one turn of the menus looks at when it is slow.
        TesselTest::oneSequenceScript(4000), QStringLiteral("ManyEvents.tessel"));
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    QMenu &edit = *window->applicationMenus().editMenu();
    const QString stripID = document.strips().addStrip();
    ASSERT_TRUE(document.strips().strip(stripID) && !document.strips().strip(stripID)->layers.isEmpty());
    document.pool().setLayerObject(QStringLiteral("SEQ"), stripID, document.strips().strip(stripID)->layers.front().id);
    document.strips().activate(stripID, document.strips().strip(stripID)->layers.front().id);
    // The IDs run from E0 to E3999, matching the 4000 events asked of the script; E3999, locked
    // below, is therefore part of the selection.
    QSet<QString> all;
    for (int i = 0; i < 4000; ++i)
        all.insert(QStringLiteral("E%1").arg(i));
    // Here the expected value may be none as well, which waits for the item to be gone from the
    // menu rather than disabled.
    const auto reads = [&](const char *title, std::optional<bool> enabled) {
        return TesselTest::waitUntil([&] { return enabledItem(edit, QString::fromUtf8(title)) == enabled; });
    };

    struct Case
    {
        const char *what;
        std::function<void()> change;
        const char *title;
        std::optional<bool> enabled;
    };
    // These rows also depend on their order: the redo needs the undo before it, and the last row
    // needs E3999 still locked.
    const Case cases[] = {
        {"every event selected", [&] { document.strips().setSelection(all); }, "Move Out of Sequence", true},
        {"one of them locked", [&] { document.pool().setLocked(QStringLiteral("E3999"), true); },
            "Move Out of Sequence", false},
        {"the lock undone", [&] { window->undoManager().undo(); }, "Move Out of Sequence", true},
        {"the lock redone, then in the same turn the locked event alone selected",
            [&] {
                // No event loop turn lies between the redo and the new selection, so menus still
                // busy with the 4000 events must drop that state and end on the single locked one.
                window->undoManager().redo();
                document.strips().setSelection({QStringLiteral("E3999")});
            },
            "Unlock", true},
        {"every event selected again, one of them locked", [&] { document.strips().setSelection(all); }, "Unlock",
            std::nullopt},
    };
    for (const Case &c : cases) {
        c.change();
        EXPECT_TRUE(reads(c.title, c.enabled)) << c.what;
        EXPECT_FALSE(edit.isVisible()) << c.what;
    }
    // These two are read once without waiting; they rely on the wait for Unlock to vanish having
    // let the menu settle. With one event of 4000 locked, Lock is still offered, while moving is
    // refused for the whole selection.
    EXPECT_EQ(enabledItem(edit, QStringLiteral("Lock")), true) << "not every event is locked";
    EXPECT_EQ(enabledItem(edit, QStringLiteral("Move Out of Sequence")), false);
}

} // namespace
