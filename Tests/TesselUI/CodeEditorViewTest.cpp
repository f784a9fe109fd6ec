// The code editor: whole-text colouring on each change, the line ruler, and read-only editing.
#include "Code/CodeEditorView.h"
#include "Code/CodeEditorRuler.h"

#include <QtGui/QTextBlock>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace {

// Puts a real editor on screen, feeds it inputs, keys and a palette, and reads the outcome back
// from the ruler's labels, the formats in the block layouts, the recolour count and the cursor.
// Shown builds the editor from one set of inputs and waits for its window to be exposed, so
// painting and key events meet a live widget. Later changes go in through setInputs.
struct Shown
{
    explicit Shown(const CodeEditorView::Inputs &inputs)
        : editor(inputs)
    {
        editor.resize(400, 300);
        editor.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }

    QList<int> numbers()
    {
        // Painted synchronously, so the labels read below belong to the present text and scroll
        // position.
        editor.ruler()->repaint();
        QList<int> result;
        for (const CodeEditorRuler::Label &label : editor.ruler()->lastLabels())
            result.append(label.number);
        return result;
    }

    CodeEditorView editor;
};

bool hasFormats(const CodeEditorView &editor)
{
    // Colouring is looked for in the layouts' additional formats, which lie outside the document's
    // text and its character formats.
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        if (!block.layout()->formats().isEmpty())
            return true;
    }
    return false;
}

TEST(CodeEditorView, RulerNumbersEveryLineIncludingTheEmptyLast)
{
    // A text with n breaks has n + 1 lines: "a\nb\n" has two breaks and gives 1, 2, 3, and the
    // empty text still gives 1.
    const struct
    {
        const char *text;
        QList<int> numbers;
    } cases[] = {{"", {1}}, {"a\nb", {1, 2}}, {"a\nb\n", {1, 2, 3}}};
    for (const auto &c : cases) {
        // The first flag makes the text editable, the second asks for the ruler.
        Shown shown({QString::fromUtf8(c.text), SyntaxLanguage::Csound, true, true});
        EXPECT_EQ(shown.numbers(), c.numbers) << c.text;
        // One line high: the label is centred on the text's first line.
        const auto &labels = shown.editor.ruler()->lastLabels();
        // Stops here on an empty list, since first() below needs an element.
        ASSERT_FALSE(labels.isEmpty());
        const QTextLine line = shown.editor.document()->begin().layout()->lineAt(0);
        const double lineCentre = 8 + line.height() / 2;
        EXPECT_NEAR(labels.first().centreY, lineCentre, 1.0) << c.text;
    }
}

TEST(CodeEditorView, FirstVisibleNumberFollowsScrolling)
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines.append(QStringLiteral("k%1 = %1").arg(i));
    Shown shown({lines.join(u'\n'), SyntaxLanguage::Csound, true, true});
    // The scroll value counts lines: with 50 scrolled away, the top one is number 51, as numbering
    // starts at 1.
    shown.editor.verticalScrollBar()->setValue(50);
    QCoreApplication::processEvents();
    const QList<int> numbers = shown.numbers();
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_EQ(numbers.first(), 51);
}

