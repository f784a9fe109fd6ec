// A real "KLV" child-view plug-in library installed in the per-user plug-in folder, private
// components shown: the document window's Players menu leads to the patch editor's "Instrument
// Matrix…" button, the matrix window and its look editor with the plug-in's own look; hiding
// private components takes the button away again.
#include "DocumentWindowsFixture.h"
#include "TesselTestSupport.h"

#include <TesselApp/Csound/KLVLook.h>
#include <TesselApp/Csound/Views/CsoundInstrumentMatrixView.h>
#include <TesselApp/Csound/Views/CsoundPatchEditorView.h>
#include <TesselApp/Csound/Views/CsoundWindowContents.h>
#include <TesselApp/Csound/Views/KLVLookEditor.h>
#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/Plugins/ChildViewPluginLoader.h>
#include <TesselApp/Plugins/PluginLibraryLoader.h>
#include <TesselApp/Plugins/PrivateComponents.h>
#include <TesselApp/Shell/ActiveWindowUndo.h>
#include <TesselApp/Shell/Views/ApplicationHooks.h>
#include <TesselApp/Shell/Views/SecondaryWindows.h>

#include <Controls/TesselButton.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenuBar>

#include <Menus/MenuMnemonics.h>

#include <gtest/gtest.h>

namespace {

// Labels are compared with their mnemonic marks stripped, so a menu shown as "&Players" is found
// as "Players". The search goes one level deep, stops at the first match and gives null when the
// menu or the item is absent, which callers assert on.
QAction *menuItem(QMenuBar *bar, const QString &menu, const QString &item)
{
    for (QAction *top : bar->actions())
        if (MenuMnemonics::plain(top->text()) == menu && top->menu())
            for (QAction *action : top->menu()->actions())
                if (MenuMnemonics::plain(action->text()) == item)
                    return action;
    return nullptr;
}

// The registry can list windows that are not on screen, so visibility decides. Null means "not
// yet", which lets callers poll this inside waitUntil.
QWidget *shownSecondary(const QString &identifier)
{
    for (QWidget *window : SecondaryWindows::windows(identifier))
        if (window->isVisible())
            return window;
    return nullptr;
}

// The press goes to the native window handle, not to the widget, so Qt picks the receiver by
// position as it does for a real mouse. The window must therefore be shown and exposed first, and
// a widget covered by another would not get the click.
void click(QWidget *widget)
{
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
        widget->mapTo(widget->window(), widget->rect().center()));
}

} // namespace

// Swaps several process-wide settings (window hooks, undo, plug-in folders, hidden state) for ones
// that suit a single plug-in, and puts them back afterwards so that other tests in the same
// process see no change.
class KLVChildViewWindow : public DocumentWindowsFixture
{
protected:
    void SetUp() override
    {
        DocumentWindowsFixture::SetUp();
        // The hooks are read before install() runs; read later, they could already hold the Csound
        // contents and teardown would restore the wrong ones.
        m_savedContents = ApplicationHooks::shared().windowContents;
        m_savedExportPanel = ApplicationHooks::shared().csoundExportPanel;
        m_savedUndo = ActiveWindowUndo::installed();
        CsoundWindowContents::install();
        m_savedLocation = PluginLibraryLoader::dataLocation();
        // The lambda keeps its own copy of the path. It is in place before defaultFolder() is
        // asked for the "ChildViews" folder.
        const QString data = m_folder.filePath(QStringLiteral("data"));
        PluginLibraryLoader::dataLocation() = [data] { return data; };
        ChildViewPluginLoader &loader = ChildViewPluginLoader::shared();
        m_savedFolder = loader.directoryURL;
        loader.directoryURL = PluginLibraryLoader::defaultFolder(QStringLiteral("ChildViews"));
        ASSERT_TRUE(loader.directoryURL);
        ASSERT_TRUE(QDir().mkpath(*loader.directoryURL));
        // QFile::copy never overwrites, so this also fails if a library of that name is already in
        // the folder.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TESSEL_KLV_CHILD_VIEW_PLUGIN_PATH),
            QDir(*loader.directoryURL).filePath(QStringLiteral("libKLV.so"))));
        // The previous state is noted before the change, and private components are shown before
        // refresh() loads the folder. A fatal failure in SetUp skips the test body, but TearDown
        // still runs.
        m_wasHidden = PrivateComponents::shared().isHidden;
        PrivateComponents::shared().setHidden(false);
        ASSERT_EQ(loader.refresh(), QStringList());
    }
    void TearDown() override
    {
        // Deleted outright instead of closed, so no patch editor or matrix window is alive when
        // the plug-in is removed and the change announced below.
        for (const char *identifier : {"csoundPatchEditor", "csoundInstrumentMatrix"})
            for (QWidget *window : SecondaryWindows::windows(QString::fromLatin1(identifier)))
                delete window;
        ChildViewPluginLoader &loader = ChildViewPluginLoader::shared();
        loader.plugins.remove(QStringLiteral("KLV"));
        loader.announceChange();
        loader.directoryURL = m_savedFolder;
        PluginLibraryLoader::dataLocation() = m_savedLocation;
        PrivateComponents::shared().setHidden(m_wasHidden);
        // The base fixture is torn down while the Csound contents are still installed. The saved
        // hooks go back last, so they replace whatever uninstall() leaves there.
        DocumentWindowsFixture::TearDown();
        CsoundWindowContents::uninstall();
        ApplicationHooks::shared().windowContents = m_savedContents;
        ApplicationHooks::shared().csoundExportPanel = m_savedExportPanel;
        ActiveWindowUndo::install(m_savedUndo);
    }

    std::function<QWidget *(const QString &)> m_savedContents;
    decltype(ApplicationHooks::csoundExportPanel) m_savedExportPanel;
    ActiveWindowUndo *m_savedUndo = nullptr;

    // The values found by SetUp. An empty m_savedFolder is a valid state, meaning that no folder
    // was set, and is restored as such.
    std::function<QString()> m_savedLocation;
    std::optional<QString> m_savedFolder;
    bool m_wasHidden = false;
};

