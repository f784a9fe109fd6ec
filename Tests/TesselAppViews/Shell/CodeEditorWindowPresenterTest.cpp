// The model's code editor calls in the kit's window: the language text, and an undo history that
// stays inside the editor.
#include <TesselApp/Shell/Views/CodeEditorWindowPresenter.h>

#include <TesselCore/TCUndoManager.h>

#include <Code/CodeEditorWindow.h>

#include <QtTest/QTest>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// The rows check which source wins. A language text is used when given, so "csound" and "shell"
// decide, while with none the key "Score Preamble" yields Csound. The key customScriptSource
// yields JavaScript even though its text says "Csound".
TEST(CodeEditorWindowPresenter, ReadsTheLanguageOrDetectsItFromTheKey)
{
    CodeEditorWindow window;
    CodeEditorWindowPresenter presenter(&window);
    const struct
    {
        const char *key;
        std::optional<QString> language;
        SyntaxLanguage expected;
    } cases[] = {
        {"notes", QStringLiteral("csound"), SyntaxLanguage::Csound},
        {"Score Preamble", std::nullopt, SyntaxLanguage::Csound},
        {"customScriptSource", QStringLiteral("Csound"), SyntaxLanguage::JavaScript},
        {"run.sh", QStringLiteral("shell"), SyntaxLanguage::Shell},
    };
    // One window and one presenter serve all four rows, so each show has to replace the language
    // and title left by the row before.
    for (const auto &c : cases) {
        presenter.show(QString::fromUtf8(c.key), QStringLiteral("x"), false, std::nullopt, c.language, {});
        ASSERT_NE(window.sheet(), nullptr);
        EXPECT_EQ(window.sheet()->language(), c.expected) << c.key;
        EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.key));
    }
    window.hide();
}

TEST(CodeEditorWindowPresenter, ControlZUndoesTheEditorNotTheDocument)
{
    CodeEditorWindow window;
    CodeEditorWindowPresenter presenter(&window);
    TCUndoManager document;
    int documentUndos = 0;
    // With grouping by event off, the explicit begin and end close the step at once, so canUndo
    // holds without a turn of the loop.
    document.setGroupsByEvent(false);
    document.beginUndoGrouping();
    document.registerUndo(&document, [&documentUndos] { ++documentUndos; });
    document.endUndoGrouping();
    ASSERT_TRUE(document.canUndo());

    QStringList committed;
    presenter.show(QStringLiteral("notes"), QStringLiteral("ab"), false, std::nullopt, std::nullopt,
        [&committed](const QString &text) { committed.append(text); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CodeEditorView *editor = window.sheet()->editor();
    // Typing has to start behind "ab", or the joined text would not read "abcd".
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("cd"));
    EXPECT_EQ(editor->joinedText(), QStringLiteral("abcd"));
    // One Ctrl+Z takes back both typed letters, since the editor merges them into one step. The
    // document's own step must stay untouched.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->joinedText(), QStringLiteral("ab"));
    EXPECT_TRUE(document.canUndo());
    EXPECT_EQ(documentUndos, 0);

    // Done hands over the text as it stands after the undo, exactly once, and hides the window.
    window.sheet()->doneButton()->click();
    ASSERT_EQ(committed.size(), 1);
    EXPECT_EQ(committed.front(), QStringLiteral("ab"));
    EXPECT_TRUE(window.isHidden());
}

} // namespace
