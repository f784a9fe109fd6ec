// The preferences window with its settings content, under the Xvfb display of the fixture: opened
// from the Edit menu's key, its panes edit the one preferences store at once, which the settings
// file shows to python's plistlib.
#include "SmallMenuOptions.h"
#include "TesselTestSupport.h"

#include <TesselApp/Functions/FunctionCatalog.h>
#include <TesselApp/Preferences/ShortcutFunctions.h>
#include <TesselApp/Preferences/TesselPreferences.h>
#include <TesselApp/Preferences/Views/ExternalProgramsPane.h>
#include <TesselApp/Preferences/Views/SettingsView.h>
#include <TesselApp/Shell/ApplicationPreferences.h>
#include <TesselApp/Shell/ColorPanelBridge.h>
#include <TesselApp/Shell/FilePanelService.h>
#include <TesselApp/Shell/Views/ApplicationHooks.h>
#include <TesselApp/Shell/Views/ApplicationMenus.h>
#include <TesselApp/Shell/Views/PreferencesServices.h>
#include <TesselApp/Shell/Views/PreferencesWindowController.h>

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCNotificationCenter.h>
#include <TesselCore/TCUndoManager.h>
#include <TesselCore/TesselUserDefaults.h>
#include <TesselPlayback/CsoundPlayer.h>
#include <TesselPlayback/TesselMIDIDeviceMonitor.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <Controls/TesselButton.h>
#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselTooltips.h>
#include <Menus/NativeMenuPicker.h>
#include <Preferences/PrefRow.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

/// Reports one scripted colour for every open.
class ScriptedColourPanel : public ColorPanelBridge
{
public:
    // Must be set before the click that opens the panel, because open() hands it over at once.
    QColor next;
    std::optional<QColor> openedAt;
    // The handler runs before open() returns, so a test can check the preference straight after
    // its click, without waiting. The close handler is never called.
    void open(const std::optional<QColor> &initial, ChangeHandler onChange, CloseHandler) override
    {
        openedAt = initial;
        onChange(next);
    }
};

/// Answers every Open panel with one path.
class ScriptedPanels : public FilePanelService
{
public:
    // Left empty, it stands for a panel in which nothing was chosen: the caller gets an empty
    // list.
    QString answer;
    // Keeps the last request, so that a test can check what the pane asked for as well as what it
    // did with the answer.
    OpenRequest asked;
    QStringList chooseFilesToOpen(const OpenRequest &request) override
    {
        asked = request;
        return answer.isEmpty() ? QStringList() : QStringList{answer};
    }
    std::optional<QString> chooseSaveDestination(const SaveRequest &) override { return std::nullopt; }
};

/// The control of the row labelled `label` in the shown pane.
template <typename Control> Control *rowControl(SettingsView &view, const QString &label)
{
    // The search covers the pane that the view holds at the time of the call, so set the pane
    // first. The first row with the label wins; where a label occurs more than once, the caller
    // has to tell the rows apart by other means.
    for (PrefRow *row : view.detail()->widget()->findChildren<PrefRow *>())
        if (row->label() && row->label()->text() == label) {
            // A row's control may be the wanted widget itself or a container around it. In a
            // container the first match is taken, which for a row with several fields is the first
            // field. The result is null if the label isn't found.
            if (auto *control = qobject_cast<Control *>(row->control()))
                return control;
            return row->control()->findChild<Control *>();
        }
    return nullptr;
}

PrefRow *row(SettingsView &view, const QString &label)
{
    for (PrefRow *found : view.detail()->widget()->findChildren<PrefRow *>())
        if (found->label() && found->label()->text() == label)
            return found;
    return nullptr;
}

void pick(TesselSmallMenu &menu, const QString &title)
{
    // The option buttons are looked up in the list once the menu has been opened. A failed
    // assertion in here leaves this helper and not the test that called it, which then runs on
    // with the failure recorded.
    menu.open();
    ASSERT_NE(menu.list(), nullptr);
    for (QAbstractButton *option : menu.list()->findChildren<QAbstractButton *>())
        if (option->text() == title) {
            QTest::mouseClick(option, Qt::LeftButton);
            // Returns straight after the click, so the loop doesn't go on through buttons that the
            // click may have done away with.
            return;
        }
    ADD_FAILURE() << "no option " << title.toStdString();
}

/// Types into a number field and commits it as Return does.
void enter(QLineEdit &field, const QString &text)
{
    field.setFocus();
    // Selecting first makes the typed text replace the old number; otherwise "432" would be added
    // to the "440" already in the field.
    field.selectAll();
    QTest::keyClicks(&field, text);
    QTest::keyClick(&field, Qt::Key_Return);
}

} // namespace

class SettingsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This comes first, so that the preferences built next read and write a file in the test's
        // own folder and not the user's settings.
        m_defaults = TesselUserDefaults::redirectStandardToSuite(m_folder.filePath(QStringLiteral("defaults.plist")));
        m_preferences.emplace(makePreferencesServices());
        // The window gets its content through this hook, so it has to be set before the window is
        // first shown.
        ApplicationHooks::shared().settingsContent = [] { return new SettingsView(ApplicationPreferences::shared()); };
        FunctionCatalog::installShortcutFunctions();
        ColorPanelBridge::install(&m_colours);
    }
    void TearDown() override
    {
        // A failed test can leave its alert open. Such boxes are closed before the window they may
        // belong to is deleted.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget))
                box->close();
        // The window outlives a close, so it is deleted here to give the next test a new one. The
        // posted deletions are then carried out at once, while the preferences that the views use
        // still exist.
        delete PreferencesWindowController::shared().window();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ApplicationHooks::shared() = ApplicationHooks();
        ShortcutFunctions::install({});
        // The bridge holds a plain pointer to a member of this fixture, which is about to go; the
        // hooks are shared by the whole process and would carry over into the next test.
        ColorPanelBridge::install(nullptr);
        FilePanelService::install(nullptr);
        // The reverse of the set-up: the preferences go while their store is still the standard
        // one, and the standard store is put back last.
        m_preferences.reset();
        // The tooltip switch belongs to the process and not to the preferences object, so a test
        // that turns it off would silence the tooltips for the tests after it.
        TesselTooltips::setEnabled(true);
        TesselUserDefaults::setStandard(nullptr);
    }

    TesselPreferences &prefs() { return ApplicationPreferences::shared(); }

    // Can be called again after a close: the same window comes back with the same view. The checks
    // are EXPECT because ASSERT can't be used in a function that returns a value.
    SettingsView &openWindow()
    {
        PreferencesWindowController::shared().show();
        QWidget *window = PreferencesWindowController::shared().window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        auto *view = window->findChild<SettingsView *>();
        EXPECT_NE(view, nullptr);
        return *view;
    }

    /// What python's plistlib reads under `key` from the settings file: "type:value", or "absent".
    std::string fromStoreFile(const QString &key)
    {
        // Without the flush, python could read a file that lacks the latest change. Printing the
        // type as well tells "int:1" from "bool:True", which a comparison of values in python
        // would take as equal.
        m_defaults->flush();
        const TesselTest::ProgramResult result = TesselTest::runPython(
            QStringLiteral("import plistlib, sys\n"
                           "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                           "v = d.get(sys.argv[2], 'absent')\n"
                           "print(v if v == 'absent' else type(v).__name__ + ':' + str(v), end='')\n"),
            {m_folder.filePath(QStringLiteral("defaults.plist")), key});
        EXPECT_TRUE(result.succeeded()) << result.describe();
        return result.standardOutput.toStdString();
    }

    // Declared first and so destroyed last: the folder stays until the store whose file lies in it
    // is gone.
    TesselTest::TemporaryFolder m_folder;
    std::shared_ptr<TesselUserDefaults> m_defaults;
    // Held in an optional so that a test can destroy it, change the store and build it anew, as
    // the shortcuts test does.
    std::optional<ApplicationPreferences> m_preferences;
    ScriptedColourPanel m_colours;
};

TEST_F(SettingsWindow, OpensFromItsKeyWithTwelvePanesAndKeepsTheChosenOne)
{
    QMainWindow main;
    TCUndoManager undo;
    new ApplicationMenus(*main.menuBar(), undo);
    main.show();
    main.activateWindow();
    // A key shortcut is only delivered to an active window, so the test stops here if the window
    // never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_Comma, Qt::ControlModifier);
    QWidget *window = PreferencesWindowController::shared().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Preferences – Appearance"));
    auto *view = window->findChild<SettingsView *>();
    ASSERT_NE(view, nullptr);
    QStringList rows;
    for (int index = 0; index < view->sidebar()->count(); ++index)
        rows.append(view->sidebar()->item(index)->text());
    EXPECT_EQ(rows,
        QStringList({"Appearance", "Timeline", "Shortcuts", "Analysis", "Notation", "Transport", "Audio", "MIDI",
            "OSC / Shell", "Video", "External Programs", "Updates"}));
    EXPECT_FALSE(view->sidebar()->item(0)->icon().isNull()) << "bundled symbols";
    EXPECT_EQ(view->sidebar()->currentRow(), 0);
    EXPECT_GE(view->sidebar()->minimumWidth(), 140);
    EXPECT_LE(view->sidebar()->maximumWidth(), 220);

    // Clicks the middle of the row in the viewport, as a user would, instead of setting the
    // current row. The assertion inside leaves the lambda alone; the checks after the call then
    // fail on the title.
    const auto choose = [view](const char *title) {
        const QList<QListWidgetItem *> found = view->sidebar()->findItems(QString::fromUtf8(title), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(
            view->sidebar()->viewport(), Qt::LeftButton, {}, view->sidebar()->visualItemRect(found.first()).center());
    };
    for (const char *title : {"Analysis", "OSC / Shell", "External Programs", "Updates", "Timeline"}) {
        // Title and pane are checked right after the click, so the switch has to be complete when
        // the click returns.
        choose(title);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Preferences – ") + QString::fromUtf8(title));
        EXPECT_EQ(view->pane().rawValue(), QString::fromUtf8(title));
    }
    // Escape closes it, from the sidebar or from a field of the pane.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    view->sidebar()->setFocus();
    QTest::keyClick(view->sidebar(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible()) << "Escape in the sidebar";
    // The window pointer is still used after the close, because closing hides the window and
    // doesn't delete it.
    PreferencesWindowController::shared().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    choose("Analysis");
    auto *field = view->detail()->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr) << "the Analysis pane has fields";
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible()) << "Escape in a field";
    PreferencesWindowController::shared().show();
    // Timeline is chosen because a newly built view starts on Appearance. If reopening made new
    // content, the title and the sidebar row below would show it.
    choose("Timeline");
    window->close();
    PreferencesWindowController::shared().show();
    EXPECT_EQ(window->findChild<SettingsView *>(), view) << "the content stays";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Preferences – Timeline"));
    EXPECT_EQ(view->sidebar()->currentItem()->text(), QStringLiteral("Timeline"));
}