TEST_F(KLVChildViewWindow, TheInstrumentMatrixAndItsLookEditorOpenFromThePatchEditor)
{
    EXPECT_TRUE(ChildViewPluginLoader::shared().hasKLV()) << "a child-view plug-in takes the role";
    one->newDocument();
    DocumentWindow *window = shownWindow();
    ASSERT_NE(window, nullptr);

    QAction *patch = menuItem(window->menuBar(), QStringLiteral("Players"), QStringLiteral("Csound Patch\u2026"));
    ASSERT_NE(patch, nullptr);
    patch->trigger();
    // The lambda assigns this pointer on each poll, so once the wait succeeds it holds the visible
    // window.
    QWidget *editorWindow = nullptr;
    ASSERT_TRUE(
        TesselTest::waitUntil([&] { return (editorWindow = shownSecondary(QStringLiteral("csoundPatchEditor"))); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editorWindow));
    auto *editor = editorWindow->findChild<CsoundPatchEditorView *>();
    ASSERT_NE(editor, nullptr);
    TesselButton *matrix = editor->instrumentMatrixButton();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return matrix->isVisible(); }));
    EXPECT_EQ(matrix->text(), QStringLiteral("Instrument Matrix\u2026"));

    click(matrix);
    QWidget *matrixWindow = nullptr;
    ASSERT_TRUE(TesselTest::waitUntil(
        [&] { return (matrixWindow = shownSecondary(QStringLiteral("csoundInstrumentMatrix"))); }));
    EXPECT_EQ(matrixWindow->windowTitle(), QStringLiteral("Csound Instrument Matrix"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(matrixWindow));
    auto *view = matrixWindow->findChild<CsoundInstrumentMatrixView *>();
    ASSERT_NE(view, nullptr);
    // The button is found by its label, and the wait further down needs it to be already present
    // in the matrix view.
    QAbstractButton *editLook = nullptr;
    for (QAbstractButton *button : view->findChildren<QAbstractButton *>())
        if (button->text() == u"Edit Look\u2026")
            editLook = button;
    ASSERT_NE(editLook, nullptr);
    click(editLook);
    KLVLookEditor *look = nullptr;
    // The look editor is searched for again on each poll, since it may not exist right after the
    // click. It has to be found and visible before its controls are read.
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        look = view->findChild<KLVLookEditor *>();
        return look && look->isVisible();
    }));
    // control() hands back a general widget, so the cast also checks that the shape is offered as
    // a combo box. The item's data is compared, not the label the user reads.
    auto *shape = qobject_cast<QComboBox *>(look->control(KLVLook::List::classes, 2, QStringLiteral("shape")));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->currentData().toString(), u"band") << "the installed plug-in's own look";
    look->close();

    // Hidden private components take the way in away.
    PrivateComponents::shared().setHidden(true);
    // The patch editor is still open, so its button must react to the change while shown. The
    // plug-in itself stays installed: hasKLV() turns false through the hidden state alone.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return !matrix->isVisible(); }));
    EXPECT_FALSE(ChildViewPluginLoader::shared().hasKLV());
}
