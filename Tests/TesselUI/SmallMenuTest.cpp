// The compact drop-down: its shown title, its rows and tint, its choices and its list heights.
#include "Controls/TesselButton.h"
#include "Controls/TesselSmallMenu.h"

#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace {

using Option = TesselSmallMenuOption;
using Size = TesselSmallMenuSize;

// Drives the drop-down through its trigger, its popup list and the rows in that list, using real
// mouse clicks where the order of events matters. Data goes in through setInputs and choices come
// back through the onSelect callback; the menu does not change its own selection, so the caller
// has to hand the new one in. This helper reads the rows of the current list and needs one to
// exist, so a test opens the menu before calling it.
QList<QAbstractButton *> rows(const TesselSmallMenu &menu)
{
    return menu.list()->findChildren<QAbstractButton *>();
}

// Ids are the plain numbers "0", "1" and so on, which keeps them distinct for any count.
QList<Option> numbered(int count)
{
    QList<Option> options;
    for (int i = 0; i < count; ++i)
        options.append({QString::number(i), QStringLiteral("Option %1").arg(i)});
    return options;
}

TEST(TesselSmallMenu, LimitsAndTheShownTitle)
{
    EXPECT_EQ(TesselSmallMenu::rowsBeforeScrolling(Size::compact), 24);
    EXPECT_EQ(TesselSmallMenu::rowsBeforeScrolling(Size::action), 20);
    EXPECT_EQ(TesselSmallMenu::maxListHeight(Size::compact), 473.5);
    EXPECT_EQ(TesselSmallMenu::maxListHeight(Size::action), 479.5);

    // Two options share the title B, as titles need not be unique; the selection is matched by id.
    const QList<Option> options{{"a", "A"}, {"b", "B"}, {"c", "B"}};
    struct Case
    {
        std::optional<QString> selection;
        QString shown;
    };
    // No selection and an id that is not among the options both fall back to the placeholder.
    const Case cases[] = {{QStringLiteral("b"), QStringLiteral("B")}, {std::nullopt, QStringLiteral("Choose")},
        {QStringLiteral("zz"), QStringLiteral("Choose")}, {QStringLiteral("a"), QStringLiteral("A")}};
    for (const Case &c : cases)
        EXPECT_EQ(TesselSmallMenu::selectedTitle(options, c.selection, QStringLiteral("Choose")), c.shown);
    EXPECT_EQ(
        TesselSmallMenu::selectedTitle({}, QStringLiteral("a"), QStringLiteral("Choose")), QStringLiteral("Choose"));
    EXPECT_FALSE(QIcon(QStringLiteral(":/TesselUI/symbols/chevron.down.svg")).isNull());
}

TEST(TesselSmallMenu, ChoicesReportBeforeTheListClosesAndOnlyTheSelectionIsTinted)
{
    QWidget window;
    window.resize(300, 300);
    auto *menu = new TesselSmallMenu(&window);
    menu->move(10, 10);
    std::vector<std::optional<QString>> chosen;
    // Records whether the list was still showing at the moment of the callback, which could not be
    // told after the click returns.
    bool openWhenChosen = false;
    menu->setOnSelect([&](const std::optional<QString> &id) {
        chosen.push_back(id);
        openWhenChosen = menu->list() != nullptr && menu->list()->isVisible();
    });
    menu->setInputs(
        {{"a", "A"}, {"b", "B"}}, QStringLiteral("b"), QStringLiteral("Pick"), QStringLiteral("None"), Size::compact);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(menu->trigger()->text(), QStringLiteral("B"));
    EXPECT_EQ(menu->trigger()->style(), TesselButton::Style::small);

    QTest::mouseClick(menu->trigger(), Qt::LeftButton);
    ASSERT_NE(menu->list(), nullptr);
    ASSERT_TRUE(menu->list()->isVisible());
    EXPECT_GE(menu->list()->width(), TesselSmallMenu::minimumListWidth);
    EXPECT_NE(menu->list()->findChild<QFrame *>(QStringLiteral("tesselSmallMenuDivider")), nullptr);
    QList<QAbstractButton *> shown = rows(*menu);
    // The none row comes first, then the options in their given order: index 1 is "a" and index 2
    // is "b", the selected one.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0]->text(), QStringLiteral("None"));
    // The list is a window of its own with its position in screen coordinates, so the trigger's
    // lower edge has to be mapped to the screen before comparing.
    EXPECT_GE(menu->list()->geometry().top(), menu->trigger()->mapToGlobal(QPoint(0, menu->trigger()->height())).y());

    // The tint of the selected row, read from its pixels: Highlight at 0.15 over the list.
    const QImage tinted = shown[2]->grab().toImage();
    const QImage plain = shown[1]->grab().toImage();
    // Both rows are read near their corner, away from the text, so the difference comes from the
    // background.
    EXPECT_NE(tinted.pixel(2, 2), plain.pixel(2, 2));

    QTest::mouseClick(shown[1], Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], QStringLiteral("a"));
    EXPECT_TRUE(openWhenChosen) << "onSelect runs before the list closes";
    // The click does not have to close the list before it returns, so this waits for it to be
    // hidden or gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->list() == nullptr || !menu->list()->isVisible(); }));
    EXPECT_EQ(menu->trigger()->text(), QStringLiteral("B")) << "the caller hands the new selection";

    // The none row, and the row already selected, both report.
    menu->setInputs({{"a", "A"}}, std::nullopt, QStringLiteral("Pick"), QStringLiteral("None"), Size::action);
    EXPECT_EQ(menu->trigger()->text(), QStringLiteral("Pick"));
    EXPECT_EQ(menu->trigger()->style(), TesselButton::Style::action);
    // Opens the list from code instead of through the trigger; the rows must behave the same.
    menu->open();
    QTest::mouseClick(rows(*menu)[0], Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 2u);
    // Choosing the none row reports an empty optional, not an empty string.
    EXPECT_EQ(chosen[1], std::nullopt);

    // A none row without options has no divider; no options and no none row is an empty padded list.
    menu->setInputs({}, std::nullopt, QStringLiteral("Pick"), QStringLiteral("None"), Size::compact);
    menu->open();
    EXPECT_EQ(rows(*menu).size(), 1);
    EXPECT_EQ(menu->list()->findChild<QFrame *>(QStringLiteral("tesselSmallMenuDivider")), nullptr);
    // The list opened just above was not dismissed. Opening again after new inputs must show rows
    // built from these, not the earlier none row.
    menu->setInputs({}, std::nullopt, QStringLiteral("Pick"), std::nullopt, Size::compact);
    menu->open();
    EXPECT_EQ(rows(*menu).size(), 0);
    // With no rows left, the height is the padding above and below and nothing else, while the
    // minimum width still holds.
    EXPECT_EQ(menu->scrollArea()->height(), 2 * TesselSmallMenu::listPadding);
    EXPECT_GE(menu->list()->width(), TesselSmallMenu::minimumListWidth);
    // No row was clicked that would close the list, so the test does it.
    menu->list()->close();
}

