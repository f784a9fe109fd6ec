// The help browser and the floating help window over the reference shipped with Tessel.
#include <TesselApp/Help/FunctionReferenceLibrary.h>
#include <TesselApp/Help/ManualWebLibrary.h>
#include <TesselApp/Help/Views/FunctionReferenceDetailView.h>
#include <TesselApp/Help/Views/FunctionReferenceHelpView.h>
#include <TesselApp/Help/Views/FunctionReferenceWindowController.h>
#include <TesselApp/Help/Views/ManualSectionDetailView.h>
#include <TesselApp/Help/Views/ManualWebView.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Tests the help browser, with its sidebar, search field and detail pages, and the floating help
// window that shows a single function or manual section. In the browser a row, a link or a direct
// call can change the selection, and the tests check that the sidebar and the page shown follow
// it. The floating window belongs to a shared controller and is reused from one topic to the next,
// so its tests run under a fixture that deletes it afterwards. Most expectations name entries and
// chapters from the loaded reference and manual, so renaming one there means changing it here. The
// helpers read the sidebar rows, find a See Also button and count floating windows.
QStringList rowTexts(QTreeWidget *tree)
{
    QStringList texts;
    // Without flags the iterator also visits collapsed and hidden items, so a row missing from the
    // result is really gone from the tree.
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
        texts << (*it)->text(0);
    return texts;
}

// Narrows by object name first, so another button with the same text is not mistaken for a link.
// Returns null if the page has no such link.
QPushButton *seeAlsoLink(QWidget *page, const QString &name)
{
    for (QPushButton *button : page->findChildren<QPushButton *>(QStringLiteral("seeAlsoLink")))
        if (button->text() == name)
            return button;
    return nullptr;
}

// Hidden top-level widgets count too, so a window that was closed but not deleted is still
// included.
int floatingWindows()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += widget->objectName() == u"functionReferenceWindow" ? 1 : 0;
    return count;
}

} // namespace

