// Function sheet windows on a document: what Run hands over (typed text included), Cancel and
// Escape, one window per request, the batch alert, and the menus' enabling and targets.
#include "../../TesselApp/Canvas/EventContextMenuTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Functions/FunctionCatalog.h"
#include "TesselApp/Functions/FunctionMenus.h"
#include "TesselApp/Functions/ParameterBindings.h"
#include "TesselApp/Functions/Views/FunctionSheetTargets.h"
#include "TesselApp/Functions/Views/FunctionSheetWindow.h"
#include "TesselApp/Functions/Views/FunctionSheetWindowController.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <Menus/NativeMenuPresenter.h>

#include "TesselTestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace EventMenuTesting;

namespace {

// Drives real function sheet windows with simulated keys and clicks, then checks the run request,
// the model's values and the open windows. Each test gets its own fixture, so it starts with a
// fresh scene and newly registered functions. A sheet's runner is replaced by a lambda that stores
// the request, so pressing Run is observed through a local variable and no function is carried
// out. The scene is a member, so it is built before SetUp and destroyed after TearDown, and the
// windows opened on its document are gone before the document is.
class FunctionSheetWindowTest : public ::testing::Test
{
protected:
    // Sheets are requested by function name, so the registry has to be filled before a test body
    // calls show().
    void SetUp() override { TesselPlugins::registerAll(); }
    void TearDown() override
    {
        // Windows go first, while the registered functions and the document they were opened on
        // still exist. This also catches windows left open by a test that stopped early at a
        // failed ASSERT.
        for (FunctionSheetWindow *window : FunctionSheetWindowController::openControllers())
            delete window;
        TesselFunctionRegistry::unregisterAll();
    }
    // Runs several passes because handling one event can post another, such as a focus change that
    // leads to a commit and then a refresh. DeferredDelete events are not delivered by
    // processEvents() here, so a test that depends on them sends them itself.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    /// The sheet of `function`, shown and active, whose Run hands its request to `ran`.
    FunctionSheetWindow *shown(
        const QString &function, bool selectionOnly, std::optional<FunctionSheetModel::RunRequest> &ran)
    {
        // A null result means either that no sheet was opened or that the window was never
        // exposed. In the second case the window stays in the open list and TearDown deletes it.
        FunctionSheetWindow *window = FunctionSheetWindowController::show(function, *scene.doc, selectionOnly);
        if (window == nullptr)
            return nullptr;
        // The lambda keeps a reference to the caller's optional, so that variable has to live for
        // as long as the window can still run.
        window->setRunner([&ran](const FunctionSheetModel::RunRequest &request) { ran = request; });
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        // Keyboard focus belongs to the active window, so the tests that move between fields and
        // check hasFocus() need this.
        window->activateWindow();
        return window;
    }
    /// The field message showing, empty when none shows.
    static QString shownMessage(const FunctionSheetWindow &window)
    {
        // Several labels can share this object name, so the visible one is looked for. isVisible()
        // is true only if the window itself is shown, so this helper works on exposed windows
        // only.
        for (const QLabel *label : window.findChildren<QLabel *>("fieldMessage"))
            if (label->isVisible())
                return label->text();
        return QString();
    }
    MenuScene scene;
};

// Follows one value through linked fields: 7 semitones must appear as a factor of 2^(7/12), about
// 1.498307. Then 1200 typed into cents must win over it and be committed by Return, without the
// field being left first.
TEST_F(FunctionSheetWindowTest, returnInATypedFieldRunsWithTheTypedValue)
{
    // Set before the sheet opens, since the sheet is asked to work on the selection alone. That
    // choice comes back in the request as the "source" input.
    scene.doc->strips().setSelection({"E1", "E2"});
    FunctionSheetWindow *window = FunctionSheetWindowController::show("Transpose", *scene.doc, true);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Transpose"));
    EXPECT_EQ(window->width(), 400);
    // isVisibleTo() tells whether the section would show once the window does, so it can be asked
    // before the window is exposed. A sheet bound to the selection has no inputs to choose.
    EXPECT_FALSE(window->findChild<QGroupBox *>("inputsSection")->isVisibleTo(window));
    std::optional<FunctionSheetModel::RunRequest> ran;
    window->setRunner([&](const FunctionSheetModel::RunRequest &request) { ran = request; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    auto *semitones = window->findChild<QLineEdit *>("semitones");
    ASSERT_TRUE(semitones);
    semitones->setFocus();
    // Selecting everything makes the typed digits replace the old text instead of being inserted
    // into it.
    semitones->selectAll();
    QTest::keyClicks(semitones, "7");
    QTest::keyClick(semitones, Qt::Key_Tab);
    settle();
    auto *factor = static_cast<QLineEdit *>(window->fieldFor("transposeFactor"));
    // The expected text is built with the default locale, so the check holds whether the decimal
    // sign is a point or a comma.
    EXPECT_EQ(factor->text(), QLocale().toString(1.498307, 'f', 6));

    auto *cents = window->findChild<QLineEdit *>("cents");
    cents->setFocus();
    cents->selectAll();
    QTest::keyClicks(cents, "1200");
    // A guarded pointer, because running may close and delete the window. It turns null in that
    // case, and the check after the run accepts either a deleted or a hidden window.
    QPointer<FunctionSheetWindow> held(window);
    QTest::keyClick(cents, Qt::Key_Return);
    settle();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(held.isNull() || !held->isVisible());
    EXPECT_EQ(ran->kind, FunctionSheetModel::RunRequest::Kind::function);
    // 1200 cents are one octave, 2^(1200/1200) = 2.0, so the earlier 7 semitones no longer count.
    EXPECT_NEAR(ran->parameters.value(u"transposeFactor").realValue(), 2.0, 1e-12);
    EXPECT_EQ(ran->inputs.value("source"), FunctionInputChoice::selection());
}

// The field tabbed into after a commit shows the new value, so leaving it does not write its old text
// back; and only typed text commits.
TEST_F(FunctionSheetWindowTest, aFieldTabbedIntoShowsTheCurrentValueAndRunKeepsWhatWasTyped)
{
    // The three ways of finishing differ in how the typed 7 gets committed: by Tab, by Tab
    // followed by passing through an untouched field, or by the click on Run with no Tab before
    // it.
    enum class Finish { tabThenReturn, tabThroughThenClickRun, clickRunFromTheTypedField };
    const struct
    {
        const char *name;
        Finish finish;
    } rows[] = {{"Tab, then Return", Finish::tabThenReturn},
        {"Tab, Tab, then a click on Run", Finish::tabThroughThenClickRun},
        {"a click on Run from Semitones", Finish::clickRunFromTheTypedField}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        scene.doc->strips().setSelection({"E1", "E2"});
        FunctionSheetWindow *window = FunctionSheetWindowController::show("Transpose", *scene.doc, true);
        ASSERT_TRUE(window);
        std::optional<FunctionSheetModel::RunRequest> ran;
        window->setRunner([&](const FunctionSheetModel::RunRequest &request) { ran = request; });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        auto *semitones = window->findChild<QLineEdit *>("semitones");
        auto *cents = window->findChild<QLineEdit *>("cents");
        auto *runButton = window->findChild<QPushButton *>("runButton");
        ASSERT_TRUE(semitones && cents && runButton);
        semitones->setFocus(Qt::TabFocusReason);
        semitones->selectAll();
        QTest::keyClicks(semitones, "7");
        switch (row.finish) {
        case Finish::tabThenReturn:
            QTest::keyClick(semitones, Qt::Key_Tab);
            settle();
            EXPECT_TRUE(cents->hasFocus());
            // 7 semitones are 700 cents, and the field must already show that when it receives the
            // focus.
            EXPECT_EQ(cents->text(), QLocale().toString(700.0, 'f', 0));
            QTest::keyClick(cents, Qt::Key_Return);
            break;
        case Finish::tabThroughThenClickRun:
            QTest::keyClick(semitones, Qt::Key_Tab);
            settle();
            // Nothing is typed into cents here, so leaving it must not change the value that
            // semitones has set.
            QTest::keyClick(cents, Qt::Key_Tab);
            settle();
            QTest::mouseClick(runButton, Qt::LeftButton);
            break;
        case Finish::clickRunFromTheTypedField:
            QTest::mouseClick(runButton, Qt::LeftButton);
            break;
        }
        settle();
        ASSERT_TRUE(ran);
        // The tolerance is far tighter than the six decimals shown in the factor field. Reading
        // the displayed 1.498307 back would be off by about 8e-8 and fail, so the request has to
        // carry the value at full precision.
        EXPECT_NEAR(ran->parameters.value(u"transposeFactor").realValue(), std::exp2(7.0 / 12.0), 1e-12);
        // Each round removes its windows before its own `ran` goes out of scope, since the runner
        // refers to it, and the next round starts with no sheet open.
        for (FunctionSheetWindow *open : FunctionSheetWindowController::openControllers())
            delete open;
    }
}

TEST_F(FunctionSheetWindowTest, escapeCancelsAndEveryRequestOpensItsOwnWindow)
{
    FunctionSheetWindow *first = FunctionSheetWindowController::show("Legato", *scene.doc, false);
    FunctionSheetWindow *second = FunctionSheetWindowController::show("Legato", *scene.doc, false);
    ASSERT_NE(first, second);
    EXPECT_EQ(FunctionSheetWindowController::openControllers().size(), 2);
    // Counterpart to the sheet opened for the selection only: with that flag false, the inputs
    // section is offered.
    EXPECT_TRUE(first->findChild<QGroupBox *>("inputsSection")->isVisibleTo(first));
    bool ran = false;
    first->setRunner([&](const FunctionSheetModel::RunRequest &) { ran = true; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    first->activateWindow();
    QTest::keyClick(first, Qt::Key_Escape);
    settle();
    // Closing may only schedule the deletion, and settle() does not deliver that event. Sending it
    // here lets the closed window be gone before the open list is compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ran);
    // From here on `first` may point to a deleted window, so only `second` is compared and used.
    EXPECT_EQ(FunctionSheetWindowController::openControllers(), QList<FunctionSheetWindow *>{second});
    EXPECT_TRUE(second->isVisible());
}

TEST_F(FunctionSheetWindowTest, sheetTargetsOpenWindowsAndClearAgain)
{
    // Has to exist before a target is set, because it is what turns the notice into a window.
    FunctionSheetTargets targets(*scene.doc, nullptr);
    scene.doc->notices().setFunctionSheetTarget(QStringLiteral("Sort"));
    // Checked with no event processing in between, so opening the window and clearing the target
    // both happen within the setter call.
    EXPECT_FALSE(scene.doc->notices().functionSheetTarget().isValid());
    ASSERT_EQ(FunctionSheetWindowController::openControllers().size(), 1);
    EXPECT_EQ(FunctionSheetWindowController::openControllers().first()->windowTitle(), QStringLiteral("Sort"));

    // A batch whose saved graph cannot be read opens nothing and raises the alert.
    scene.doc->notices().setBatchSheetTarget(
        QVariant::fromValue(BatchFunction{BatchFunction::Kind::graph, QStringLiteral("GONE")}));
    // The one window still counted is the Sort sheet from above; the failed batch request added
    // none.
    EXPECT_EQ(FunctionSheetWindowController::openControllers().size(), 1);
    EXPECT_EQ(scene.doc->notices().errorMessage(), QStringLiteral("Could not load that Function."));
}

// A field that shows a refusal keeps the sheet from running, by Return and by Run alike: its run
// would take the value from before. The next text the field takes lets it run with that text.
TEST_F(FunctionSheetWindowTest, aFieldShowingARefusalKeepsTheSheetFromRunning)
{
    enum class Finish { returnInTheField, clickOnRun };
    // Both ways of running are put through the same steps, because each could otherwise get past
    // the refusal on its own.
    for (const Finish finish : {Finish::returnInTheField, Finish::clickOnRun}) {
        SCOPED_TRACE(finish == Finish::returnInTheField ? "Return" : "Run");
        scene.doc->strips().setSelection({"E1", "E2"});
        std::optional<FunctionSheetModel::RunRequest> ran;
        FunctionSheetWindow *window = shown("Transpose", true, ran);
        ASSERT_TRUE(window);
        auto *semitones = window->findChild<QLineEdit *>("semitones");
        auto *runButton = window->findChild<QPushButton *>("runButton");
        ASSERT_TRUE(semitones && runButton);
        // Takes the focus back on each call, which matters after a Tab or a click on Run has moved
        // it elsewhere. The selection lets the new text replace the refused one.
        const auto type = [&](const char *text) {
            semitones->setFocus(Qt::TabFocusReason);
            semitones->selectAll();
            QTest::keyClicks(semitones, text);
        };
        // Commits a valid 2 first, so that there is an earlier value, 2^(2/12), which a wrong run
        // could pick up.
        type("2");
        QTest::keyClick(semitones, Qt::Key_Tab);
        type("abc");
        if (finish == Finish::returnInTheField)
            QTest::keyClick(semitones, Qt::Key_Return);
        else
            QTest::mouseClick(runButton, Qt::LeftButton);
        settle();
        EXPECT_FALSE(ran) << "ran with the value from before";
        EXPECT_TRUE(window->isVisible());
        // The button is disabled as a result of the refusal, so the click or Return just before it
        // is the attempt that has to be stopped.
        EXPECT_FALSE(runButton->isEnabled());
        EXPECT_EQ(shownMessage(*window), QStringLiteral("\u201Cabc\u201D is not a number"));
        type("3");
        // A single Return has to do two things: take the 3, which ends the refusal, and then run.
        // The result is 2^(3/12), about 1.189207.
        QTest::keyClick(semitones, Qt::Key_Return);
        settle();
        ASSERT_TRUE(ran);
        EXPECT_NEAR(ran->parameters.value(u"transposeFactor").realValue(), std::exp2(3.0 / 12.0), 1e-12);
        for (FunctionSheetWindow *open : FunctionSheetWindowController::openControllers())
            delete open;
    }
}

// A duration the grid cannot make is taken as the whole blocks that cover it, and the field says so;
// the run takes the value the field shows.
TEST_F(FunctionSheetWindowTest, aTimeGridDurationSaysWhatItBecame)
{
    std::optional<FunctionSheetModel::RunRequest> ran;
    FunctionSheetWindow *window = shown("CreateTimeGrid", false, ran);
    ASSERT_TRUE(window);
    auto *duration = static_cast<QLineEdit *>(window->fieldFor("duration"));
    ASSERT_TRUE(duration);
    // With blocks of 1 s, 2.25 s needs three blocks and becomes 3, with a message. A duration of 4
    // fits exactly, so the message from the first round must disappear again.
    for (const auto &[typed, said] : {std::pair{"2.25", "\u201C2.25\u201D became 3: the grid is made of whole blocks of 1 s"},
             std::pair{"4", ""}}) {
        SCOPED_TRACE(typed);
        duration->setFocus(Qt::TabFocusReason);
        duration->selectAll();
        // The field reads numbers in the user's locale, so "2.25" is typed as "2,25" where the
        // decimal sign is a comma.
        QTest::keyClicks(duration, QString::fromUtf8(typed).replace(u'.', QLocale().decimalPoint()));
        QTest::keyClick(duration, Qt::Key_Tab);
        settle();
        EXPECT_EQ(shownMessage(*window), QString::fromUtf8(said));
    }
    QTest::mouseClick(window->findChild<QPushButton *>("runButton"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(ran);
    // Duration and block count move together: typing 4 into the duration alone also sets four
    // blocks of 1 s.
    EXPECT_EQ(ran->parameters.value(u"duration").realValue(), 4.0);
    EXPECT_EQ(ran->parameters.value(u"blocks").integerValue(), 4);
}

TEST_F(FunctionSheetWindowTest, createTimeGridShowsItsPreview)
{
    FunctionSheetWindow *window = FunctionSheetWindowController::show("CreateTimeGrid", *scene.doc, false);
    ASSERT_TRUE(window);
    // The height depends on the number of rows: 40 for each of the four parameters, 673 in total.
    // Adding a parameter to this function changes the expected number.
    EXPECT_EQ(window->height(), 273 + 40 * 4 + 240); // four parameters, no input
    const auto *line = window->findChild<QLabel *>("previewLine");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("Smallest block length: 1 s"));
    // The model is changed directly and the same label is read at once without processing events,
    // so the preview has to update within the setter call. Three blocks of 1 s give 3 s.
    window->model().setInteger("blocks", 3);
    EXPECT_EQ(line->text(), QStringLiteral("Smallest block length: 1 s  \u00d73 = 3 s total"));
    window->model().setNumberListText("dividers", "0.016393, 0.016667");
    // The dividers are close to 1/61 and 1/60. A limit of 64 admits both denominators, and 61 and
    // 60 have no common factor, so the pattern repeats only after 61 × 60 = 3660 s.
    window->model().setInteger("maxDenominator", 64);
    EXPECT_EQ(line->text(), QStringLiteral("these dividers only repeat every 3660 s or more \u2014 simplify them"));
    // Numbers may be separated by a space alone. Neither 0 nor -2 is positive, so no usable
    // divider remains.
    window->model().setNumberListText("dividers", "0 -2");
    EXPECT_EQ(line->text(), QStringLiteral("Enter at least one positive divider."));
    const auto *run = window->findChild<QPushButton *>("runButton");
    ASSERT_TRUE(run);
    // A hint in the preview line does not by itself block running; the button is disabled only in
    // the next case, where the grid would exceed the point limit.
    EXPECT_TRUE(run->isEnabled());
    window->model().setNumberListText("dividers", "1e9");
    EXPECT_EQ(line->text(), QStringLiteral("the grid would have more than 1000000 points"));
    EXPECT_FALSE(run->isEnabled());
    // Shows that the block is lifted as soon as the dividers give an acceptable grid again.
    window->model().setNumberListText("dividers", "2, 3");
    EXPECT_TRUE(run->isEnabled());
}

TEST_F(FunctionSheetWindowTest, aSixChannelSourceGetsOneBoxPerChannel)
{
    // The six-channel file is generated with an external program, so the test is skipped on
    // machines without it.
    if (!TesselTest::hasProgram("sox"))
        GTEST_SKIP() << "sox is missing";
    // Removes its files when it goes out of scope, so it is declared ahead of everything that uses
    // the imported file.
    TesselTest::TemporaryFolder folder;
    const QString path = folder.filePath("six.wav");
    const TesselTest::ProgramResult made
        = TesselTest::runProgram("sox", {"-n", "-r", "48000", "-c", "6", path, "synth", "0.1", "sine", "440"});
    ASSERT_TRUE(made.succeeded()) << made.describe();
    const QStringList ids = scene.doc->pool().importDroppedFiles({path});
    ASSERT_EQ(ids.size(), 1);
    FunctionSheetWindow *window = FunctionSheetWindowController::show("Audio2FFT", *scene.doc, false);
    // With no selection in play, the sheet has already chosen the newly imported file as its
    // source.
    ASSERT_EQ(window->model().inputChoice().value("source"), ids.first());
    QList<QCheckBox *> boxes;
    // Channels count from 1 and the list from 0, so channel n is boxes[n - 1].
    for (int channel = 1; channel <= 6; ++channel)
        boxes.append(window->findChild<QCheckBox *>(QStringLiteral("channel%1").arg(channel)));
    ASSERT_FALSE(boxes.contains(nullptr));
    EXPECT_FALSE(window->findChild<QCheckBox *>("channel7"));
    for (QCheckBox *box : boxes)
        EXPECT_TRUE(box->isChecked());
    // With every channel already checked there is nothing left for this control to do, so it is
    // disabled.
    EXPECT_FALSE(window->findChild<QWidget *>("allChannels")->isEnabled());

    // Text to boxes: "1,3-4" holds a single channel and a range, which leaves 1, 3 and 4 checked.
    window->model().setText("channels", "1,3-4");
    for (int channel = 1; channel <= 6; ++channel)
        EXPECT_EQ(boxes[channel - 1]->isChecked(), channel == 1 || channel == 3 || channel == 4) << channel;
    // Boxes to text: index 2 is channel 3, and unchecking it turns "1,3-4" into "1, 4". The text
    // is written anew from the boxes, not edited in place.
    boxes[2]->click();
    EXPECT_EQ(window->model().paramValues().value(u"channels"), TCValue(QStringLiteral("1, 4")));
    // Checks the four channels that were off. Once all six are on, the value becomes "all" again
    // instead of a list of numbers.
    for (int channel : {2, 3, 5, 6})
        boxes[channel - 1]->click();
    EXPECT_EQ(window->model().paramValues().value(u"channels"), TCValue(QStringLiteral("all")));
}

TEST_F(FunctionSheetWindowTest, aCollFileShowsItsColumnsAndAPickWritesTheMapping)
{
    TesselTest::TemporaryFolder folder;
    // Each line holds a key and two values. The preview below is arranged by column, so the first
    // list is 440, 660 and the second 0.5, 0.25, without the keys.
    const QString path = folder.write("tune.coll", "1, 440 0.5;\n2, 660 0.25;\n");
    const QStringList ids = scene.doc->pool().importDroppedFiles({path});
    ASSERT_EQ(ids.size(), 1);
    FunctionSheetWindow *window = FunctionSheetWindowController::show("Coll2Seq", *scene.doc, false);
    EXPECT_EQ(window->width(), 520);
    EXPECT_EQ(window->model().collPreview(), (QList<QStringList>{{"440", "660"}, {"0.5", "0.25"}}));
    auto *second = window->findChild<QComboBox *>("collKey2");
    ASSERT_TRUE(second);
    const int volume = second->findData(QStringLiteral("volume"));
    second->setCurrentIndex(volume);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the test emits it to imitate a pick.
    emit second->activated(volume);
    // The first column was already mapped to frequency without a pick, so choosing volume for the
    // second only adds to the mapping.
    EXPECT_EQ(window->model().paramValues().value(u"columns"), TCValue(QStringLiteral("1=frequency, 2=volume")));
    // A key without a row counts as enabled, so the checks that expect false also prove that the
    // row exists.
    const auto enabled = [&](const char *key) {
        for (const FunctionSheetModel::ParameterRow &row : window->model().parameterRows())
            if (row.key == QLatin1String(key))
                return row.enabled;
        return true;
    };
    // A parameter that a column is mapped to cannot be set by hand as well, so volume and
    // frequency are disabled while the unmapped duration stays open.
    EXPECT_FALSE(enabled("volume"));
    EXPECT_FALSE(enabled("frequency"));
    EXPECT_TRUE(enabled("duration"));
    EXPECT_FALSE(window->fieldFor("volume")->isEnabledTo(window));

    // "Other…" keeps the key and opens its field; clearing the field drops the column but keeps it open.
    const int other = second->count() - 1;
    // "Other…" is the last entry of the list. Picking it must leave the mapping alone until
    // something is typed.
    second->setCurrentIndex(other);
    emit second->activated(other);
    EXPECT_EQ(window->model().paramValues().value(u"columns"), TCValue(QStringLiteral("1=frequency, 2=volume")));
    auto *typed = window->findChild<QLineEdit *>("collTyped2");
    ASSERT_TRUE(typed);
    EXPECT_TRUE(typed->isVisibleTo(window));
    EXPECT_EQ(typed->text(), QStringLiteral("volume"));
    typed->setText(QString());
    // setText() emits textChanged() but not textEdited(), which stands for typing, so it too is
    // emitted by hand.
    emit typed->textEdited(QString());
    EXPECT_EQ(window->model().paramValues().value(u"columns"), TCValue(QStringLiteral("1=frequency")));
    EXPECT_TRUE(typed->isVisibleTo(window));
    // Although column 2 is no longer mapped, the box stays on "Other…". Otherwise the field would
    // vanish while the user is still retyping the key.
    EXPECT_EQ(second->currentIndex(), other);
}

TEST_F(FunctionSheetWindowTest, setCSInstrPutsTheFocusIntoItsValueField)
{
    FunctionSheetWindow *window = FunctionSheetWindowController::show("SetCSInstr", *scene.doc, false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget *value = window->fieldFor("value");
    ASSERT_TRUE(value);
    // Nothing is clicked or pressed: the sheet moves the focus by itself. It may do so after
    // activation, hence the wait of up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return value->hasFocus(); }, 2000));
}

/// The titles of a menu level, "-" for separators, disabled items in brackets.
QStringList level(const MenuEntries &entries)
{
    // Only the given level is listed; a submenu appears as its title and its entries are not
    // visited.
    QStringList titles;
    for (const MenuEntry &entry : entries)
        titles.append(entry.isSeparator() ? QStringLiteral("-")
                : entry.enabled           ? entry.title
                                          : u'(' + entry.title + u')');
    return titles;
}

// Finds the first entry with this title, or null. The result points into `entries`, so the list
// has to outlive it and must not be reassigned while the pointer is used.
const MenuEntry *child(const MenuEntries &entries, const QString &title)
{
    for (const MenuEntry &entry : entries)
        if (entry.title == title)
            return &entry;
    return nullptr;
}

// Every sheet is walked with Tab from its Run button: each field of its inputs and rows is reached
// once, in reading order, before Cancel and Run; every integer row takes typed digits.
TEST_F(FunctionSheetWindowTest, tabVisitsEveryFieldOfEverySheetOnceInReadingOrder)
{
    scene.doc->strips().setSelection({"E1", "E2"});
    // Computed afresh, because the shared catalog is drawn once a process and might date from
    // before this test registered its functions.
    const QStringList names = FunctionCatalog::computed().allFunctions;
    ASSERT_TRUE(names.contains("ExportLilyPond"));
    ASSERT_TRUE(names.contains("CreateTimeGrid"));
    int integerRows = 0;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        FunctionSheetWindow *window = FunctionSheetWindowController::show(name, *scene.doc, false);
        // A name for which no sheet opens is passed over; the two checks above make sure that the
        // sheets with integer rows are in the list.
        if (!window)
            continue;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        settle();
        // The fields a composer can reach: enabled, shown, taking Tab, not standing in for another.
        QList<QWidget *> fields;
        // Recurses into containers but stops at a widget it has taken, so the line edit inside a
        // spin box is not counted separately. A widget with a focus proxy is left out because the
        // focus lands on its proxy. The std::function type is what allows the lambda to call
        // itself.
        const std::function<void(QWidget *)> collect = [&](QWidget *widget) {
            for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)
                    && !child->focusProxy())
                    fields.append(child);
                else if (child->isVisible())
                    collect(child);
            }
        };
        collect(window->findChild<QGroupBox *>("inputsSection"));
        collect(window->findChild<QGroupBox *>("parametersSection"));
        // Taken before Cancel and Run are appended, so it marks where the fields end and the
        // buttons begin in both lists compared below.
        const qsizetype fieldCount = fields.size();
        // Run takes Tab only while the sheet can run.
        fields << window->cancelButton();
        if (window->runButton()->isEnabled())
            fields << window->runButton();

        // Once round the window from Cancel.
        window->cancelButton()->setFocus(Qt::TabFocusReason);
        // Guarded pointers, so that a widget deleted during the walk reads as null afterwards
        // instead of dangling.
        QList<QPointer<QWidget>> visited;
        QStringList typedInto;
        // The bound ends a Tab order that never returns to Cancel; the check after the loop then
        // fails instead of the test hanging.
        for (int step = 0; step < 200; ++step) {
            QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
            settle();
            QWidget *now = window->focusWidget();
            ASSERT_TRUE(now);
            visited.append(now);
            if (now == window->cancelButton())
                break;
            if (auto *spin = qobject_cast<QSpinBox *>(now)) {
                // Arriving by Tab selects the old number, so the typed digit has to replace it and
                // leave exactly "7".
                QTest::keyClicks(spin, "7");
                EXPECT_EQ(spin->text(), QStringLiteral("7")) << spin->accessibleName().toStdString();
                typedInto.append(spin->accessibleName());
            }
        }
        ASSERT_EQ(visited.last(), window->cancelButton()) << "Tab comes round to Cancel again";
        QList<QWidget *> reached;
        // Drops stops that lie outside the two sections and the buttons, and any widget that has
        // been deleted since.
        for (const QPointer<QWidget> &widget : visited)
            if (widget && fields.contains(widget.data()))
                reached.append(widget.data());
        // A count of 0 means Tab skipped the field, and 2 or more that it came by twice before
        // reaching Cancel.
        for (QWidget *field : fields)
            EXPECT_EQ(reached.count(field), 1) << field->metaObject()->className() << " "
                                               << field->objectName().toStdString();
        // Read from the top: the fields, then Cancel and Run.
        if (!reached.isEmpty() && reached.first() == window->runButton())
            reached.append(reached.takeFirst());
        // Compares only the tail, which is Cancel and Run, or Cancel alone when the sheet cannot
        // run.
        EXPECT_EQ(reached.mid(fieldCount), fields.mid(fieldCount));
        // Each next field is not above the one before it, nor beside it to its left.
        for (qsizetype i = 1; i < std::min(reached.size(), fieldCount); ++i) {
            // Positions are mapped to the window because the fields have different parents and
            // their own coordinates could not be compared.
            const QRect a(reached[i - 1]->mapTo(window, QPoint()), reached[i - 1]->size());
            const QRect b(reached[i]->mapTo(window, QPoint()), reached[i]->size());
            // With a spanning y 100 to 119, a field b spanning 60 to 79 is above it. A b spanning
            // 105 to 124 shares its row and is wrong only if it ends to the left of a.
            const bool above = b.bottom() < a.top();
            const bool besideLeft = !above && b.top() <= a.bottom() && b.right() < a.left();
            EXPECT_FALSE(above || besideLeft) << reached[i]->metaObject()->className() << " after "
                                              << reached[i - 1]->metaObject()->className();
        }
        // Spin boxes are matched to parameters through the accessible name, which has to equal the
        // parameter's label. The 7 must have reached the model, not just the field.
        for (const TesselParameter &parameter : window->model().fn().parameterSchema())
            if (typedInto.contains(parameter.label())) {
                ++integerRows;
                EXPECT_EQ(ParameterBindings::integer(window->model().paramValues(), parameter.key()), 7)
                    << parameter.key().toStdString();
            }
        // Closes this sheet before the next one opens, so the focus and the open list belong to
        // one window at a time.
        delete window;
    }
    // The notation exports' and the time grid's integer rows among them.
    EXPECT_GE(integerRows, 6);
}

// In the notation export, "4 Tab 4" sets the beats per measure and the beat unit, and arrows step them.
TEST_F(FunctionSheetWindowTest, integerRowsTakeDigitsAndArrowsAndTabToTheNextRow)
{
    FunctionSheetWindow *window = FunctionSheetWindowController::show("ExportLilyPond", *scene.doc, false);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QList<QSpinBox *> spins = window->findChildren<QSpinBox *>("integerValue");
    ASSERT_GE(spins.size(), 2);
    spins[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(spins[0], "4");
    QTest::keyClick(spins[0], Qt::Key_Tab);
    settle();
    // Asks the window for its focus widget, which must be the next integer row and not a part of
    // the first one.
    ASSERT_EQ(window->focusWidget(), spins[1]);
    QTest::keyClicks(spins[1], "8");
    // Each arrow press steps by one, so 8 becomes 10 after two.
    QTest::keyClick(spins[1], Qt::Key_Up);
    QTest::keyClick(spins[1], Qt::Key_Up);
    settle();
    EXPECT_EQ(spins[0]->value(), 4);
    EXPECT_EQ(spins[1]->value(), 10);
    // The second field still has the focus, so typed digits and arrow steps reach the model
    // without waiting for the field to be left.
    const TCDictionary values = window->model().paramValues();
    EXPECT_EQ(ParameterBindings::integer(values, "beatsPerMeasure"), 4);
    EXPECT_EQ(ParameterBindings::integer(values, "beatUnit"), 10);
    // The thresholds, longer than their field, show their start.
    auto *thresholds = qobject_cast<QLineEdit *>(window->fieldFor("dynamicsThresholds"));
    ASSERT_TRUE(thresholds);
    EXPECT_TRUE(thresholds->text().startsWith(QStringLiteral("ffff=-5 "))) << thresholds->text().toStdString();
    // A cursor at position 0 keeps the beginning of a long text in view; at the end, the field
    // would be scrolled to its tail.
    EXPECT_EQ(thresholds->cursorPosition(), 0);
}

TEST_F(FunctionSheetWindowTest, menusFollowTheDocumentAndTheSelection)
{
    // The function catalog is drawn once a process: a child draws it with the plug-ins in.
    if (TesselTest::passedOnToChild())
        return;
    const FunctionCatalog &catalog = FunctionCatalog::shared();
    ASSERT_TRUE(catalog.allFunctions.contains("Transpose"));

    // Without a document the menu is still built in full, and only its items are disabled.
    const MenuEntries none = FunctionMenus::functionsMenu(nullptr, {});
    EXPECT_EQ(level(none).mid(0, 5),
        (QStringList{"Function Graph Editor\u2026", "Custom Function Editor\u2026", "-", "Batch", "-"}));
    EXPECT_EQ(level(none).at(5), QStringLiteral("Analysis"));
    EXPECT_FALSE(child(child(none, "Pitch & Frequency")->entries, "Transpose\u2026")->enabled);

    const MenuEntries functions = FunctionMenus::functionsMenu(scene.doc.get(), {});
    EXPECT_TRUE(child(child(functions, "Pitch & Frequency")->entries, "Transpose\u2026")->enabled);
    // No pool selection: every batch item is disabled.
    EXPECT_FALSE(
        child(child(child(functions, "Batch")->entries, "Pitch & Frequency")->entries, "Transpose\u2026")->enabled);

    MenuEntries selection = FunctionMenus::selectionMenu(scene.doc.get());
    EXPECT_FALSE(child(child(selection, "Time & Rhythm")->entries, "Legato")->enabled);
    // A selected strip is what enables the entries. The menu is a snapshot, so it has to be built
    // again to show the change.
    scene.doc->strips().setSelection({"E1"});
    selection = FunctionMenus::selectionMenu(scene.doc.get());
    // Refers into `selection`, which must not be assigned again while this is in use.
    const MenuEntries &rhythm = child(selection, "Time & Rhythm")->entries;
    ASSERT_TRUE(child(rhythm, "Legato"));
    EXPECT_TRUE(child(rhythm, "Legato")->enabled);
    EXPECT_TRUE(child(child(selection, "Pitch & Frequency")->entries, "Transpose\u2026"));
    // Calls the entry's action as a click would. No FunctionSheetTargets exists in this test, so
    // the request stays in the notices and can be read there.
    child(child(selection, "Pitch & Frequency")->entries, "Transpose\u2026")->action();
    EXPECT_EQ(scene.doc->notices().selectionParameterSheetTarget(), QVariant(QStringLiteral("Transpose")));

    // Every presented menu shows an "&" as written, the event context menu's as the menu bar's.
    const std::unique_ptr<QMenu> shown(NativeMenuPresenter::makeMenu(
        {MenuEntry::submenu("Mapping & Parameters", {MenuEntry::item("Pitch & Frequency", {})})}, nullptr));
    ASSERT_EQ(shown->actions().size(), 1);
    // Qt takes a single "&" in an action's text as a shortcut marker, so it is doubled to be shown
    // literally. The submenu's entry checks that this applies at the nested level too.
    EXPECT_EQ(shown->actions().first()->text(), QStringLiteral("Mapping && Parameters"));
    EXPECT_EQ(shown->actions().first()->menu()->actions().first()->text(), QStringLiteral("Pitch && Frequency"));
}

} // namespace
