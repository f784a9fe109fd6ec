// The shared code editor window: replacing its sheet, read-only use, the prefix, and the keys.
#include "Code/CodeEditorWindow.h"
#include "Style/TesselDarkPalette.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// Drives one CodeEditorWindow through successive sheets and records what each of them commits. The
// helper show() opens a key and value, replacing any earlier sheet, and its callback appends the
// committed text to a list. A test then acts on window.sheet() with keys and buttons and compares
// that list, which stays empty unless a sheet is finished rather than cancelled or replaced. The
// sheet must be fetched again after each show().
class CodeEditorWindowTest : public ::testing::Test
{
protected:
    void show(const QString &key, const QString &value, bool readOnly = false,
        std::optional<QString> prefix = std::nullopt, std::optional<SyntaxLanguage> language = std::nullopt)
    {
        window.show(key, value, readOnly, prefix, language, [this](const QString &text) { committed.append(text); });
        // In a helper, ASSERT leaves only the helper; the calling test goes on after a failure.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    CodeEditorWindow window;
    QStringList committed;
};

TEST_F(CodeEditorWindowTest, ASecondShowDropsTheFirstUncommitted)
{
    show(QStringLiteral("first"), QStringLiteral("one"));
    // QPointer becomes null when the sheet is destroyed, so the check below can ask without
    // touching a dead object.
    QPointer<CodeEditorSheet> first = window.sheet();
    QTest::keyClicks(window.sheet()->editor(), QStringLiteral("x"));
    show(QStringLiteral("second"), QStringLiteral("two"));
    // Deferred deletions wait for an event loop; sending them by hand lets the replaced sheet go
    // now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("second"));
    window.sheet()->doneButton()->click();
    // The "x" typed into the first sheet appears nowhere: replacing a sheet commits nothing.
    EXPECT_EQ(committed, QStringList{QStringLiteral("two")});
    EXPECT_TRUE(window.isHidden());
}

TEST_F(CodeEditorWindowTest, ReadOnlyHasNoDoneButThePickerWorks)
{
    show(QStringLiteral("data.csv"), QStringLiteral("a,b"), true, std::nullopt, SyntaxLanguage::Plain);
    CodeEditorSheet *sheet = window.sheet();
    // The button is absent in read-only use, not merely disabled, so callers must expect null.
    EXPECT_EQ(sheet->doneButton(), nullptr);
    ASSERT_NE(sheet->readOnlyLabel(), nullptr);
    EXPECT_EQ(sheet->readOnlyLabel()->text(), QStringLiteral("read-only"));
    EXPECT_TRUE(sheet->editor()->isReadOnly());
    // Picker ids stand for languages: 2 is Csound here, and 3 is JavaScript further down.
    sheet->picker()->button(2)->click();
    EXPECT_EQ(sheet->language(), SyntaxLanguage::Csound);
    // Return has nothing to commit when read-only, even after the language was switched.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(committed.isEmpty());

    // The segments fill the picker's width, and none cuts its label.
    int width = 0;
    for (QAbstractButton *segment : sheet->picker()->buttons()) {
        width += segment->width();
        EXPECT_GT(segment->width(), segment->fontMetrics().horizontalAdvance(segment->text()))
            << segment->text().toStdString();
    }
    EXPECT_EQ(width, CodeEditorSheet::pickerWidth);
}

TEST_F(CodeEditorWindowTest, TheChosenSegmentIsPaintedApartFromTheOthers)
{
    // The application's dark look, where the style's sunken segment is hard to tell from the others.
    window.setPalette(TesselDarkPalette());
    show(QStringLiteral("instruments.orc"), QStringLiteral("instr 1\nendin"));
    CodeEditorSheet *sheet = window.sheet();
    // The inside of a segment beside its label: the fill alone.
    const auto fill
        = [](QAbstractButton *segment) { return segment->grab().toImage().pixelColor(3, segment->height() / 2); };
    // Takes each segment in turn as the chosen one, so no single pair of neighbours decides the
    // result.
    for (int chosen = 0; chosen < int(sheet->picker()->buttons().size()); ++chosen) {
        sheet->picker()->button(chosen)->click();
        const QColor picked = fill(sheet->picker()->button(chosen));
        for (QAbstractButton *other : sheet->picker()->buttons()) {
            if (other == sheet->picker()->button(chosen))
                continue;
            const QColor plain = fill(other);
            // Sum of the three channel differences, 0 to 765. A shift of 20 in each channel gives
            // 60 and is still too little.
            const int apart = std::abs(picked.red() - plain.red()) + std::abs(picked.green() - plain.green())
                + std::abs(picked.blue() - plain.blue());
            EXPECT_GT(apart, 60) << other->text().toStdString() << " looks like the chosen "
                                 << sheet->picker()->button(chosen)->text().toStdString();
        }
    }
}

TEST_F(CodeEditorWindowTest, ThePrefixHidesTheRuler)
{
    show(QStringLiteral("transfer"), QStringLiteral("x"), false, QStringLiteral("v ="));
    CodeEditorSheet *sheet = window.sheet();
    ASSERT_NE(sheet->prefixLabel(), nullptr);
    EXPECT_EQ(sheet->prefixLabel()->text(), QStringLiteral("v ="));
    // With a prefix the text starts at the ruler-less inset of 12.
    EXPECT_EQ(sheet->editor()->ruler(), nullptr);
    EXPECT_EQ(sheet->editor()->textLeft(), 12);
}

TEST_F(CodeEditorWindowTest, EscapeCancelsReturnCommitsAndTheWindowIsKept)
{
    show(QStringLiteral("customScriptSource"), QStringLiteral("a\r\nb"));
    // No language was passed, so the sheet settles on one itself, and the picker has to agree with
    // it.
    EXPECT_EQ(window.sheet()->language(), SyntaxLanguage::JavaScript);
    EXPECT_TRUE(window.sheet()->picker()->button(3)->isChecked());
    // The size must survive hiding and the next show(), which only holds if the window itself is
    // kept.
    window.resize(800, 500);
    QTest::keyClick(window.sheet()->editor(), Qt::Key_Escape);
    EXPECT_TRUE(window.isHidden());
    EXPECT_TRUE(committed.isEmpty());

    // Untouched, the value comes back byte for byte; edited, with the value's own line break.
    show(QStringLiteral("notes"), QStringLiteral("a\r\nb\rc"));
    EXPECT_EQ(window.size(), QSize(800, 500));
    QTest::keyClick(window.sheet(), Qt::Key_Return);
    // The value mixes "\r\n" with a lone "\r"; joining its lines again with one kind of break
    // would alter it.
    EXPECT_EQ(committed, QStringList{QStringLiteral("a\r\nb\rc")});

    committed.clear();
    show(QStringLiteral("notes"), QStringLiteral("a\r\nb\u00a0"));
    window.sheet()->editor()->moveCursor(QTextCursor::End);
    // Sent to the editor, Return inserts a line break; sent to the sheet, as above, it commits.
    // Hence the direct call of done() below.
    QTest::keyClick(window.sheet()->editor(), Qt::Key_Return);
    QTest::keyClicks(window.sheet()->editor(), QStringLiteral("c"));
    window.sheet()->done();
    // The new break is written as "\r\n" like the value's first one, and the no-break space
    // survives the edit.
    EXPECT_EQ(committed, QStringList{QStringLiteral("a\r\nb\u00a0\r\nc")});

    committed.clear();
    show(QStringLiteral("notes"), QStringLiteral("x"));
    // Closing the window counts as cancelling, like Escape.
    window.close();
    EXPECT_TRUE(window.isHidden());
    EXPECT_TRUE(committed.isEmpty());
}

} // namespace