TEST_F(SettingsWindow, AFieldOfTheClosedWindowShowsWhatChangedMeanwhileOnReopening)
{
    SettingsView &view = openWindow();
    // The pointer is fetched once and used through every close and reopening, so it is this same
    // field that must be brought up to date, not a replacement for it.
    auto *width = rowControl<QLineEdit>(view, QStringLiteral("Width"));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->text(), QStringLiteral("1"));
    QWidget *window = PreferencesWindowController::shared().window();

    window->close();
    prefs().setPlaybackCursorWidth(2.5);
    openWindow();
    EXPECT_EQ(width->text(), QStringLiteral("2.5"));

    window->close();
    // The value leaves 2.5 and returns to it while the window is closed, so the field must end on
    // the final value and not on the 3 in between.
    prefs().setPlaybackCursorWidth(3);
    prefs().setPlaybackCursorWidth(2.5);
    openWindow();
    EXPECT_EQ(width->text(), QStringLiteral("2.5")) << "a change taken back while closed";

    prefs().setPlaybackCursorWidth(0.125);
    EXPECT_EQ(width->text(), QStringLiteral("0.125")) << "at once while open";
    // The number is written in its short form with an exponent. It comes from the preference and
    // not from typing, so the validator has no say in whether it appears.
    prefs().setPlaybackCursorWidth(1e-7);
    EXPECT_EQ(width->text(), QStringLiteral("1e-07")) << "a text the validator would not take is still shown";
}

TEST_F(SettingsWindow, TheUpdatesToggleStoresOnThenOffInTheSettingsFile)
{
    SettingsView &view = openWindow();
    view.setPane(SettingsPane{SettingsPane::updates});
    auto *toggle = view.detail()->widget()->findChild<QCheckBox *>(QStringLiteral("updateCheckToggle"));
    ASSERT_NE(toggle, nullptr);
    // The stored state has three values but the box has two. Not asked is told from off by the
    // preference alone, which is why both are checked before the first click.
    EXPECT_EQ(prefs().updateCheck(), UpdateCheckSetting::notAsked);
    EXPECT_FALSE(toggle->isChecked()) << "not asked shows off";
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(prefs().updateCheck(), UpdateCheckSetting::on);
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.updateCheck")), "str:on");
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The second click stores "off" and doesn't remove the key: once answered, the question
    // doesn't go back to not asked.
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.updateCheck")), "str:off");
    // An outside answer (the update checker's) shows at once.
    m_defaults->setValue(QStringLiteral("pref.updateCheck"), TCValue(QStringLiteral("on")));
    // This write goes to the store and past the preferences object, so the news may arrive later
    // and the check polls. The box was off before, so seeing it checked proves that the change
    // came through.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return toggle->isChecked(); }, 3000));
    auto *footer = view.detail()->widget()->findChild<QLabel *>(QStringLiteral("sectionFooter"));
    ASSERT_NE(footer, nullptr);
    // The beginning and the end of the footer are checked, which leaves the wording between them
    // free.
    EXPECT_TRUE(footer->text().startsWith(QStringLiteral("Tessel looks at tessel.dravolt.de at most once a day")));
    EXPECT_TRUE(footer->text().endsWith(QStringLiteral("Help ▸ Check for Updates… looks at once.")));
}

