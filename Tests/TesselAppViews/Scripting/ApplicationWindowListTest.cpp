// What app.windows reports of real top-level widgets, and the non-blocking file panels.
#include "TesselTestSupport.h"

#include <TesselApp/Scripting/Views/ApplicationWindowList.h>
#include <TesselApp/Shell/Views/FileDialogPanelService.h>

#include <Windows/OverFullScreen.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace {

// Gives the first entry whose reported title matches exactly, or nullopt if there is none, so a
// caller can check for a window's absence as well as its presence.
std::optional<ScriptValue> entryTitled(const ScriptValue &windows, const QString &title)
{
    for (const ScriptValue &window : *windows.arrayElements()) {
        if ((*window["title"]).stringValue() == title)
            return window;
    }
    return std::nullopt;
}

TEST(ApplicationWindowList, ListsShownWindowsWithTheirTitlesAndFlags)
{
    QWidget song;
    song.setObjectName("songWindow");
    // Qt shows a lone [*] as an asterisk while the window is modified and reads the doubled [*][*]
    // as a literal [*], so the reported title has to be "Song* [*]".
    song.setWindowTitle("Song[*] [*][*]");
    song.setWindowModified(true);
    song.setProperty(OverFullScreen::propertyName, OverFullScreen::fullScreenAuxiliary);
    song.setGeometry(120, 140, 300, 200);
    song.show();
    QWidget hidden;
    hidden.setWindowTitle("Hidden");
    QMenu menu;
    menu.addAction("Item");
    // popup returns at once where exec would block here. A menu is a top-level widget too, so the
    // class check below guards the listing against it.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&song));
    song.activateWindow();
    (void)QTest::qWaitForWindowActive(&song, 2000);

    QDialog sheet(&song);
    sheet.setWindowTitle("Sheet");
    // The listing has to report this dialog, window modal to its parent, as a sheet, while the
    // parent reports false.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

    const ScriptValue windows = ApplicationWindowList().windows();
    EXPECT_FALSE(entryTitled(windows, "Hidden"));
    for (const ScriptValue &window : *windows.arrayElements())
        EXPECT_NE((*window["class"]).stringValue(), QString("QMenu"));
    const auto songEntry = entryTitled(windows, "Song* [*]");
    ASSERT_TRUE(songEntry) << windows.jsonData().toStdString();
    EXPECT_EQ((*songEntry)["identifier"], ScriptValue("songWindow"));
    EXPECT_EQ((*songEntry)["class"], ScriptValue("QWidget"));
    EXPECT_EQ((*songEntry)["number"], ScriptValue(double(song.winId())));
    EXPECT_EQ((*songEntry)["overFullScreen"], ScriptValue(true));
    EXPECT_EQ((*songEntry)["sheet"], ScriptValue(false));
    EXPECT_EQ((*songEntry)["miniaturized"], ScriptValue(false));
    const QRect frame = song.frameGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The vertical position counts from the primary screen's top, while the horizontal one is
    // passed on as it is.
    EXPECT_EQ((*songEntry)["frame"],
        ScriptValue(ScriptValue::Array{frame.x(), frame.y() - screen.top(), frame.width(), frame.height()}));
    const auto sheetEntry = entryTitled(windows, "Sheet");
    ASSERT_TRUE(sheetEntry);
    EXPECT_EQ((*sheetEntry)["sheet"], ScriptValue(true));
    EXPECT_EQ((*sheetEntry)["modal"], ScriptValue(QApplication::activeModalWidget() == &sheet));
    EXPECT_EQ((*sheetEntry)["overFullScreen"], ScriptValue(false));
}

// The auxiliary bit must be set and the primary bit clear. Other bits do not matter, as the case
// with an extra 1 shows, and an unset property or a null widget counts as false.
TEST(ApplicationWindowList, OverFullScreenNeedsAuxiliaryWithoutPrimary)
{
    const struct
    {
        QVariant behaviour;
        bool applies;
    } cases[] = {
        {QVariant(), false},
        {OverFullScreen::fullScreenAuxiliary, true},
        {OverFullScreen::fullScreenAuxiliary | OverFullScreen::fullScreenPrimary, false},
        {OverFullScreen::fullScreenPrimary, false},
        {OverFullScreen::fullScreenAuxiliary | 1, true},
    };
    for (const auto &c : cases) {
        QWidget window;
        window.setProperty(OverFullScreen::propertyName, c.behaviour);
        EXPECT_EQ(OverFullScreen::applies(&window), c.applies) << c.behaviour.toInt();
    }
    EXPECT_FALSE(OverFullScreen::applies(nullptr));
}

TEST(FileDialogPanelService, CompletionFormsShowAWindowModalPanelAndAnswerLater)
{
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    owner.activateWindow();
    // Nothing handed to the service names the owner, yet the panel's parent is checked below, so
    // the window has to be active before the request.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner, 2000));
    FileDialogPanelService panels;
    // The outer optional stays empty until the callback runs, and the inner one is empty when no
    // path was chosen. One level could not tell a cancelled panel from one still open.
    std::optional<std::optional<QString>> chosen;
    FilePanelService::SaveRequest request;
    request.message = "Save";
    panels.beginChoosingSaveDestination(request, [&](const std::optional<QString> &path) { chosen = path; });
    EXPECT_FALSE(chosen.has_value());
    QFileDialog *dialog = nullptr;
    // The service returns no pointer to its panel, so the visible dialog is looked for among the
    // top-level widgets while events run. The assertion stops the test before a null dialog is
    // used.
    ASSERT_TRUE(TesselTest::waitUntil(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<QFileDialog *>(w); d != nullptr && d->isVisible())
                    dialog = d;
            }
            return dialog != nullptr;
        },
        3000));
    EXPECT_EQ(dialog->parentWidget(), &owner);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Rejecting is what Cancel does; the answer may then need another turn of the event loop,
    // hence the wait.
    dialog->reject();
    EXPECT_TRUE(TesselTest::waitUntil([&] { return chosen.has_value(); }, 2000));
    EXPECT_EQ(*chosen, std::nullopt);
}

} // namespace