// Callers apply the choice at once, and the change hands the menu its new inputs while the list's
// row is still reporting its click: the row must outlive its own click, and the list must close.
TEST(TesselSmallMenu, NewInputsHandedInDuringAChoiceLeaveTheClickedRowAliveAndTheListClosed)
{
    QWidget window;
    window.resize(300, 300);
    auto *menu = new TesselSmallMenu(&window);
    const QList<Option> options{{"a", "A"}, {"b", "B"}};
    menu->setInputs(options, QStringLiteral("a"), QStringLiteral("Pick"), std::nullopt, Size::compact);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A QPointer turns null once its object is deleted, so the test can ask whether the row still
    // exists without touching it.
    QPointer<QAbstractButton> clicked;
    bool aliveAfterNewInputs = false;
    menu->setOnSelect([&](const std::optional<QString> &id) {
        // Feeds the new selection back from inside the callback, while the clicked row is still
        // handling its mouse event. Rebuilding the rows here must not delete that row at once.
        menu->setInputs(options, id, QStringLiteral("Pick"), std::nullopt, Size::compact);
        aliveAfterNewInputs = !clicked.isNull();
    });
    QTest::mouseClick(menu->trigger(), Qt::LeftButton);
    ASSERT_NE(menu->list(), nullptr);
    // Set only now because the rows exist once the list is open; the callback reads the variable
    // later, through its reference.
    clicked = rows(*menu)[1];
    QTest::mouseClick(clicked, Qt::LeftButton);
    EXPECT_TRUE(aliveAfterNewInputs) << "the row reporting the click was deleted under it";
    // The title changed because the callback handed the chosen id back in, unlike in the previous
    // test.
    EXPECT_EQ(menu->trigger()->text(), QStringLiteral("B"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->list() == nullptr || !menu->list()->isVisible(); }));
    // A popup left active would go on taking mouse and keyboard input from the rest of the
    // application.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(TesselSmallMenu, LongListsScrollWithinTheirLimit)
{
    QWidget window;
    auto *menu = new TesselSmallMenu(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case
    {
        Size size;
        int options;
        bool none;
        // Whether the row count goes beyond the limit for the size, 24 for compact and 20 for
        // action.
        bool scrolls;
    };
    const Case cases[] = {
        {Size::compact, 24, false, false},
        {Size::compact, 24, true, true},
        {Size::action, 20, false, false},
        {Size::action, 21, false, true},
    };
    for (const Case &c : cases) {
        menu->setInputs(numbered(c.options), std::nullopt, QStringLiteral("Pick"),
            c.none ? std::optional<QString>(QStringLiteral("None")) : std::nullopt, c.size);
        menu->open();
        QScrollArea *scroll = menu->scrollArea();
        // The height the rows would take without any limit. A list that does not scroll has to
        // match it exactly, leaving no gap and cutting nothing off.
        const int natural = scroll->widget()->sizeHint().height();
        EXPECT_EQ(rows(*menu).size(), c.options + (c.none ? 1 : 0));
        if (c.scrolls) {
            EXPECT_LE(scroll->height(), TesselSmallMenu::maxListHeight(c.size)) << c.options;
            EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            // A scroll bar that is merely shown is not enough; its range must be above zero for
            // the hidden rows to be reachable.
            EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "it scrolls";
        } else {
            EXPECT_EQ(scroll->height(), natural) << c.options;
            EXPECT_NE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }
        // The same menu serves each case, so its list is closed before the next inputs arrive.
        menu->list()->close();
    }
}

} // namespace