// Only tests that use the shared controller need this fixture; the others build a view of their
// own on the stack.
class FunctionReferenceWindow : public ::testing::Test
{
protected:
    // The one floating window outlives its closing; the next test starts with none.
    void TearDown() override
    {
        delete FunctionReferenceWindowController::shared().window();
        // No event loop runs between tests, so deletions still pending from this one are carried
        // out here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST(FunctionReferenceHelpView, SearchNarrowsTheSidebarAndSaysWhenNothingMatches)
{
    ASSERT_FALSE(FunctionReferenceLibrary::all().isEmpty());
    FunctionReferenceHelpView view;
    EXPECT_GE(view.minimumWidth(), 760);
    EXPECT_GE(view.minimumHeight(), 480);
    const QStringList everything = rowTexts(view.sidebar());
    EXPECT_TRUE(everything.contains(QStringLiteral("How Running a Function Works")));
    EXPECT_TRUE(everything.contains(QStringLiteral("PITCH")));
    EXPECT_TRUE(everything.contains(QStringLiteral("Transpose")));
    // The view is never shown in this test, so isVisible() would be false whatever the search
    // does. isVisibleTo() tells whether the line would appear once the view is shown.
    EXPECT_FALSE(view.nothingMatchesLine()->isVisibleTo(&view));

    // Typed key by key to cover the path from the search field; the later searches use
    // setSearch(). The lower-case text must find "Transpose", so case is ignored.
    QTest::keyClicks(view.searchField(), QStringLiteral("transpose"));
    const QStringList narrowed = rowTexts(view.sidebar());
    EXPECT_TRUE(narrowed.contains(QStringLiteral("Transpose")));
    EXPECT_FALSE(narrowed.contains(QStringLiteral("Legato")));
    EXPECT_FALSE(narrowed.contains(QStringLiteral("How Running a Function Works")));
    EXPECT_LT(narrowed.size(), everything.size());

    view.setSearch(QStringLiteral("xyz"));
    EXPECT_TRUE(view.nothingMatchesLine()->isVisibleTo(&view));
    EXPECT_EQ(view.nothingMatchesLine()->text(), QStringLiteral("Nothing matches \"xyz\"."));
    // A phrase from the middle of a title is enough: "running a" finds "How Running a Function
    // Works". The message must also go away once something matches again.
    view.setSearch(QStringLiteral("running a"));
    EXPECT_FALSE(view.nothingMatchesLine()->isVisibleTo(&view));
    EXPECT_TRUE(rowTexts(view.sidebar()).contains(QStringLiteral("How Running a Function Works")));
}

TEST(FunctionReferenceHelpView, FunctionPagesFollowSeeAlsoLinksAndMoveTheSelection)
{
    FunctionReferenceHelpView view;
    view.show();
    ASSERT_FALSE(ManualWebLibrary::chapters().isEmpty());
    // With nothing chosen yet, the browser starts on the manual's first chapter.
    EXPECT_EQ(view.selection(), HelpSelection::chapter(ManualWebLibrary::chapters().first().id));

    // Choosing a row shows its page.
    QTreeWidgetItem *legato = nullptr;
    for (QTreeWidgetItemIterator it(view.sidebar()); *it != nullptr; ++it)
        if ((*it)->text(0) == u"Legato")
            legato = *it;
    ASSERT_NE(legato, nullptr);
    // Changes the tree's current item and not the view's selection, to check that the sidebar
    // drives the page.
    view.sidebar()->setCurrentItem(legato);
    // The selection is optional, so it must hold a value before it is dereferenced.
    ASSERT_TRUE(view.selection());
    EXPECT_EQ(*view.selection(), HelpSelection::function(QStringLiteral("Legato")));
    // The cast gives null for another kind of page, so the assertion below also checks the page
    // type.
    auto *page = qobject_cast<FunctionReferenceDetailView *>(view.detail()->currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->entry().id, QStringLiteral("Legato"));

    QPushButton *link = seeAlsoLink(page, QStringLiteral("ReverseLegato"));
    ASSERT_NE(link, nullptr);
    link->click();
    EXPECT_EQ(*view.selection(), HelpSelection::function(QStringLiteral("ReverseLegato")));
    ASSERT_NE(view.sidebar()->currentItem(), nullptr);
    EXPECT_EQ(view.sidebar()->currentItem()->text(0), QStringLiteral("ReverseLegato"));
    // Fetched again because following the link may have put a new page in place of the old one.
    page = qobject_cast<FunctionReferenceDetailView *>(view.detail()->currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->entry().id, QStringLiteral("ReverseLegato"));

    // An id without an entry and the overview.
    view.setSelection(HelpSelection::function(QStringLiteral("NoSuchFunction")));
    EXPECT_EQ(view.detail()->currentWidget()->findChild<QLabel *>(QStringLiteral("emptyStateDescription"))->text(),
        QStringLiteral("Pick something on the left."));
    view.setSelection(HelpSelection::overview());
    EXPECT_EQ(view.detail()->currentWidget()->objectName(), QStringLiteral("functionReferenceOverview"));
}

TEST_F(FunctionReferenceWindow, EachShowReplacesTheOneFloatingWindow)
{
    FunctionReferenceWindowController &controller = FunctionReferenceWindowController::shared();
    // Tried before anything has opened the window, so the count of zero relies on the previous
    // test having deleted its own.
    controller.show(QStringLiteral("no-such-topic"));
    EXPECT_EQ(floatingWindows(), 0) << "an unknown topic opens nothing";

    controller.showFunction(QStringLiteral("Legato"));
    QWidget *window = controller.window();
    // Runs the event loop until the window is on screen or the wait times out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Legato"));
    auto *page = qobject_cast<FunctionReferenceDetailView *>(controller.content());
    ASSERT_NE(page, nullptr);

    // A See Also link replaces the page and the title in place.
    QPushButton *link = seeAlsoLink(page, QStringLiteral("ReverseLegato"));
    ASSERT_NE(link, nullptr);
    link->click();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ReverseLegato"));
    page = qobject_cast<FunctionReferenceDetailView *>(controller.content());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->entry().id, QStringLiteral("ReverseLegato"));

    // Unlike show() with an unknown topic, showFunction() with an unknown id does change the
    // window: the title becomes the id and the page says that the entry is missing.
    controller.showFunction(QStringLiteral("Mystery"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Mystery"));
    EXPECT_EQ(controller.content()->findChild<QLabel *>(QStringLiteral("emptyStateTitle"))->text(),
        QStringLiteral("Not Documented Yet"));
    EXPECT_EQ(controller.content()->findChild<QLabel *>(QStringLiteral("emptyStateDescription"))->text(),
        QStringLiteral("Mystery doesn't have a reference entry yet."));

    // Closing only hides the window. The next show must bring back the same object, which is why
    // the old pointer can still be compared and used.
    window->close();
    controller.showFunction(QStringLiteral("Transpose"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(floatingWindows(), 1);
    // Replaced pages may still be waiting for deletion. Once those deletions have run, only the
    // page for Transpose may be left under the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChildren<FunctionReferenceDetailView *>().size(), 1);
    window->close();
}

TEST(FunctionReferenceHelpView, ChapterPagesShowNoChromeAndLinksMoveTheSidebar)
{
    const QList<ManualChapter> chapters = ManualWebLibrary::chapters();
    // The test indexes the first two chapters, so it stops here if there are fewer.
    ASSERT_GE(chapters.size(), 2);
    FunctionReferenceHelpView view;
    view.show();
    const QStringList rows = rowTexts(view.sidebar());
    // A chapter row is the number, two spaces and the title.
    for (const ManualChapter &chapter : chapters)
        EXPECT_TRUE(rows.contains(chapter.number + QStringLiteral("  ") + chapter.title)) << chapter.id.toStdString();

    ManualWebView *web = view.manualView();
    ASSERT_EQ(view.detail()->currentWidget(), web);
    const QString shown = web->document()->toPlainText();
    EXPECT_TRUE(shown.contains(chapters[0].title)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("The Tessel user manual"))) << "no footer";
    EXPECT_FALSE(shown.contains(QStringLiteral("Contents"))) << "no table of contents toggle";
    EXPECT_FALSE(shown.contains(chapters[1].number + QStringLiteral(" ") + chapters[1].title)) << "no contents";

    // A link to the next chapter is followed in place and moves the sidebar; the page is not loaded twice.
    const int loads = web->loads();
    // Stands in for a click on a link in the page. A chapter's link target is its id followed by
    // ".html".
    emit web->anchorClicked(QUrl(chapters[1].id + QStringLiteral(".html")));
    EXPECT_EQ(view.selection(), HelpSelection::chapter(chapters[1].id));
    ASSERT_NE(view.sidebar()->currentItem(), nullptr);
    EXPECT_TRUE(view.sidebar()->currentItem()->text(0).endsWith(chapters[1].title));
    // The page, the selection and the sidebar row all change on one click. If each change loaded
    // the page again, the count would rise by more than one.
    EXPECT_EQ(web->loads(), loads + 1);
    EXPECT_TRUE(web->document()->toPlainText().contains(chapters[1].title));

    // Choosing a chapter in the sidebar loads it; links outside the manual are not followed in place.
    view.setSelection(HelpSelection::chapter(chapters[0].id));
    EXPECT_EQ(web->loads(), loads + 2);
    emit web->anchorClicked(QUrl(QStringLiteral("mailto:someone@example.org")));
    emit web->anchorClicked(QUrl(QStringLiteral("../../../etc/passwd")));
    // Neither link may load a page or move the selection, so the count stays where the sidebar
    // choice left it.
    EXPECT_EQ(web->loads(), loads + 2);
    EXPECT_EQ(view.selection(), HelpSelection::chapter(chapters[0].id));

    // A search narrows the chapters too, by their page text.
    view.setSearch(QStringLiteral("loudspeaker"));
    const QStringList narrowed = rowTexts(view.sidebar());
    // The row's title does not contain the searched word, so it can only have been kept for its
    // page text. Rows begin with the chapter number, hence the comparison by ending.
    EXPECT_TRUE(std::any_of(
        narrowed.begin(), narrowed.end(), [](const QString &row) { return row.endsWith(QStringLiteral("Playback")); }));
    EXPECT_FALSE(std::any_of(narrowed.begin(), narrowed.end(),
        [](const QString &row) { return row.endsWith(QStringLiteral("The Inspector")); }));
}

TEST_F(FunctionReferenceWindow, TopicsOpenTheirSectionAndReplaceAFunctionPage)
{
    FunctionReferenceWindowController &controller = FunctionReferenceWindowController::shared();
    // Starts on a function page so that the topic has to replace content of another type in the
    // same window.
    controller.showFunction(QStringLiteral("Legato"));
    QWidget *window = controller.window();
    controller.show(QStringLiteral("Output Setup"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Output Setup"));
    auto *section = qobject_cast<ManualSectionDetailView *>(controller.content());
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(
        section->findChild<QLabel *>(QStringLiteral("manualSectionTitle"))->text(), QStringLiteral("Output Setup"));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(floatingWindows(), 1);

    // The subsection topics carry their own headings and text.
    controller.show(QStringLiteral("Script Console"));
    // The previous section was replaced, so the pointer is taken from the controller again.
    section = qobject_cast<ManualSectionDetailView *>(controller.content());
    ASSERT_NE(section, nullptr);
    // The window is titled after the topic asked for, while the page shows the section's own
    // heading: "Script Console" opens "Debugging Scripts".
    EXPECT_EQ(section->findChild<QLabel *>(QStringLiteral("manualSectionTitle"))->text(),
        QStringLiteral("Debugging Scripts"));
    // The heading is one label, so at least one more must carry the text.
    EXPECT_GE(section->findChildren<QLabel *>().size(), 2);
    controller.show(QStringLiteral("not a topic"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Script Console")) << "an unknown topic changes nothing";
    window->close();
}

TEST(FunctionReferenceDetailView, AMissingExamplePictureShowsThePlaceholderNamingIt)
{
    // Built by hand so that the result does not depend on which pictures the reference has.
    FunctionReferenceEntry entry;
    entry.id = QStringLiteral("Pictured");
    // One name has no file behind it; the other has no caption and points out of its folder. Both
    // must end as placeholders.
    entry.exampleImages = {{QStringLiteral("Before"), QStringLiteral("no-such-picture.png")},
        {QString(), QStringLiteral("../outside.png")}};
    // Both layouts build their pictures from the same entry and must give the same result.
    for (const bool stacked : {false, true}) {
        SCOPED_TRACE(stacked);
        FunctionReferenceDetailView view(
            entry, [](const QString &) {}, stacked);
        const QList<QLabel *> pictures = view.findChildren<QLabel *>(QStringLiteral("exampleImage"));
        ASSERT_EQ(pictures.size(), 2);
        for (QLabel *picture : pictures) {
            EXPECT_TRUE(picture->property("placeholder").toBool());
            // A placeholder has a fixed size, whatever picture it stands for.
            EXPECT_EQ(picture->pixmap().size(), QSize(220, 140));
        }
        // The labels come in the order of the entry's pictures, so the first one carries the first
        // file name.
        EXPECT_EQ(pictures[0]->property("filename").toString(), QStringLiteral("no-such-picture.png"));
    }
}
