// The plain code editor window: title, read-only text, and what a save commits.
#include <TesselApp/Pool/Views/PlainCodeEditor.h>

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

#include <optional>

namespace {

// One editor is shown and shown again within a test, and the callback given to show collects what
// is committed, so the tests can compare saved text with shown text character by character. Call
// show before window(), which dereferences the pointer the editor returns.
class PlainCodeEditorTest : public ::testing::Test
{
protected:
    // The helper returns void because a fatal gtest assertion can only stand in a function that
    // does.
    void show(const QString &value, bool readOnly, std::optional<QString> prefix = std::nullopt)
    {
        // Each commit appends an entry, so a test sees a missing or a doubled save as well as a
        // wrong text.
        editor.show(QStringLiteral("notes"), value, readOnly, prefix, std::nullopt,
            [this](const QString &text) { committed.push_back(text); });
        ASSERT_NE(editor.window(), nullptr);
    }
    PlainCodeEditorWindow &window() { return *editor.window(); }

    PlainCodeEditor editor;
    std::vector<QString> committed;
};

TEST_F(PlainCodeEditorTest, ShowsTheTextUnderItsKey)
{
    show(QStringLiteral("one\ntwo"), true, QStringLiteral("y = "));
    EXPECT_EQ(window().windowTitle(), QStringLiteral("notes"));
    EXPECT_TRUE(window().editor()->isReadOnly());
    EXPECT_FALSE(window().saveAction()->isEnabled());
    EXPECT_EQ(window().saveAction()->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(window().prefixLabel()->text(), QStringLiteral("y = "));
    EXPECT_FALSE(window().prefixLabel()->isHidden());
    // Calls save directly, past the disabled action, so that read-only text has to be refused by
    // save itself.
    window().save();
    EXPECT_TRUE(committed.empty());

    // The window is shared: the next text replaces the first, with its own rights.
    PlainCodeEditorWindow *first = editor.window();
    // No prefix is passed this time, so the label left over from the first text has to hide again.
    show(QStringLiteral("three"), false);
    EXPECT_EQ(editor.window(), first);
    EXPECT_FALSE(window().editor()->isReadOnly());
    EXPECT_TRUE(window().saveAction()->isEnabled());
    EXPECT_TRUE(window().prefixLabel()->isHidden());
    EXPECT_EQ(window().editor()->toPlainText(), QStringLiteral("three"));
}

TEST_F(PlainCodeEditorTest, ASaveCommitsTheTextWithoutChangingACharacter)
{
    struct Case
    {
        const char *name;
        QString value;
        QString typed; // appended at the end; none leaves the text untouched
        QString expected;
    };
    // QPlainTextEdit's toPlainText gives back line feeds for all breaks and plain spaces for
    // no-break spaces, so these texts would come back altered if it alone were committed.
    const Case cases[] = {
        {"untouched, odd breaks and all", QStringLiteral("a\r\nb\rc\n"), {}, QStringLiteral("a\r\nb\rc\n")},
        {"edited, Windows breaks", QStringLiteral("a\r\nb"), QStringLiteral("!"), QStringLiteral("a\r\nb!")},
        {"edited, Unix breaks", QStringLiteral("a\nb\n"), QStringLiteral("c"), QStringLiteral("a\nb\nc")},
        {"edited, no-break spaces stay", QStringLiteral("1\u00a0000"), QStringLiteral("."),
            QStringLiteral("1\u00a0000.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one test and share the fixture, so the previous case's commit has to go
        // before the size is checked.
        committed.clear();
        show(c.value, false);
        if (!c.typed.isEmpty()) {
            // insertPlainText writes at the cursor, and the expected texts have the addition at
            // the end.
            window().editor()->moveCursor(QTextCursor::End);
            window().editor()->insertPlainText(c.typed);
        }
        window().saveAction()->trigger();
        ASSERT_EQ(committed.size(), 1u);
        EXPECT_EQ(committed.front(), c.expected);
    }
}

TEST_F(PlainCodeEditorTest, ControlSSaves)
{
    show(QStringLiteral("text"), false);
    window().activateWindow();
    // A shortcut needs an active window, so a platform that can't activate one skips the test
    // instead of failing it.
    if (!QTest::qWaitForWindowActive(&window()))
        GTEST_SKIP() << "the window cannot become active on this platform";
    window().editor()->setFocus();
    QTest::keyClick(window().editor(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed.front(), QStringLiteral("text"));
}

} // namespace