TEST_F(SettingsWindow, AppearanceControlsTakeEffectAtOnce)
{
    SettingsView &view = openWindow();
    auto *tips = rowControl<QCheckBox>(view, QStringLiteral("Show tooltips"));
    ASSERT_NE(tips, nullptr);
    // Tooltips are on to begin with, so one click turns them off. The next check asks the tooltip
    // switch itself and not the preference, to show that the change goes beyond the stored value.
    QTest::mouseClick(tips, Qt::LeftButton);
    EXPECT_FALSE(TesselTooltips::isEnabled()) << "every tool tip goes silent";
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.showTooltips")), "bool:False");

    QWidget *pane = view.detail()->widget();
    auto *larger = pane->findChild<QToolButton *>(QStringLiteral("larger"));
    auto *smaller = pane->findChild<QToolButton *>(QStringLiteral("smaller"));
    auto *value = pane->findChild<QLabel *>(QStringLiteral("textSizeValue"));
    ASSERT_TRUE(larger && smaller && value);
    EXPECT_EQ(value->text(), QStringLiteral("Default"));
    QTest::mouseClick(larger, Qt::LeftButton);
    EXPECT_EQ(value->text(), QStringLiteral("+1"));
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.uiFontSizeAdjustment")), "int:1");
    // The size runs from -3 to 8. At each end the button that would go further is disabled; moving
    // from 8 to -3 must also enable the larger button again.
    prefs().setUiFontSizeAdjustment(8);
    EXPECT_FALSE(larger->isEnabled());
    EXPECT_EQ(value->text(), QStringLiteral("+8"));
    prefs().setUiFontSizeAdjustment(-3);
    EXPECT_FALSE(smaller->isEnabled());
    EXPECT_TRUE(larger->isEnabled());

    // The decimal-places stepper stops at its bounds.
    prefs().setInspectorDecimalPlaces(8);
    PrefRow *places = row(view, QStringLiteral("Decimal places"));
    ASSERT_NE(places, nullptr);
    // The value was set to the upper bound before the row was fetched, so the step up must already
    // be disabled here.
    EXPECT_EQ(places->findChild<QLabel *>(QStringLiteral("stepperValue"))->text(), QStringLiteral("8"));
    EXPECT_FALSE(places->findChild<QToolButton *>(QStringLiteral("stepUp"))->isEnabled());

    // Font colour: typed text stays as typed, the well shows it; a picked colour is six digits.
    auto *fontColour = pane->findChild<QLineEdit *>(QStringLiteral("fontColourText"));
    ASSERT_NE(fontColour, nullptr);
    fontColour->setFocus();
    // No Return follows: the preference takes the text with each key. It keeps the number sign and
    // the small letters, which a picked colour doesn't have.
    QTest::keyClicks(fontColour, QStringLiteral("#ff8800"));
    EXPECT_EQ(prefs().defaultFontColour(), QStringLiteral("#ff8800"));
    auto *fontWell = qobject_cast<QToolButton *>(
        fontColour->parentWidget()->findChild<QToolButton *>(QStringLiteral("colourWell")));
    ASSERT_NE(fontWell, nullptr);
    // The well carries its colour in a property, so the test can compare the parsed text, ff 88
    // 00, without reading pixels.
    EXPECT_EQ(fontWell->property("swatch").value<QColor>(), QColor(0xff, 0x88, 0x00));
    // Half transparent on purpose: the text has room for red, green and blue only, so the alpha of
    // 128 is dropped and "0000FF" is left.
    m_colours.next = QColor(0, 0, 255, 128);
    QTest::mouseClick(fontWell, Qt::LeftButton);
    view.setFocus();
    EXPECT_EQ(prefs().defaultFontColour(), QStringLiteral("0000FF"));
    EXPECT_EQ(fontColour->text(), QStringLiteral("0000FF")) << "the field follows the pick while it has the focus";

    // The selection well keeps opacity, the envelope well is opaque.
    m_colours.next = QColor::fromRgbF(0.25f, 0.5f, 1.0f, 0.5f);
    // The panel reports an opacity of 0.5, but the envelope colour must store 1. Green is checked
    // as well, to show that the rest of the pick arrives; the tolerance allows for the 16-bit
    // parts in which QColor keeps a colour.
    QTest::mouseClick(rowControl<QToolButton>(view, QStringLiteral("Default envelope colour")), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(prefs().defaultEnvelopeColour().opacity, 1.0);
    EXPECT_NEAR(prefs().defaultEnvelopeColour().green, 0.5, 1e-3);
    PrefRow *selection = nullptr;
    // The label alone isn't enough to find this row, so the search also asks for a control that is
    // marked as keeping opacity.
    for (PrefRow *candidate : pane->findChildren<PrefRow *>())
        if (candidate->label() && candidate->label()->text() == u"Colour"
            && candidate->control()->property("withOpacity").toBool()) {
            selection = candidate;
            break;
        }
    ASSERT_NE(selection, nullptr);
    QTest::mouseClick(selection->control(), Qt::LeftButton);
    EXPECT_NEAR(prefs().customSelectionColour().opacity, 0.5, 1e-3);
    // Just the type is compared, the first five characters, so the test doesn't depend on how
    // python prints the colour's numbers.
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.customSelectionColour")).substr(0, 5), "list:");
}

TEST_F(SettingsWindow, TimelineRowsFollowTheirSwitches)
{
    SettingsView &view = openWindow();
    view.setPane(SettingsPane{SettingsPane::timeline});
    auto *left = rowControl<TesselSmallMenu>(view, QStringLiteral("Left"));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(TesselTest::optionTitles(*left), QStringList({"None", "Meters", "Video", "Logs"}));
    pick(*left, QStringLiteral("Video"));
    // The file gets the option's id and not its title: "Video" in the menu is stored as
    // "videoPreview". Renaming a title is harmless to stored settings, changing an id is not.
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.defaultPoolAuxiliaryKind")), "str:videoPreview");

    // A value between two whole percents shows that the rounding is for display: the label says
    // 34% while the preference stays at 33.5.
    prefs().setInactiveLayerDimPercent(33.5);
    PrefRow *dim = row(view, QStringLiteral("Dim amount"));
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->findChild<QLabel *>(QStringLiteral("sliderValue"))->text(), QStringLiteral("34%"));
    // The switch is on at first, so this click turns it off and greys out the row that depends on
    // it.
    QTest::mouseClick(rowControl<QCheckBox>(view, QStringLiteral("Dim layers behind the active one")), Qt::LeftButton);
    EXPECT_FALSE(dim->isEnabled());
    EXPECT_DOUBLE_EQ(prefs().inactiveLayerDimPercent(), 33.5) << "kept while greyed out";
    // Set through the preference and not by a click: the dependent row has to follow the value
    // whichever way it changes.
    prefs().setShowGuides(false);
    EXPECT_FALSE(row(view, QStringLiteral("Guides stick until the selection changes"))->isEnabled());
}