TEST(CodeEditorView, RecoloursOnlyWhenTextOrLanguageChange)
{
    Shown shown({QStringLiteral("instr 1\nendin"), SyntaxLanguage::Plain, true, true});
    EXPECT_FALSE(hasFormats(shown.editor));
    QTextCursor cursor = shown.editor.textCursor();
    // Selects from 2 to 5, so the checks below can tell whether recolouring keeps both the anchor
    // and the position.
    cursor.setPosition(2);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    shown.editor.setTextCursor(cursor);
    const int before = shown.editor.recolourCount();

    // Equal text and language must not cost another colouring pass.
    shown.editor.setInputs({QStringLiteral("instr 1\nendin"), SyntaxLanguage::Plain, true, true}, {});
    EXPECT_EQ(shown.editor.recolourCount(), before);

    // Only the language differs here, which is enough to recolour but must leave the selection
    // alone.
    shown.editor.setInputs({QStringLiteral("instr 1\nendin"), SyntaxLanguage::Csound, true, true}, {});
    EXPECT_EQ(shown.editor.recolourCount(), before + 1);
    EXPECT_TRUE(hasFormats(shown.editor));
    EXPECT_EQ(shown.editor.textCursor().anchor(), 2);
    EXPECT_EQ(shown.editor.textCursor().position(), 5);

    shown.editor.setInputs({QStringLiteral("; note"), SyntaxLanguage::Csound, true, true}, {});
    EXPECT_EQ(shown.editor.recolourCount(), before + 2);
    EXPECT_EQ(shown.editor.joinedText(), QStringLiteral("; note"));
    const auto formats = shown.editor.document()->begin().layout()->formats();
    // The whole line is one comment, hence a single span.
    ASSERT_EQ(formats.size(), 1);
    EXPECT_TRUE(formats[0].format.fontItalic());

    // A comment takes the secondary colour of the palette the editor has now.
    QPalette light = shown.editor.palette();
    light.setColor(QPalette::WindowText, QColor(250, 250, 250));
    shown.editor.setPalette(light);
    // A new palette recolours too, though text and language stay as they were.
    EXPECT_EQ(shown.editor.recolourCount(), before + 3);
    const QColor comment = shown.editor.document()->begin().layout()->formats().value(0).format.foreground().color();
    // rgb() leaves the alpha out, so a translucent shade of the window text still matches.
    EXPECT_EQ(comment.rgb(), QColor(250, 250, 250).rgb());
}

TEST(CodeEditorView, TypingRecoloursAndReportsAndIsRefusedWhenReadOnly)
{
    Shown editable({QString(), SyntaxLanguage::Csound, true, true});
    QString reported;
    // Same inputs again, this time with the callback that receives the edited text.
    editable.editor.setInputs(
        {QString(), SyntaxLanguage::Csound, true, true}, {[&reported](const QString &text) { reported = text; }});
    editable.editor.setFocus();
    QTest::keyClicks(&editable.editor, QStringLiteral("; x"));
    // Each report overwrites the last, so this shows that the whole text is passed and not the
    // single key.
    EXPECT_EQ(reported, QStringLiteral("; x"));
    EXPECT_TRUE(hasFormats(editable.editor));
    EXPECT_TRUE(editable.editor.document()->isUndoAvailable());
    // One undo takes back all three typed characters; a colouring pass that added its own undo
    // step would break this.
    editable.editor.undo();
    EXPECT_EQ(editable.editor.joinedText(), QString());

    Shown readOnly({QStringLiteral("abc"), SyntaxLanguage::Plain, false, true});
    readOnly.editor.setFocus();
    QTest::keyClicks(&readOnly.editor, QStringLiteral("zz"));
    EXPECT_EQ(readOnly.editor.joinedText(), QStringLiteral("abc"));
    // Read-only refuses edits but still lets the keyboard select, so the text can be copied.
    QTest::keyClick(&readOnly.editor, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(readOnly.editor.textCursor().selectedText(), QStringLiteral("abc"));
}

TEST(CodeEditorView, TextStartsInsideItsInsets)
{
    Shown ruled({QStringLiteral("x"), SyntaxLanguage::Plain, true, true});
    Shown bare({QStringLiteral("x"), SyntaxLanguage::Plain, true, false});
    EXPECT_EQ(ruled.editor.textLeft(), CodeEditorView::rulerWidth + 6);
    EXPECT_EQ(bare.editor.textLeft(), 12);
    EXPECT_EQ(bare.editor.ruler(), nullptr);
    // The top inset is shared between the viewport's offset and the document margin; only their
    // sum is fixed at 8.
    EXPECT_EQ(bare.editor.viewport()->geometry().top() + int(bare.editor.document()->documentMargin()), 8);
}

TEST(CodeEditorView, JoinedTextKeepsNoBreakSpacesAndTheLineBreak)
{
    // QTextDocument's plain text turns U+00A0 into an ordinary space, so joinedText must not rely
    // on it alone.
    const QString text = QStringLiteral("a\u00A0b\nc");
    CodeEditorView editor({text, SyntaxLanguage::Plain, true, true});
    EXPECT_EQ(editor.joinedText(), text);
    // The argument replaces the break between lines and nothing else.
    EXPECT_EQ(editor.joinedText(QStringLiteral("\r\n")), QStringLiteral("a\u00A0b\r\nc"));
}

} // namespace
