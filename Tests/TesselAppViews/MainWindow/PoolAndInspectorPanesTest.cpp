// The pool pane's questions, the panel handle, the auxiliary panel's kinds, the inspector column's
// meter sync and the Csound class picker under the inspector rows, as widgets.
#include "TesselTestSupport.h"

#include <Controls/TesselButton.h>
#include <Controls/TesselSmallMenu.h>
#include <TesselApp/Document/DocumentNotices.h>
#include <TesselApp/Document/DocumentViewState.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/MainWindow/Views/AuxiliaryPanelView.h>
#include <TesselApp/MainWindow/Views/CsoundInstrumentClassPickerRow.h>
#include <TesselApp/MainWindow/Views/InspectorMeterPane.h>
#include <TesselApp/MainWindow/Views/InspectorRowsView.h>
#include <TesselApp/MainWindow/Views/PaneResizeHandle.h>
#include <TesselApp/MainWindow/Views/PoolPaneView.h>
#include <TesselApp/MainWindow/Views/SelectionFilterSheet.h>
#include <TesselApp/Playback/Views/DocumentMeterStrip.h>
#include <TesselApp/Plugins/ChildViewPluginLoader.h>
#include <TesselApp/Pool/DocumentPool.h>
#include <TesselApp/Strips/DocumentStrips.h>
#include <TesselApp/Strips/Strip.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/TCUndoManager.h>
#include <TesselCore/TesselUserDefaults.h>
#include <TesselPlayback/OfflineBackend.h>
#include <TesselPlayback/TesselAudioHost.h>

#include <Controls/TesselHorizontalDivider.h>
#include <Controls/TesselSymbolButton.h>
#include <Pool/DocumentTreeView.h>

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Fixture shared by these tests: a document with its own undo manager and redirected user
// defaults. The tests drive real widgets over this document and read results back from the
// document, the widgets and the audio host.
class PanesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process-wide defaults point at a file in the test's temporary folder, so a test
        // neither reads nor changes the user's settings. TearDown must take the redirection back
        // before the folder goes.
        m_defaults = TesselUserDefaults::redirectStandardToSuite(m_folder.filePath(QStringLiteral("defaults.plist")));
        // Without grouping by event, undo groups come from explicit begin and end calls. The batch
        // test depends on this: its eight additions must form one group that a single undo
        // reverts.
        undo.setGroupsByEvent(false);
        doc.undoManager = &undo;
    }
    void TearDown() override
    {
        // The document lets go of the manager here, while both still exist; the members are
        // destroyed after TearDown has returned.
        doc.undoManager = nullptr;
        TesselUserDefaults::setStandard(nullptr);
    }
    // Runs a handful of event passes, since handling one event can post another, as when a refresh
    // leads to a new layout. It does not wait for time to pass; checks that depend on a slower
    // layout use waitUntil instead.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // Puts an object straight into the model's top-level list. Because this goes around the pool's
    // own adding methods, the index and the tree must be brought up to date by hand, in that
    // order, before a test looks the object up by its ID.
    TesselObjectPtr addRoot(const TesselObjectPtr &object)
    {
        doc.model().objects().push_back(object);
        doc.resetObjectIndex();
        doc.pool().treeRefresh();
        return object;
    }
    // Makes an object with a fixed ID, so that tests can name it in selections, layers and index
    // lookups instead of reading back a generated one.
    static TesselObjectPtr named(const QString &id, const QString &name)
    {
        TesselObjectPtr object = TesselObject::make<TesselObject>();
        object->adoptIdentity(id);
        object->setValueForKey(TCValue(name), TCKey("name"));
        return object;
    }
    /// The buttons of a box as "text:role", the default marked with "*" and the escape one with "^".
    static QStringList buttons(QMessageBox *box)
    {
        QStringList made;
        for (QAbstractButton *button : box->buttons()) {
            const QMessageBox::ButtonRole role = box->buttonRole(button);
            // Role and marks are joined to the text, so one list comparison checks wording, role,
            // default and escape button together. For example, a reject button that Escape presses
            // reads "Cancel:reject^". A button that were both default and escape would end in
            // "*^".
            QString text = button->text()
                + (role == QMessageBox::DestructiveRole   ? QStringLiteral(":destructive")
                        : role == QMessageBox::RejectRole ? QStringLiteral(":reject")
                        : role == QMessageBox::AcceptRole ? QStringLiteral(":accept")
                                                          : QStringLiteral(":other"));
            if (button == box->defaultButton())
                text += u'*';
            if (button == box->escapeButton())
                text += u'^';
            made.append(text);
        }
        // The platform orders the buttons by role.
        made.sort();
        return made;
    }

    // Members are destroyed in reverse order: the document before the undo manager it used, and
    // the defaults before the folder that holds their file.
    TesselTest::TemporaryFolder m_folder;
    std::shared_ptr<TesselUserDefaults> m_defaults;
    TCUndoManager undo;
    TesselDocument doc;
};

} // namespace