TEST_F(SettingsWindow, AnalysisAndNotationFieldsReachTheObjectModelAndTheFile)
{
    SettingsView &view = openWindow();
    view.setPane(SettingsPane{SettingsPane::analysis});
    auto *reference = view.detail()->widget()->findChild<QLineEdit *>(QStringLiteral("referenceTuning"));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->text(), QStringLiteral("440"));
    enter(*reference, QStringLiteral("432"));
    EXPECT_DOUBLE_EQ(prefs().referenceTuningHz(), 432.0);
    // The new tuning is passed on to a value that belongs to the TesselObject class. The two can
    // differ afterwards: once 0 is typed, the preference holds 0 while the class keeps 432.
    EXPECT_DOUBLE_EQ(TesselObject::referenceFrequency(), 432.0);
    enter(*reference, QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(prefs().referenceTuningHz(), 0.0) << "the preference keeps what was typed";
    EXPECT_DOUBLE_EQ(TesselObject::referenceFrequency(), 432.0) << "the object model ignores 0";
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.referenceTuningHz")), "float:0.0");

    auto *size = rowControl<TesselSmallMenu>(view, QStringLiteral("FFT size"));
    ASSERT_NE(size, nullptr);
    pick(*size, QStringLiteral("16384"));
    // The menu's ids are texts, but the size is stored as a number, which the type in front of the
    // value shows.
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.defaultFFTSize")), "int:16384");
    auto *overlap = rowControl<TesselSmallMenu>(view, QStringLiteral("Overlap"));
    EXPECT_EQ(TesselTest::optionTitles(*overlap).first(), QStringLiteral("×2"));
    // 3000 is not among the sizes offered, so the menu shows a dash in place of a title that would
    // be wrong.
    prefs().setDefaultFFTSize(3000);
    EXPECT_EQ(size->trigger()->text(), QStringLiteral("—")) << "a size outside the options";
    reference->setFocus();
    QTest::keyClick(reference, Qt::Key_Tab);

    view.setPane(SettingsPane{SettingsPane::notation});
    auto *beats = rowControl<QLineEdit>(view, QStringLiteral("Beats per measure"));
    ASSERT_NE(beats, nullptr);
    // Four digits are needed here, since a shorter number would look the same with and without
    // grouping. The text is read after the focus has moved away, so a reformatting on leaving the
    // field would show as well.
    enter(*beats, QStringLiteral("1000"));
    view.setFocus();
    EXPECT_EQ(beats->text(), QStringLiteral("1000")) << "no digit grouping";
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.defaultLilyPondBeatsPerMeasure")), "int:1000");
    QTest::mouseClick(rowControl<QCheckBox>(view, QStringLiteral("Show glissando")), Qt::LeftButton);
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.defaultLilyPondShowGlissando")), "bool:True");
    pick(*rowControl<TesselSmallMenu>(view, QStringLiteral("Very short events")), QStringLiteral("Grace note"));
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.defaultLilyPondShortEventHandling")), "str:grace");
    // Nine characters are the length of "By range:", so the rest of the tip may change freely.
    EXPECT_EQ(row(view, QStringLiteral("Staves"))->label()->toolTip().left(9), QStringLiteral("By range:"));

    // Typing keeps the focus: nothing is rebuilt under the field.
    auto *thresholds = view.detail()->widget()->findChild<QLineEdit *>(QStringLiteral("dynamicsThresholds"));
    ASSERT_NE(thresholds, nullptr);
    thresholds->setFocus();
    thresholds->selectAll();
    // Clearing the field stores an empty text at once, so empty is a value of its own here and
    // doesn't bring back a default.
    QTest::keyClick(thresholds, Qt::Key_Delete);
    EXPECT_EQ(prefs().defaultLilyPondDynamicsThresholds(), QString());
    // The pointer turns null if the field is deleted. It is tested before hasFocus(), so a rebuilt
    // pane fails the check instead of reading a deleted widget.
    const QPointer<QLineEdit> same(thresholds);
    QTest::keyClicks(thresholds, QStringLiteral("ff=-5 p=-9"));
    EXPECT_TRUE(same && thresholds->hasFocus());
    EXPECT_EQ(prefs().defaultLilyPondDynamicsThresholds(), QStringLiteral("ff=-5 p=-9"));
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.defaultLilyPondDynamicsThresholds")), "str:ff=-5 p=-9");
}

