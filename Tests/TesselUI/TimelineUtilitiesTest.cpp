// The frame coalescer's merges and turns, the left-press counter and the text focus guard.
#include "Input/FirstResponderGuard.h"
#include "Input/MousePress.h"
#include "Timeline/FrameCoalescer.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Each submit passes a callback that records its own value next to the merged one. The single
// entry expected therefore shows both how 1, 2 and 3 were merged (3 for the newest, 6 for the sum)
// and whose callback was used.
TEST(FrameCoalescer, MergesOneTurnIntoOneFlush)
{
    struct Case
    {
        const char *name;
        FrameCoalescer<int>::Combine combine;
        int expected;
    };
    const Case cases[] = {{"newest wins", &FrameCoalescer<int>::newest, 3},
        {"summing", [](const std::optional<int> &pending, int next) { return pending.value_or(0) + next; }, 6}};
    for (const Case &c : cases) {
        auto coalescer = FrameCoalescer<int>::make(c.combine);
        QList<std::pair<int, int>> flushed;
        for (int value = 1; value <= 3; ++value)
            coalescer->submit(value, [&flushed, value](int merged) { flushed.append({value, merged}); });
        EXPECT_TRUE(flushed.isEmpty()) << c.name;
        QCoreApplication::processEvents();
        ASSERT_EQ(flushed.size(), 1) << c.name;
        // The callback of the submit that opens a cycle is kept; those of the second and third
        // submits are never called.
        EXPECT_EQ(flushed.first(), std::make_pair(1, c.expected)) << c.name << ": through the first submit's onFlush";
    }
}

// The combine function gets an empty optional for the first value of a cycle and the pending value
// after that. The flush between 2 and 3 clears the pending value, so 3 is again a first value.
TEST(FrameCoalescer, ANewCycleStartsFromNothing)
{
    QList<bool> sawPending;
    auto coalescer = FrameCoalescer<int>::make([&sawPending](const std::optional<int> &pending, int next) {
        sawPending.append(pending.has_value());
        return next;
    });
    coalescer->submit(1, [](int) {});
    coalescer->submit(2, [](int) {});
    QCoreApplication::processEvents();
    coalescer->submit(3, [](int) {});
    // The third entry is already there before the next turn, which shows that combining happens
    // within submit and not in the flush.
    EXPECT_EQ(sawPending, (QList<bool>{false, true, false}));
    // Runs the flush still waiting for 3. A scheduled flush outlives the coalescer, so it would
    // otherwise run during a later test.
    QCoreApplication::processEvents();
}

TEST(FrameCoalescer, ASubmitFromInsideAFlushComesNextTurn)
{
    auto coalescer = FrameCoalescer<int>::make(&FrameCoalescer<int>::newest);
    QList<int> delivered;
    // A std::function is used because the callback has to pass itself on to submit, and a lambda
    // cannot name itself.
    std::function<void(int)> onFlush = [&](int value) {
        delivered.append(value);
        if (value == 1)
            coalescer->submit(2, onFlush);
    };
    coalescer->submit(1, onFlush);
    QCoreApplication::processEvents();
    // The flush must close its cycle before it calls back. The submit of 2 then opens a new cycle
    // with a flush of its own, instead of joining one that is already being delivered.
    EXPECT_EQ(delivered, QList<int>{1});
    EXPECT_TRUE(coalescer->isFlushScheduled());
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, (QList<int>{1, 2}));
}

// The schedule given here runs the flush before it returns, so each submit starts and finishes a
// cycle and nothing is merged.
TEST(FrameCoalescer, AnImmediateScheduleDeliversEverySubmit)
{
    auto coalescer
        = FrameCoalescer<int>::make(&FrameCoalescer<int>::newest, [](std::function<void()> action) { action(); });
    QList<int> delivered;
    for (int value : {4, 5, 6}) {
        coalescer->submit(value, [&delivered](int merged) { delivered.append(merged); });
        // The flag must be clear again when submit returns. If it stayed set, the next value would
        // wait for a flush that has already run.
        EXPECT_FALSE(coalescer->isFlushScheduled());
    }
    EXPECT_EQ(delivered, (QList<int>{4, 5, 6}));
}

TEST(FrameCoalescer, AScheduledFlushOutlivesItsOwner)
{
    // The list has to outlive the inner block, since the callback fills it after the coalescer's
    // owner is gone.
    QList<int> delivered;
    {
        auto coalescer = FrameCoalescer<int>::make(&FrameCoalescer<int>::newest);
        coalescer->submit(9, [&delivered](int merged) { delivered.append(merged); });
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, QList<int>{9});
}

TEST(MousePress, CountsLeftPressesOnceFromInstall)
{
    QWidget window;
    window.resize(200, 120);
    auto *button = new QPushButton(QStringLiteral("Press"), &window);
    button->setGeometry(10, 10, 100, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The second install must not add another counter, or each press below would count twice.
    MousePress::install();
    MousePress::install();
    // The count runs for the whole process, so the checks are relative to its value here.
    const std::int64_t start = MousePress::current();

    // On the button: the press reaches the window, then the button; it counts once.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(MousePress::current(), start + 1);
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, QPoint(150, 80));
    EXPECT_EQ(MousePress::current(), start + 1) << "a right press does not count";
    // The point (150, 80) is beside the button, on the bare window. The double click contributes
    // two presses, which takes the count from 1 to 3.
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(150, 80));
    EXPECT_EQ(MousePress::current(), start + 3) << "both presses of a double click";

    // A dialog is a top-level window of its own, so this fails if the counter watches just the
    // window that was open at installation.
    QDialog dialog(&window);
    dialog.resize(120, 80);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(MousePress::current(), start + 4) << "a press in a dialog";
}

TEST(FirstResponderGuard, OnlyAnEditableTextControlHasTheKeyboard)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *line = new QLineEdit(&window);
    auto *readOnlyLine = new QLineEdit(&window);
    readOnlyLine->setReadOnly(true);
    auto *log = new QPlainTextEdit(&window);
    log->setReadOnly(true);
    auto *notes = new QPlainTextEdit(&window);
    auto *spin = new QSpinBox(&window);
    auto *choice = new QComboBox(&window);
    auto *editableChoice = new QComboBox(&window);
    editableChoice->setEditable(true);
    auto *button = new QPushButton(QStringLiteral("Go"), &window);
    for (QWidget *widget :
        std::initializer_list<QWidget *>{line, readOnlyLine, log, notes, spin, choice, editableChoice, button}) {
        widget->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(widget);
    }
    EXPECT_FALSE(FirstResponderGuard::aTextFieldElsewhereHasRealFocus()) << "no active window";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Setting the focus in an inactive window does not make that widget the application's focus
    // widget, so the window must be active before the loop below.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Being a text widget is not enough: the read-only line and log are false. The spin box and
    // the editable combo box are true because they accept typing, while the plain combo box does
    // not.
    const std::pair<QWidget *, bool> cases[] = {{line, true}, {readOnlyLine, false}, {log, false}, {notes, true},
        {spin, true}, {choice, false}, {editableChoice, true}, {button, false}};
    for (const auto &[widget, expected] : cases) {
        widget->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(FirstResponderGuard::aTextFieldElsewhereHasRealFocus(), expected)
            << widget->metaObject()->className();
    }
}

} // namespace