TEST_F(PanesTest, TheThreeQuestionsTheirButtonsAndWhereTheyLead)
{
    // Two roots serve the questions: "seq" is the one to be deleted, and the video "v1" stays for
    // the sound and cache questions, which quote its name "Take".
    TesselObjectPtr verse = addRoot(named(QStringLiteral("seq"), QStringLiteral("Verse")));
    auto video = TesselObject::make<VideoFile>();
    video->adoptIdentity(QStringLiteral("v1"));
    video->setValueForKey(TCValue(QStringLiteral("Take")), TCKey("name"));
    video->setFilePath(m_folder.filePath(QStringLiteral("take.mp4")));
    addRoot(video);
    PoolPaneView pane(doc);
    pane.resize(260, 600);
    pane.show();
    settle();

    // Choosing pool objects clears the selected events; clearing the pool selection leaves them.
    // The callbacks are replaced at every refresh: each call takes the current ones.
    const auto tree = [&pane]() -> const DocumentTreeCallbacks & { return pane.treeView().callbacks(); };
    doc.strips().setSelection({QStringLiteral("e1")});
    // An empty pool choice must leave "e1" selected, while the choice of "seq" below must clear
    // it.
    tree().onSelectionChange({});
    EXPECT_EQ(doc.strips().selection(), QSet<QString>{QStringLiteral("e1")});
    tree().onSelectionChange({QStringLiteral("seq")});
    EXPECT_TRUE(doc.strips().selection().isEmpty());
    doc.strips().setSelection({QStringLiteral("e1")});
    // The refresh after the pool choice can make the list report its selection again. That report
    // must not be taken for a new choice, or it would wipe the event selection just set.
    settle();
    EXPECT_EQ(doc.strips().selection(), QSet<QString>{QStringLiteral("e1")}) << "the list's echo is no new choice";
    tree().onSelectionChange({});
    settle();

    // Delete asks; Escape cancels and deletes nothing.
    pane.treeView().callbacks().onDeleteRequested({QStringLiteral("seq")});
    settle();
    // A question is looked up by its key, and null means that no such box is open. The test asks
    // again after each answer instead of keeping the old pointer, which may no longer be valid.
    QMessageBox *question = pane.question(QStringLiteral("delete"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("Delete \"Verse\"?"));
    EXPECT_EQ(
        buttons(question), (QStringList{QStringLiteral("Cancel:reject^"), QStringLiteral("Delete:destructive*")}));
    // Escape presses the button marked "^", here Cancel, although Delete is the default. Both the
    // pending list and the object itself are checked, because a cancelled question must clear the
    // first and keep the second.
    QTest::keyClick(question, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(pane.pendingDeletion().isEmpty());
    EXPECT_TRUE(doc.objectIndex().contains(QStringLiteral("seq")));
    pane.treeView().callbacks().onDeleteRequested({QStringLiteral("seq")});
    settle();
    ASSERT_NE(pane.question(QStringLiteral("delete")), nullptr);
    // The default button is Delete, so this is the path that Return takes; the object must then be
    // gone from the index.
    pane.question(QStringLiteral("delete"))->defaultButton()->click();
    settle();
    EXPECT_FALSE(doc.objectIndex().contains(QStringLiteral("seq")));

    // The sound question; "Not Now" still leads to the preview-cache question.
    doc.pool().setVideoFileNodeIDsPendingAudioExtractionPrompt({QStringLiteral("v1")});
    settle();
    question = pane.question(QStringLiteral("audioExtraction"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("\"Take\" contains audio. Extract it to a separate Audio File?"));
    EXPECT_EQ(buttons(question), (QStringList{QStringLiteral("Extract:accept*"), QStringLiteral("Not Now:reject^")}));
    // Declining the extraction empties the sound list and leads to the cache question. The test
    // has not filled the cache list itself at this point, so the next box can come only from this
    // answer.
    question->escapeButton()->click();
    settle();
    EXPECT_TRUE(doc.pool().videoFileNodeIDsPendingAudioExtractionPrompt().isEmpty());
    question = pane.question(QStringLiteral("previewCache"));
    ASSERT_NE(question, nullptr) << "the cache question follows";
    EXPECT_EQ(question->text(), QStringLiteral("Generate a preview cache for \"Take\"?"));
    EXPECT_EQ(buttons(question), (QStringList{QStringLiteral("Generate:accept*"), QStringLiteral("Not Now:reject^")}));
    // Closing the box another way counts as "Not Now".
    question->close();
    settle();
    EXPECT_TRUE(doc.pool().videoFileNodeIDsPendingCacheGeneration().isEmpty());
    EXPECT_EQ(pane.question(QStringLiteral("previewCache")), nullptr);

    // A list emptied elsewhere closes its box without an answer.
    doc.pool().setVideoFileNodeIDsPendingCacheGeneration({QStringLiteral("v1")});
    settle();
    ASSERT_NE(pane.question(QStringLiteral("previewCache")), nullptr);
    // The open box follows the pool's list: once the list is empty, the question has no subject
    // left and must disappear without a click.
    doc.pool().setVideoFileNodeIDsPendingCacheGeneration({});
    settle();
    EXPECT_EQ(pane.question(QStringLiteral("previewCache")), nullptr);
}

// The panel's height is the stored height limited to the column less 72. In a pane 300 high the
// limit is 300 - 72 = 228, so the stored 220 fits; at 250 the limit is 178 and wins.
TEST_F(PanesTest, ThePoolPanelFollowsItsKindWithinItsBounds)
{
    addRoot(named(QStringLiteral("seq"), QStringLiteral("Verse")));
    PoolPaneView pane(doc);
    pane.resize(260, 300);
    pane.show();
    settle();
    EXPECT_FALSE(pane.resizeHandle().isVisible()) << "no handle for none";
    EXPECT_FALSE(pane.auxiliaryPanel().isVisible());
    doc.viewState().setPoolAuxiliaryKind(AuxiliaryPanelKind::meters);
    // The pane lays itself out at its turns, which a busy machine spreads over more passes.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return pane.resizeHandle().isVisible(); }));
    EXPECT_TRUE(TesselTest::waitUntil([&] { return pane.auxiliaryPanel().height() == 220; }))
        << pane.auxiliaryPanel().height();
    EXPECT_EQ(pane.auxiliaryPanel().content()->property("tesselMeterChannels").toInt(), 2);
    pane.resize(260, 250);
    EXPECT_TRUE(TesselTest::waitUntil([&] { return pane.auxiliaryPanel().height() == 250 - 72; }))
        << "the column less 72, not " << pane.auxiliaryPanel().height();
    // The limit applies to the layout alone. Writing 178 back would lose the chosen height as soon
    // as the window became small for a moment.
    EXPECT_EQ(pane.auxiliaryPaneHeight(), 220) << "the stored height stays";
}

// Dragging up makes the pane taller. The height is the one at the press plus the distance moved
// up, held between 120 and 400. From 200 at y 500: y 450 gives 250, y 200 would give 500 and stops
// at 400, y 650 would give 50 and stops at 120.
TEST_F(PanesTest, TheHandleDragsFromTheHeightAtItsStart)
{
    PaneResizeHandle handle;
    double height = 200;
    // The handle does not own the height: it gets the current value with its bounds and reports
    // new ones through the callback, which here writes to the local variable.
    handle.setInputs(height, 120, 400, [&](double h) { height = h; });
    handle.resize(200, PaneResizeHandle::bandHeight);
    handle.show();
    EXPECT_EQ(handle.cursor().shape(), Qt::SizeVerCursor);
    const auto send = [&](QEvent::Type type, double globalY, Qt::MouseButtons buttons) {
        // The local position is the same in every event and just the global one changes, so the
        // drag must be measured globally. In a real pane the handle moves along with the drag, and
        // local coordinates would shift under the pointer.
        QMouseEvent event(type, QPointF(10, 4), QPointF(10, globalY), Qt::LeftButton, buttons, Qt::NoModifier);
        // sendEvent delivers before it returns, so the height can be checked right after each call
        // without settling.
        QApplication::sendEvent(&handle, &event);
    };
    send(QEvent::MouseButtonPress, 500, Qt::LeftButton);
    send(QEvent::MouseMove, 450, Qt::LeftButton);
    EXPECT_EQ(height, 250);
    send(QEvent::MouseMove, 200, Qt::LeftButton);
    EXPECT_EQ(height, 400);
    send(QEvent::MouseMove, 650, Qt::LeftButton);
    EXPECT_EQ(height, 120);
    send(QEvent::MouseButtonRelease, 650, Qt::NoButton);
    // The start height exists only while a drag is running; an empty optional after the release
    // shows that the drag has ended.
    EXPECT_EQ(handle.dragStartHeight(), std::nullopt);
    // A press without movement changes nothing; the next drag starts from the height then.
    send(QEvent::MouseButtonPress, 100, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 100, Qt::NoButton);
    EXPECT_EQ(height, 120);
}

// The panel reports the minimum width its content needs through the callback. Logs report a
// positive width, and leaving them must report 0, or the column would stay as wide as the logs
// required.
TEST_F(PanesTest, LeavingTheLogsResetsTheMinimumWidth)
{
    QList<double> widths;
    TesselAudioHost host(std::make_unique<OfflineBackend>(48000, 2));
    AuxiliaryPanelView panel(doc, &host, [&](double width) { widths.append(width); });
    panel.resize(300, 200);
    panel.show();
    panel.setKind(AuxiliaryPanelKind::logs);
    settle();
    ASSERT_NE(panel.logView(), nullptr);
    ASSERT_FALSE(widths.isEmpty()) << "the log view reports what it needs";
    EXPECT_GT(widths.last(), 0);
    panel.setKind(AuxiliaryPanelKind::meters);
    // There is no settle before these checks: the width must be reset and the log view gone by the
    // time setKind returns.
    EXPECT_EQ(widths.last(), 0);
    EXPECT_EQ(panel.logView(), nullptr);
    // The lambda is called on the spot, so the setter receives a finished setup with 0 channels.
    doc.viewState().setOutputSetup([] {
        OutputSetup none = OutputSetup::standard();
        none.channels = 0;
        return none;
    }());
    // Going through none makes the next call a real change of kind, so new content is made with
    // the 0-channel setup in place.
    panel.setKind(AuxiliaryPanelKind::none);
    panel.setKind(AuxiliaryPanelKind::meters);
    EXPECT_EQ(panel.content()->property("tesselMeterChannels").toInt(), 1) << "never 0 meters";
    // The cast gives null for any other widget class, so it checks what the content is as well as
    // giving access to its layout.
    auto *strip = qobject_cast<DocumentMeterStrip *>(panel.content());
    ASSERT_NE(strip, nullptr) << "the document's meter strip over the host";
    EXPECT_EQ(strip->layout()->contentsMargins(), QMargins(10, 10, 10, 10));
}

// Each change of the output setup must do two things: set the host's wide channel count, with 1 as
// the least, and raise the trigger by one, which brings a new panel.
TEST_F(PanesTest, TheInspectorColumnSyncsTheMeterCountWithANewPanelEachTime)
{
    TesselAudioHost host(std::make_unique<OfflineBackend>(48000, 2));
    InspectorMeterPane pane(doc, [&host] { return &host; });
    pane.resize(260, 600);
    pane.show();
    settle();
    EXPECT_EQ(host.wideChannelCount(), 2);
    const int trigger = pane.meterChannelCountTrigger();
    // A QPointer becomes null when its widget is destroyed, so it can be tested after the old
    // panel has gone, where a plain pointer would dangle.
    const QPointer<AuxiliaryPanelView> before(&pane.auxiliaryPanel());
    OutputSetup none = OutputSetup::standard();
    none.channels = 0;
    doc.viewState().setOutputSetup(none);
    // The count and the trigger are checked before settling, since they change within
    // setOutputSetup itself. The old panel's end is checked after the event passes.
    EXPECT_EQ(host.wideChannelCount(), 1);
    EXPECT_EQ(pane.meterChannelCountTrigger(), trigger + 1);
    settle();
    EXPECT_TRUE(before.isNull()) << "a new panel at every sync";
    OutputSetup ring = none;
    // Flipping this flag changes the setup but not its channels, so the host's count stays the
    // same and the trigger must still go up.
    ring.ring = !ring.ring;
    doc.viewState().setOutputSetup(ring);
    EXPECT_EQ(pane.meterChannelCountTrigger(), trigger + 2) << "also when the count stays";
}

// A batch and its undo and redo change the tree once per object; the column makes one panel for each.
TEST_F(PanesTest, TheInspectorColumnSyncsOnceForABatchItsUndoAndItsRedo)
{
    TesselAudioHost host(std::make_unique<OfflineBackend>(48000, 2));
    InspectorMeterPane pane(doc, [&host] { return &host; });
    pane.resize(260, 600);
    pane.show();
    settle();
    // The steps build on each other and must run in this order: undo needs the group made by the
    // take-in, and redo needs the undo. The last field is the number of top-level objects expected
    // after the step, so 8, 0 and 8.
    const struct
    {
        const char *step;
        std::function<void()> run;
        std::size_t objects;
    } steps[] = {
        {"take-in",
            [&] {
                // The group makes the eight additions, r0 to r7, one undo step; without it a
                // single undo would not empty the list.
                undo.beginUndoGrouping();
                for (int i = 0; i < 8; ++i)
                    doc.pool().addGeneratedResult(
                        named(QStringLiteral("r%1").arg(i), QStringLiteral("Result")), QStringLiteral("Transpose"), false);
                undo.endUndoGrouping();
            },
            8},
        {"undo", [&] { undo.undo(); }, 0},
        {"redo", [&] { undo.redo(); }, 8},
    };
    for (const auto &step : steps) {
        // Read anew for each step, so that the check below counts the syncs of this step alone.
        const int trigger = pane.meterChannelCountTrigger();
        step.run();
        settle();
        EXPECT_EQ(doc.model().objects().size(), step.objects) << step.step;
        // Eight changes to the tree must end in a rise of 1, not 8. Settling first gives a late,
        // second sync the chance to show itself.
        EXPECT_EQ(pane.meterChannelCountTrigger(), trigger + 1) << step.step;
        EXPECT_EQ(host.wideChannelCount(), 2) << step.step;
    }
}

TEST_F(PanesTest, ThePickerSitsUnderADividerForAnEventOfAKLVStrip)
{
    // The plugin table is shared by the whole process. This copy is put back at the end, so that
    // the "KLV" entry added here does not reach other tests.
    const auto savedPlugins = ChildViewPluginLoader::shared().plugins;
    ChildViewPluginLoader::shared().plugins.insert(QStringLiteral("KLV"), nullptr);
    TesselObjectPtr sequence = addRoot(named(QStringLiteral("seq"), QStringLiteral("Verse")));
    TesselObjectPtr event = named(QStringLiteral("e1"), QStringLiteral("e1"));
    event->setValueForKey(TCValue(qint64(213)), TCKey("csoundInstrument"));
    sequence->addSubObject(event, false);
    // addRoot built the index before the event was added to the sequence, so it must be rebuilt
    // for "e1" to be found by its ID.
    doc.resetObjectIndex();
    Strip strip;
    strip.id = QStringLiteral("S1");
    strip.csoundInstrumentGroup = 2;
    // The picker depends on a chain: the active strip names its active layer, the layer names the
    // sequence by ID, and the selected event "e1" lies in that sequence. The layer's container
    // type must be "KLV", and the strip's group 2 appears in the header.
    StripLayer layer;
    layer.id = QStringLiteral("L1");
    layer.containerType = QStringLiteral("KLV");
    layer.objectID = QStringLiteral("seq");
    strip.layers = {layer};
    strip.activeLayerID = layer.id;
    doc.strips().setStrips({strip});
    doc.strips().setActiveStripID(strip.id);
    doc.strips().setSelection({QStringLiteral("e1")});

    InspectorRowsView rows(doc);
    rows.resize(280, 500);
    rows.show();
    settle();
    EXPECT_EQ(rows.pickerRow(), nullptr) << "the document's switch is off";
    doc.viewState().setShowsCsoundClassPicker(true);
    settle();
    ASSERT_NE(rows.pickerRow(), nullptr);
    ASSERT_TRUE(rows.pickerRow()->isVisible());
    EXPECT_EQ(rows.pickerRow()->header()->text(), QStringLiteral("Csound Instrument (Group 2)"));
    EXPECT_EQ(rows.pickerRow()->number()->text(), QStringLiteral("213"));

    // The divider's line lies above the picker and differs from the column's background.
    const QRect divider = rows.divider()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so a divider one pixel high at y 100
    // has its bottom at 100, and the picker may start there or below.
    EXPECT_LE(divider.bottom(), rows.pickerRow()->geometry().top());
    const QImage image = rows.grab().toImage();
    bool drawn = false;
    // Looks down the divider's middle column for a pixel that differs from the one 4 pixels above
    // it, taken as background. One differing row is enough, because the widget may be higher than
    // the line it draws.
    for (int y = divider.top(); y <= divider.bottom() && !drawn; ++y)
        drawn = image.pixelColor(divider.center().x(), y) != image.pixelColor(divider.center().x(), divider.top() - 4);
    EXPECT_TRUE(drawn) << "the divider line shows";

    rows.pickerRow()->closeButton()->click();
    settle();
    // The close button turns off the document's switch, and the rows follow it. The picker row,
    // null before its first use, now still exists and is merely hidden.
    EXPECT_FALSE(doc.viewState().showsCsoundClassPicker());
    EXPECT_FALSE(rows.pickerRow()->isVisible());
    EXPECT_FALSE(rows.divider()->isVisible());
    ChildViewPluginLoader::shared().plugins = savedPlugins;
}

TEST_F(PanesTest, TheSelectionSheetSelectsByItsRowsAndCloses)
{
    TesselObjectPtr sequence = addRoot(named(QStringLiteral("seq"), QStringLiteral("Verse")));
    // The events e1 to e3 start at 1, 2 and 3, so a threshold of 2 separates them and also tests
    // that >= includes the equal value.
    for (int i = 1; i <= 3; ++i) {
        TesselObjectPtr event = named(QStringLiteral("e%1").arg(i), QString());
        event->setValueForKey(TCValue(double(i)), TCKey("start"));
        event->setValueForKey(TCValue(440.0 * i), TCKey("frequency"));
        sequence->addSubObject(event, false);
    }
    doc.resetObjectIndex();
    Strip strip;
    strip.id = QStringLiteral("S1");
    StripLayer layer;
    layer.id = QStringLiteral("L1");
    layer.containerType = QStringLiteral("Volume");
    layer.objectID = QStringLiteral("seq");
    strip.layers = {layer};
    strip.activeLayerID = layer.id;
    doc.strips().setStrips({strip});
    doc.strips().setActiveStripID(strip.id);

    SelectionFilterSheet sheet(doc);
    sheet.show();
    settle();
    ASSERT_EQ(sheet.rows().rows().size(), 1);
    EXPECT_GE(sheet.minimumWidth(), 420);
    // A copy, kept for its ID: the row itself is edited further down and is found again by that
    // ID.
    const SelectionFilterRows::Row first = sheet.rows().rows().first();
    EXPECT_EQ(first.key, sheet.rows().offeredKeys().first());
    EXPECT_TRUE(sheet.selectButton()->isDefault());
    // The key and comparator menus sit at the leading edge of their columns, under their headers.
    const QList<TesselSmallMenu *> menus = sheet.findChildren<TesselSmallMenu *>();
    // One row has two menus, the key and the comparator, so a second row or a menu left over from
    // an earlier table would change the count.
    ASSERT_EQ(menus.size(), 2);
    for (TesselSmallMenu *menu : menus) {
        EXPECT_LT(menu->trigger()->width(), menu->width()) << "narrower than its column";
        // The trigger's x is relative to its menu, so 0 means that it starts at the column's
        // leading edge and is not centred in the wider space.
        EXPECT_EQ(menu->trigger()->x(), 0);
    }

    // An unreadable threshold keeps Select off, and Return then does nothing.
    QLineEdit *field = sheet.thresholdField(0);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // Selecting everything first makes the typed text replace what the field holds instead of
    // being added to it.
    field->selectAll();
    // The leading space alone makes this threshold unreadable; the digit after it would be
    // accepted by itself.
    QTest::keyClicks(field, QStringLiteral(" 2"));
    EXPECT_FALSE(sheet.selectButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());

    // "start >= 2" by Return: two events, the notice, and the sheet closes.
    SelectionFilterRows::Row *row = sheet.rows().row(first.id);
    row->key = QStringLiteral("start");
    // The key was changed in the row's data, not through its menu, so the table must be rebuilt to
    // show it. The field is then fetched again, as the rebuild may have replaced it.
    sheet.rebuildTable();
    field = sheet.thresholdField(0);
    field->setFocus();
    field->selectAll();
    // A decimal comma is accepted: "2,0" is read as 2, and the notice below prints it as "2". The
    // comparator is left as the sheet set it, which is >=.
    QTest::keyClicks(field, QStringLiteral("2,0"));
    EXPECT_TRUE(sheet.selectButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_FALSE(sheet.isVisible());
    // Start 1 fails the test, while 2 and 3 pass, which leaves e2 and e3. The comparison is
    // between sets, so the order of selection does not matter.
    EXPECT_EQ(doc.strips().selection(), (QSet<QString>{QStringLiteral("e2"), QStringLiteral("e3")}));
    EXPECT_EQ(doc.notices().functionNotice(), QStringLiteral("Selected 2 events with start >= 2."));
}