TEST_F(SettingsWindow, ShortcutKeysKeepTheirLastCharacterAndDuplicatesWarn)
{
    // The function catalog is drawn once a process: a child draws it with the plug-ins in.
    if (TesselTest::passedOnToChild())
        return;
    TesselPlugins::registerAll();
    // The preferences are destroyed, the store is filled and then they are built again, so the new
    // object starts from these three shortcuts. This has to come before the window opens, as the
    // view is given the preferences when it is made.
    m_preferences.reset();
    m_defaults->setValue(QStringLiteral("pref.functionShortcuts"),
        TCValue(FunctionShortcut::encodeList({FunctionShortcut{QUuid::createUuid(), "n", "Normalize"},
            FunctionShortcut{QUuid::createUuid(), "l", "Legato"},
            FunctionShortcut{QUuid::createUuid(), "l", "Cresc"}})));
    // The test relies on exactly three rows further down, so nothing may be added to the stored
    // list when the preferences are built again.
    m_defaults->setBool(QStringLiteral("pref.seededShuffleReverseLegatoShortcuts_v1"), true);
    m_preferences.emplace(makePreferencesServices());
    SettingsView &view = openWindow();
    view.setPane(SettingsPane{SettingsPane::shortcuts});
    QWidget *pane = view.detail()->widget();

    auto *mute = pane->findChild<QLineEdit *>(QStringLiteral("muteKey"));
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(mute->text(), QStringLiteral("m"));
    mute->setFocus();
    mute->selectAll();
    // The field is cut down after each key: "x" replaces the selected "m", "xy" becomes "y" and
    // "yz" becomes "z".
    QTest::keyClicks(mute, QStringLiteral("xyz"));
    EXPECT_EQ(mute->text(), QStringLiteral("z"));
    EXPECT_EQ(prefs().muteShortcutKey(), QStringLiteral("z"));
    QTest::keyClick(mute, Qt::Key_Backspace);
    EXPECT_EQ(prefs().muteShortcutKey(), QStringLiteral("m")) << "cleared: the default key";

    QList<QWidget *> rows = pane->findChildren<QWidget *>(QStringLiteral("functionShortcutRow"));
    ASSERT_EQ(rows.size(), 3);
    auto *first = rows[0]->findChild<NativeMenuPicker *>();
    ASSERT_NE(first, nullptr);
    // The store holds "Normalize", the older spelling. It is replaced on reading, so the
    // preference and the menu of the row agree on a name that the catalog has.
    EXPECT_EQ(prefs().functionShortcuts().first().function, QStringLiteral("Normalise")) << "the current name";
    EXPECT_EQ(first->currentText(), QStringLiteral("Normalise"));
    const auto warnings = [&] {
        int shown = 0;
        // Visibility is asked relative to the pane, so a warning scrolled out of view still counts
        // and one that is hidden doesn't.
        for (QLabel *warning : pane->findChildren<QLabel *>(QStringLiteral("duplicateWarning")))
            if (warning->isVisibleTo(pane)) {
                ++shown;
                EXPECT_EQ(warning->text(),
                    QString::fromUtf8("\"l\" is already used by another shortcut \u2014 only the first one will run."));
            }
        return shown;
    };
    EXPECT_EQ(warnings(), 2) << "on every row with the key, the first included";
    // Legato and Cresc share the key, and the one that comes first in the list runs, as the
    // warning says.
    EXPECT_EQ(prefs().functionForKey(QStringLiteral("l")), QStringLiteral("Legato"));

    auto *third = rows[2]->findChild<QLineEdit *>(QStringLiteral("keyField"));
    third->setFocus();
    // Nothing is selected first: the key is cut to its last character, so the "q" takes the place
    // of the "l". The other row then has its key to itself, and both warnings must go, not just
    // the one in the edited row.
    QTest::keyClicks(third, QStringLiteral("q"));
    EXPECT_TRUE(third->hasFocus()) << "rows stay while typing";
    EXPECT_EQ(third->text(), QStringLiteral("q"));
    EXPECT_EQ(warnings(), 0);

    // The new shortcut has a function but no key yet. Empty keys don't count as duplicates, so it
    // adds no warning.
    QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("addShortcut")), Qt::LeftButton);
    EXPECT_EQ(prefs().functionShortcuts().size(), 4);
    EXPECT_TRUE(prefs().functionShortcuts().last().key.isEmpty());
    EXPECT_FALSE(prefs().functionShortcuts().last().function.isEmpty()) << "the catalog's first name";
    // The preference changes within the click, but the new row may appear later, so the rows are
    // polled where the list was checked directly.
    EXPECT_TRUE(TesselTest::waitUntil(
        [&] { return pane->findChildren<QWidget *>(QStringLiteral("functionShortcutRow")).size() == 4; }, 2000));
}

TEST_F(SettingsWindow, DeviceListsRefreshOnEveryShowAndMIDIChangesAlone)
{
    // Atomic because the lists may be queried on another thread than the one that reads the counts
    // here.
    std::atomic<int> audioQueries = 0;
    std::atomic<int> midiQueries = 0;
    TesselAudioDevices::setLister([&audioQueries] {
        ++audioQueries;
        return std::vector<TesselAudioDevices::Probe>{{3, "JACK Dummy", QStringLiteral("jack:dummy"), 2, true}};
    });
    TesselMIDIDevices::setPortLister([&midiQueries] {
        ++midiQueries;
        return QStringList{QStringLiteral("Synth In")};
    });
    // The lister below knows no such device, so the menu has to add it by its stored name and mark
    // it as not connected.
    prefs().setOutputDeviceUID(QStringLiteral("usb:gone"));
    prefs().setOutputDeviceName(QStringLiteral("USB Box"));
    SettingsView &view = openWindow();
    // The lists arrive some time after the window is shown. The counts are taken once both are in,
    // so that a query from the showing isn't mistaken for one made by drawing a pane.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return view.cachedAudioOutputs().size() == 1; }, 5000));
    ASSERT_TRUE(TesselTest::waitUntil([&] { return view.cachedMIDIDestinations().size() == 1; }, 5000));
    const int audioAfterShow = audioQueries;
    const int midiAfterShow = midiQueries;
    // At least one and not exactly one: the test leaves open how often a single showing asks.
    EXPECT_GE(audioAfterShow, 1);
    EXPECT_GE(midiAfterShow, 1);

    view.setPane(SettingsPane{SettingsPane::audio});
    auto *device = view.detail()->widget()->findChild<TesselSmallMenu *>(QStringLiteral("outputDevice"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(
        TesselTest::optionTitles(*device), QStringList({"System Default", "JACK Dummy", "USB Box (not connected)"}));
    EXPECT_EQ(device->trigger()->text(), QStringLiteral("USB Box (not connected)"));
    // The pane draws from the view's cached list, so switching panes must not set off a query of
    // the devices.
    EXPECT_EQ(audioQueries, audioAfterShow) << "drawing a pane queries nothing";
    pick(*device, QStringLiteral("JACK Dummy"));
    // The uid has a colon of its own: "str" is the type and "jack:dummy" the value.
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.outputDeviceUID")), "str:jack:dummy");
    pick(*device, QStringLiteral("System Default"));
    // System Default removes both keys, uid and name. An old name left behind could later be shown
    // with a device it doesn't belong to.
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.outputDeviceUID")), "absent");
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.outputDeviceName")), "absent");
    auto *buffer = view.detail()->widget()->findChild<TesselSmallMenu *>(QStringLiteral("bufferSize"));
    pick(*buffer, QStringLiteral("256 frames"));
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.audioBufferSize")), "int:256");
    pick(*buffer, QStringLiteral("Device Default"));
    // The default entry has the id "0", but no 0 is stored: the key is removed.
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.audioBufferSize")), "absent");

    // Posting the name by hand stands for another showing, without closing the window first. Both
    // lists have to be queried again.
    TCNotificationCenter::defaultCenter().post(QString::fromLatin1(PreferencesWindowController::willShowName), nullptr);
    EXPECT_TRUE(TesselTest::waitUntil([&] { return audioQueries > audioAfterShow; }, 5000));
    EXPECT_TRUE(TesselTest::waitUntil([&] { return midiQueries > midiAfterShow; }, 5000));
    // Anything the showing still had queued comes first.
    QTest::qWait(100);
    // New starting counts, since the showing just posted has raised both.
    const int audioNow = audioQueries;
    const int midiNow = midiQueries;
    TCNotificationCenter::defaultCenter().post(TesselMIDIDeviceMonitor::tesselMIDISetupChanged, nullptr);
    // The audio count is compared after the MIDI query has been seen, so the notification has
    // certainly been handled by then. Compared straight after the post, it could be unchanged
    // simply because nothing had run yet.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return midiQueries > midiNow; }, 5000));
    EXPECT_EQ(audioQueries, audioNow) << "a MIDI change leaves the audio list";

    view.setPane(SettingsPane{SettingsPane::midi});
    auto *destination = view.detail()->widget()->findChild<TesselSmallMenu *>(QStringLiteral("midiDestination"));
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(TesselTest::optionTitles(*destination), QStringList({"None", "Synth In"}));
    // The rows exist for every message and are hidden as needed. The message set at first has no
    // parameter, "cc" shows both rows, and "pb" hides the controller again but keeps the
    // parameter.
    EXPECT_FALSE(row(view, QStringLiteral("Default parameter"))->isVisibleTo(view.detail()->widget()));
    prefs().setDefaultMIDIMessage(QStringLiteral("cc"));
    EXPECT_TRUE(row(view, QStringLiteral("Default controller #"))->isVisibleTo(view.detail()->widget()));
    EXPECT_TRUE(row(view, QStringLiteral("Default parameter"))->isVisibleTo(view.detail()->widget()));
    prefs().setDefaultMIDIMessage(QStringLiteral("pb"));
    EXPECT_FALSE(row(view, QStringLiteral("Default controller #"))->isVisibleTo(view.detail()->widget()));
    EXPECT_TRUE(row(view, QStringLiteral("Default parameter"))->isVisibleTo(view.detail()->widget()));
    pick(*destination, QStringLiteral("Synth In"));
    // The port lister gives names and no numbers, so the id that is stored has to be worked out
    // from the name.
    EXPECT_EQ(prefs().midiDestinationID(), TesselMIDIDevices::uniqueID(QStringLiteral("Synth In")));
    pick(*destination, QStringLiteral("None"));
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.midiDestinationID")), "absent");

    // Both listers hold references to counters that are local to this test, so they are taken out
    // before it returns.
    TesselAudioDevices::setLister({});
    TesselMIDIDevices::setPortLister({});
}

TEST_F(SettingsWindow, PlayerPanesShowTheDefaultsAndStoreWhatIsTyped)
{
    SettingsView &view = openWindow();
    view.setPane(SettingsPane{SettingsPane::oscShell});
    auto *port = rowControl<QLineEdit>(view, QStringLiteral("Default port"));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->text(), QStringLiteral("9000"));
    EXPECT_EQ(rowControl<QLineEdit>(view, QStringLiteral("Default label"))->text(), QStringLiteral("/tessel/test"));
    // A negative port shows that the field stores any whole number it can read.
    enter(*port, QStringLiteral("-1"));
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.defaultOSCPort")), "int:-1") << "no range check";

    view.setPane(SettingsPane{SettingsPane::video});
    // The row holds its fields in a container, and the lookup gives the first of them, the width.
    auto *width = rowControl<QLineEdit>(view, QStringLiteral("Size"));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->text(), QStringLiteral("1920")) << "integers never show grouping";
    QList<QToolButton *> segments;
    for (QToolButton *button : row(view, QStringLiteral("Format"))->findChildren<QToolButton *>())
        segments.append(button);
    // Asserted because the segments are used by index below.
    ASSERT_EQ(segments.size(), 3);
    EXPECT_TRUE(segments[0]->isChecked());
    QTest::mouseClick(segments[2], Qt::LeftButton);
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.defaultVideoRenderFormat")), "str:proRes422");
    // A format that no segment stands for must leave all of them unchecked, and showing the pane
    // must not replace the stored value with one of its own.
    prefs().setDefaultVideoRenderFormat(QStringLiteral("av1"));
    for (QToolButton *segment : segments)
        EXPECT_FALSE(segment->isChecked()) << "a stored value matching no segment checks none";
    EXPECT_EQ(prefs().defaultVideoRenderFormat(), QStringLiteral("av1"));
}

TEST_F(SettingsWindow, ExternalProgramsSearchesFindsLilyPondAndRefusesAnUnrelatedPick)
{
    ScriptedPanels panels;
    // Has to be in place before the button is clicked, so that the scripted answer is used and no
    // real panel opens and waits for a user.
    FilePanelService::install(&panels);
    SettingsView &view = openWindow();
    view.setPane(SettingsPane{SettingsPane::externalPrograms});
    auto *pane = view.detail()->widget()->findChild<ExternalProgramsPane *>();
    ASSERT_NE(pane, nullptr);
    // The search starts with the pane and runs on in the background. The state is read before any
    // waiting, while it can't have been reported as finished yet.
    EXPECT_TRUE(pane->looking());
    EXPECT_NE(pane->findChild<QProgressBar *>(QStringLiteral("lookingSpinner")), nullptr) << "a spinner first";
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !pane->looking(); }, 30000));
    // What the search finds depends on the machine. Where LilyPond isn't installed, the test asks
    // only that the search comes to an end.
    const bool installed = TesselTest::hasProgram(QStringLiteral("lilypond"));
    if (installed) {
        ASSERT_TRUE(pane->lilyPondVersion().has_value());
        EXPECT_TRUE(pane->lilyPondVersion()->startsWith(QStringLiteral("GNU LilyPond 2.")));
        // The label is polled separately, since its text may follow a little after the version is
        // known.
        EXPECT_TRUE(TesselTest::waitUntil(
            [&] { return rowControl<QLabel>(view, QStringLiteral("Status"))->text() == *pane->lilyPondVersion(); }));
    }
    // No program has been chosen so far, so there is no choice that this button could clear.
    EXPECT_FALSE(pane->findChild<QPushButton *>(QStringLiteral("automaticButton"))->isEnabled());

    // An unpacked download folder stands for its bin/lilypond.
    const QString folder = m_folder.filePath(QStringLiteral("lilypond-2.24.4"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/bin")));
    QFile program(folder + QStringLiteral("/bin/lilypond"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // A small script plays the program: it prints a version line that no real installation would
    // give. It is closed before it gets its execute permission, so the whole text is on disk when
    // it is run.
    program.write("#!/bin/sh\necho 'GNU LilyPond 2.24.4 (test)'\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    panels.answer = folder;
    QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("chooseButton")), Qt::LeftButton);
    // The panel answered with the folder, but what is stored is the program inside it.
    ASSERT_TRUE(
        TesselTest::waitUntil([&] { return prefs().lilyPondPath() == folder + QStringLiteral("/bin/lilypond"); }));
    EXPECT_TRUE(panels.asked.canChooseFilesAndDirectories);
    EXPECT_EQ(
        panels.asked.message, QStringLiteral("Choose the lilypond program, or the LilyPond folder from lilypond.org"));
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.lilyPondPath")), "str:" + (folder + "/bin/lilypond").toStdString());
    // The "(test)" in the version shows that the chosen program was run, and not one installed on
    // the machine. The wait also covers the new search that follows the choice.
    ASSERT_TRUE(TesselTest::waitUntil(
        [&] { return !pane->looking() && pane->lilyPondVersion() == QStringLiteral("GNU LilyPond 2.24.4 (test)"); },
        30000));

    // An unrelated file is refused and changes nothing.
    const QString unrelated = m_folder.filePath(QStringLiteral("notes.txt"));
    QFile text(unrelated);
    // An empty file without execute permission, so there is nothing in it that could pass for
    // LilyPond.
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    panels.answer = unrelated;
    // The pane is looked up again and the earlier pointer dropped, as the pane may have been built
    // anew after the choice.
    pane = view.detail()->widget()->findChild<ExternalProgramsPane *>();
    QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("chooseButton")), Qt::LeftButton);
    QMessageBox *alert = nullptr;
    // The alert is looked for on each poll, since it may appear some time after the click. It must
    // not block inside the click, or the test would never get here.
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        alert = pane->window()->findChild<QMessageBox *>(QStringLiteral("notLilyPondAlert"));
        return alert != nullptr && alert->isVisible();
    }));
    EXPECT_EQ(alert->text(), QStringLiteral("That isn't LilyPond"));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    // The refused pick leaves the earlier choice in place; it doesn't fall back to the automatic
    // search.
    EXPECT_EQ(prefs().lilyPondPath(), folder + QStringLiteral("/bin/lilypond"));
    // The alert is modal to its window and would keep the next click from reaching the button, so
    // it is closed first.
    alert->close();

    // "Automatic" clears the choice and searches again.
    QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("automaticButton")), Qt::LeftButton);
    // The key stays in the file with an empty text, unlike the device settings, where the default
    // removes the key.
    EXPECT_EQ(fromStoreFile(QStringLiteral("pref.lilyPondPath")), "str:");
    EXPECT_TRUE(pane->looking());
    // Waits for the search to end, so that none is still running when the fixture takes the window
    // down.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !pane->looking(); }, 30000));

    // Debian's libcsound64 is Csound 6.18.1.
    auto *csound = pane->findChild<QLabel *>(QStringLiteral("csoundStatus"));
    ASSERT_NE(csound, nullptr);
    // The version is compared only where the library can be loaded; elsewhere the pane has to say
    // that it isn't available.
    if (CsoundPlayer::isAvailable())
        EXPECT_EQ(csound->text(), QStringLiteral("Csound 6.18.1"));
    else
        EXPECT_EQ(csound->text(), QStringLiteral("Not available"));
}
