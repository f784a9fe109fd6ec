// The strip view: its callbacks from every control, the title editor, the height handle, the live
// layer reorder, the pool-drop border, the reported header width, and its looks read from pixels.
#include "Strips/StripView.h"
#include "Controls/TesselButton.h"
#include "Controls/TesselSmallMenu.h"
#include "Controls/TesselSymbolButton.h"
#include "Pool/PoolDragSession.h"
#include "Strips/LayerCell.h"
#include "Strips/ReorderGrip.h"
#include "Strips/SnapButton.h"
#include "Strips/StripDropDelegate.h"
#include "Text/TesselFontScope.h"
#include "Texture/TesselAppearanceSettings.h"
#include "Values/DragSafetyNet.h"
#include "Values/ReorderStep.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QDragEnterEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A row starts with X snap off at step 100 and Y snap on at step 0.5. The snap tests rely on these
// values in their expected log lines. Its type "Volume" is one of the container types the fixture
// offers.
LayerRow row(const QString &id, const QString &name, bool hidden = false, const QString &unit = QStringLiteral("dB"))
{
    return LayerRow{id, name, QStringLiteral("Volume"), hidden, false, 100, true, 0.5, unit};
}

// Reads one pixel with its alpha. The point counts image pixels, so it matches a widget coordinate
// only at a device pixel ratio of 1.
QColor pixel(const QImage &image, QPoint at)
{
    return QColor::fromRgba(image.convertToFormat(QImage::Format_ARGB32).pixel(at));
}

// Holds a shown window with one strip of three layers. A test changes the inputs, calls apply()
// and then reads the log, the widths or the widgets. The strip never gets its state from its own
// callbacks: they only write to the log, so a change shows up only once the test hands it in.
class StripFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The texture would add variation to the flat colours that the pixel tests measure. The
        // setting is shared by the whole process, so TearDown turns it on again.
        TesselAppearanceSettings::shared().setBackgroundTextureEnabled(false);
        window = std::make_unique<QWidget>();
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, Qt::black);
        palette.setColor(QPalette::WindowText, Qt::white);
        // The pixel tests calculate from this grey of 40 as the header's base, and from the black
        // window behind it.
        palette.setColor(QPalette::Base, QColor(40, 40, 40));
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        window->resize(700, 300);
        // The window is the parent and deletes the strip, which is why the member is a plain
        // pointer.
        strip = new StripView(window.get());
        strip->setGeometry(0, 0, 700, 264);
        inputs.title = QStringLiteral("Voices");
        inputs.rows = {row(QStringLiteral("a"), QStringLiteral("One")), row(QStringLiteral("b"), QStringLiteral("Two")),
            row(QStringLiteral("c"), QStringLiteral("Three"))};
        inputs.containerTypes = {QStringLiteral("Volume"), QStringLiteral("Pitch")};
        inputs.stripID = QStringLiteral("S1");
        inputs.selectionColour = QColor(0, 0, 255);
        // The inputs go in before the window is shown, so the callbacks are already in place for
        // the first width report.
        apply();
        window->show();
        // A failed ASSERT in SetUp keeps the test body from running, so no test works on a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        // The dragged id is static. A test that stops halfway through a pool drag would otherwise
        // leave it set for the next test.
        PoolDragSession::draggedID.reset();
        TesselAppearanceSettings::shared().setBackgroundTextureEnabled(true);
    }

    // Builds callbacks that turn each report into one line of text, so a test can compare content,
    // order and number of reports in a single check. Flags are written as 1 or 0.
    StripViewCallbacks recording()
    {
        StripViewCallbacks c;
        c.onActivateLayer = [this](const QString &id) { log << QStringLiteral("activate ") + id; };
        c.onAddLayer = [this] { log << QStringLiteral("add"); };
        c.onRemoveLayer = [this](const QString &id) { log << QStringLiteral("remove ") + id; };
        c.onToggleLayerHidden = [this](const QString &id) { log << QStringLiteral("hide ") + id; };
        c.onSetSnap = [this](const QString &id, bool x, double xs, bool y, double ys) {
            log << QStringLiteral("snap %1 %2 %3 %4 %5").arg(id).arg(x).arg(xs).arg(y).arg(ys);
        };
        c.onReorderLayer
            = [this](const QString &id, int to) { log << QStringLiteral("reorder %1 %2").arg(id).arg(to); };
        c.onSetContainerType
            = [this](const QString &id, const QString &t) { log << QStringLiteral("type ") + id + u' ' + t; };
        // The brackets make an empty title visible in the log, as "rename []".
        c.onRenameStrip = [this](const QString &t) { log << QStringLiteral("rename [") + t + u']'; };
        c.onRemoveStrip = [this] { log << QStringLiteral("remove strip"); };
        c.onLoadSelection = [this](const QString &id) { log << QStringLiteral("load ") + id; };
        // Only the object "ok" is accepted. Any other id stands for something the layer refuses.
        c.canAcceptPoolObject = [](const QString &object, const QString &) { return object == QStringLiteral("ok"); };
        c.onLiveResizeHeight = [this](std::optional<double> h) {
            // An empty height means that the live resize is over.
            log << (h ? QStringLiteral("live %1").arg(*h) : QStringLiteral("live none"));
        };
        c.onResizeHeight = [this](double h) { log << QStringLiteral("height %1").arg(h); };
        c.onZoomValueIn = [this] { log << QStringLiteral("zoom in"); };
        c.onZoomValueOut = [this] { log << QStringLiteral("zoom out"); };
        c.onResetValueWindow = [this] { log << QStringLiteral("reset"); };
        // Left unset, this callback makes the strip hide its bird's-eye button. The flag is read
        // when the callbacks are built, so changing it has no effect before the next apply().
        if (withBirdsEye)
            c.onBirdsEye = [this] { log << QStringLiteral("birds eye"); };
        c.onToggleShowGrid = [this](bool on) { log << QStringLiteral("grid %1").arg(on); };
        // Widths go to a list of their own, because a report caused by layout would otherwise
        // disturb the exact comparisons of the log.
        c.onControlsMinimumWidth = [this](double w) { widths << w; };
        return c;
    }

    void apply() { strip->setInputs(inputs, recording()); }

    // Returns null for an id that has no cell, for example after its row was removed.
    LayerCell *cell(const char *id) const { return strip->cell(QString::fromLatin1(id)); }

    std::unique_ptr<QWidget> window;
    StripView *strip = nullptr;
    StripViewInputs inputs;
    bool withBirdsEye = true;
    QStringList log;
    QList<double> widths;
};

TEST(StripValues, ConstantsAndRows)
{
    EXPECT_EQ(tesselDefaultStripHeight, 264);
    EXPECT_EQ(tesselStripHeightRange.lower, 60);
    EXPECT_EQ(tesselStripHeightRange.upper, 600);
    EXPECT_EQ(tesselStripControlsWidth, 168);
    EXPECT_EQ(tesselCollapsedGutter, 22);
    EXPECT_EQ(tesselHeaderRowHeight, 22);
    EXPECT_EQ(tesselStripToolbarRowHeight, 24);
    EXPECT_EQ(tesselTransportBarHeight, 52);
    EXPECT_EQ(tesselScrollBarRowHeight, 22);
    EXPECT_EQ(tesselDividerColour(), QColor::fromRgbF(65 / 255.0f, 65 / 255.0f, 65 / 255.0f));
    EXPECT_EQ(TesselIconWeight::filledToggleOpacity, 0.7);
    EXPECT_EQ(ControlsMinWidthKey::reduce(ControlsMinWidthKey::defaultValue, 0), 0);
    // Two rows that differ in the unit alone must not compare equal.
    LayerRow other = row(QStringLiteral("a"), QStringLiteral("One"));
    other.snapYUnit = QStringLiteral("Hz");
    EXPECT_NE(other, row(QStringLiteral("a"), QStringLiteral("One")));
}

// A destination is an insertion index counted before the dragged item is taken out. Moving down
// therefore lands one past the target, and moving up lands on the target's own index: a over c
// gives 2 + 1 = 3, and c over a gives 0. Dragging onto itself, dragging nothing or naming an
// unknown id gives no destination.
TEST(StripValues, ReorderDestinationsAndTheSafetyNet)
{
    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    struct Case
    {
        std::optional<QString> dragged;
        QString target;
        std::optional<int> to;
    };
    const Case cases[] = {{QStringLiteral("a"), QStringLiteral("c"), 3}, {QStringLiteral("c"), QStringLiteral("a"), 0},
        {QStringLiteral("b"), QStringLiteral("c"), 3}, {QStringLiteral("b"), QStringLiteral("a"), 0},
        {QStringLiteral("a"), QStringLiteral("b"), 2}, {QStringLiteral("a"), QStringLiteral("a"), std::nullopt},
        {std::nullopt, QStringLiteral("b"), std::nullopt}, {QStringLiteral("z"), QStringLiteral("b"), std::nullopt},
        {QStringLiteral("a"), QStringLiteral("z"), std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(reorderDestination(abc, c.dragged, c.target), c.to)
            << c.dragged.value_or(QStringLiteral("-")).toStdString() << c.target.toStdString();
    // Top to bottom: b is entered first, then, with the list now b a c, c.
    EXPECT_EQ(reorderDestination({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}, QStringLiteral("a"),
                  QStringLiteral("c")),
        3);

    struct Net
    {
        DragEventKind kind;
        double after;
        bool ends;
    };
    // Drag events go on arriving for a moment after a drag began or moved, so they count as its
    // end only after more than 0.25 seconds. The other listed input ends it at once, except the
    // kind "other", which does not even after 9 seconds.
    const Net nets[] = {{DragEventKind::leftMouseDragged, 0.2, false}, {DragEventKind::leftMouseDragged, 0.25, false},
        {DragEventKind::leftMouseDragged, 0.3, true}, {DragEventKind::keyDown, 0, true},
        {DragEventKind::leftMouseUp, 0.01, true}, {DragEventKind::scrollWheel, 0.1, true},
        {DragEventKind::mouseMoved, 0.1, true}, {DragEventKind::other, 9, false}};
    for (const Net &n : nets)
        EXPECT_EQ(DragSafetyNet::ends(n.kind, 100 + n.after, 100), n.ends) << int(n.kind) << " " << n.after;
    // A mouse move carries no button of its own, so the held buttons decide between a drag and a
    // plain move.
    EXPECT_EQ(DragSafetyNet::kindOf(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton), DragEventKind::leftMouseDragged);
    EXPECT_EQ(DragSafetyNet::kindOf(QEvent::MouseMove, Qt::NoButton, {}), DragEventKind::mouseMoved);
    EXPECT_EQ(DragSafetyNet::kindOf(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton),
        DragEventKind::rightMouseDown);
    // Releasing the right button is classed as "other", so it does not count as the end of a drag.
    EXPECT_EQ(DragSafetyNet::kindOf(QEvent::MouseButtonRelease, Qt::RightButton, {}), DragEventKind::other);
    EXPECT_EQ(DragSafetyNet::kindOf(QEvent::Wheel, Qt::NoButton, {}), DragEventKind::scrollWheel);
}

// Every target gets its own delegate, but all of them point to the same dragging id. That shared
// id is how a drop on one strip ends the drag for the others.
TEST(StripDropDelegate, ReordersStripsLiveAndEndsAtTheDrop)
{
    std::optional<QString> dragging = QStringLiteral("a");
    QList<std::pair<QString, int>> moves;
    const QStringList strips{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    auto delegate = [&](const QString &target) {
        return StripDropDelegate{target, strips, &dragging, [&moves](const QString &id, int to) {
                                     moves.append({id, to});
                                 }};
    };
    // Entering the dragged strip itself moves nothing, so the only move recorded is the one over
    // c, to index 2 + 1 = 3.
    delegate(QStringLiteral("a")).entered();
    delegate(QStringLiteral("c")).entered();
    EXPECT_EQ(moves, (QList<std::pair<QString, int>>{{QStringLiteral("a"), 3}}));
    QMimeData mime;
    mime.setText(QStringLiteral("a"));
    EXPECT_TRUE(StripDropDelegate::validate(&mime));
    // A pool drag is recognised by the session's static id and not by the mime data, which stays
    // the same here.
    PoolDragSession::draggedID = QStringLiteral("POOL");
    EXPECT_FALSE(StripDropDelegate::validate(&mime));
    // This test runs without the fixture, so it has to clear the static id itself.
    PoolDragSession::draggedID.reset();
    EXPECT_FALSE(StripDropDelegate::validate(nullptr));
    // The drop clears the shared id. That is why entering b afterwards adds no second move.
    EXPECT_TRUE(delegate(QStringLiteral("b")).perform());
    EXPECT_FALSE(dragging);
    delegate(QStringLiteral("b")).entered();
    EXPECT_EQ(moves.size(), 1) << "nothing dragged: nothing moves";
}

TEST_F(StripFixture, HeaderControlsReportOnce)
{
    EXPECT_EQ(strip->shownTitle(), QStringLiteral("Voices"));
    // The buttons are clicked in the order in which the log is expected.
    for (auto *button : {strip->addLayerButton(), strip->removeStripButton(), strip->zoomOutButton(),
             strip->zoomInButton(), strip->resetButton(), strip->birdsEyeButton()})
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(log,
        (QStringList{QStringLiteral("add"), QStringLiteral("remove strip"), QStringLiteral("zoom out"),
            QStringLiteral("zoom in"), QStringLiteral("reset"), QStringLiteral("birds eye")}));
    EXPECT_EQ(strip->addLayerButton()->toolTip(), QStringLiteral("Add a layer"));
    EXPECT_EQ(strip->resetButton()->toolTip(), QStringLiteral("Reset the Y-axis range and strip height"));
    EXPECT_EQ(
        strip->birdsEyeButton()->toolTip(), QStringLiteral("Bird's eye: fit the Y-axis range to this strip's events"));

    // The grid switch: disabled and outlined without a grid, filled at 0.7 when shown and available.
    log.clear();
    // The grid is wanted but not available yet, and availability wins: the symbol stays outlined
    // at full opacity.
    inputs.showGrid = true;
    apply();
    EXPECT_FALSE(strip->gridButton()->isEnabled());
    EXPECT_EQ(strip->gridButton()->symbol(), QStringLiteral("square.grid.2x2"));
    EXPECT_EQ(strip->gridButton()->iconOpacity(), 1);
    inputs.gridAvailable = true;
    apply();
    EXPECT_EQ(strip->gridButton()->symbol(), QStringLiteral("square.grid.2x2.fill"));
    EXPECT_EQ(strip->gridButton()->iconOpacity(), 0.7);
    QTest::mouseClick(strip->gridButton(), Qt::LeftButton);
    // The click asks for the opposite of the state handed in, here off, logged as 0.
    EXPECT_EQ(log, QStringList{QStringLiteral("grid 0")});

    // Without a bird's-eye callback the toolbar is one button and one spacing narrower.
    const int wide = strip->toolbar()->sizeHint().width();
    withBirdsEye = false;
    apply();
    EXPECT_FALSE(strip->birdsEyeButton()->isVisible());
    EXPECT_EQ(strip->toolbar()->sizeHint().width(), wide - 16 - 8);
}

// Follows the editor through accepting, cancelling and an empty title. The strip reports the typed
// text but goes on showing the title from its inputs, so each new edit starts from that title and
// not from what was typed before.
TEST_F(StripFixture, TitleEditsInPlace)
{
    QTest::mouseDClick(strip->titleLabel(), Qt::LeftButton);
    ASSERT_TRUE(strip->isEditingTitle());
    QLineEdit *editor = strip->titleEditor();
    EXPECT_TRUE(editor->isVisible());
    // The whole title is selected on opening, so the typed text replaces it instead of being added
    // to it.
    EXPECT_EQ(editor->selectedText(), QStringLiteral("Voices"));
    QTest::keyClicks(editor, QStringLiteral("Choir"));
    inputs.title = QStringLiteral("Elsewhere");
    apply();
    EXPECT_EQ(editor->text(), QStringLiteral("Choir")) << "a new title leaves the open editor alone";
    QTest::mouseClick(strip->zoomInButton(), Qt::LeftButton);
    EXPECT_TRUE(strip->isEditingTitle()) << "a click elsewhere keeps the editor open";
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(strip->isEditingTitle());
    EXPECT_EQ(log, (QStringList{QStringLiteral("zoom in"), QStringLiteral("rename [Choir]")}));

    log.clear();
    QTest::mouseDClick(strip->titleLabel(), Qt::LeftButton);
    QTest::keyClicks(strip->titleEditor(), QStringLiteral("Lost"));
    // Escape reports nothing. The log checked below holds only the later Return, so a rename to
    // "Lost" would be noticed there.
    QTest::keyClick(strip->titleEditor(), Qt::Key_Escape);
    EXPECT_FALSE(strip->isEditingTitle());
    QTest::mouseDClick(strip->titleLabel(), Qt::LeftButton);
    EXPECT_EQ(strip->titleEditor()->text(), QStringLiteral("Elsewhere")) << "starts again from the title";
    QTest::keyClick(strip->titleEditor(), Qt::Key_Return);
    EXPECT_EQ(log, QStringList{QStringLiteral("rename [Elsewhere]")}) << "unchanged titles are reported too";

    log.clear();
    inputs.title.clear();
    apply();
    // The fallback name is for display only. The editor opens empty with a placeholder, so
    // pressing Return does not turn the fallback into a real title.
    EXPECT_EQ(strip->shownTitle(), QStringLiteral("Strip"));
    QTest::mouseDClick(strip->titleLabel(), Qt::LeftButton);
    EXPECT_TRUE(strip->titleEditor()->text().isEmpty());
    EXPECT_EQ(strip->titleEditor()->placeholderText(), QStringLiteral("strip"));
    QTest::keyClick(strip->titleEditor(), Qt::Key_Return);
    EXPECT_EQ(log, QStringList{QStringLiteral("rename []")});
}

// The log starts with the unchanged height of 264. Moving from y 3 to y 23 adds 20 and gives 284.
// Moving up to y -400 is 403 pixels above the press, and 264 - 403 is far below the range, so it
// is held at 60.
TEST_F(StripFixture, HeightHandleReportsLiveThenFinal)
{
    QWidget *handle = strip->resizeHandle();
    EXPECT_EQ(handle->height(), 6);
    // QRect::bottom() is the last row inside the rectangle, hence the height minus 1.
    EXPECT_EQ(handle->geometry().bottom(), strip->height() - 1);
    EXPECT_EQ(handle->cursor().shape(), Qt::SizeVerCursor);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(50, 3));
    QTest::mouseMove(handle, QPoint(50, 23));
    // The pane hands the live height back: the base stays the height at the first change.
    inputs.height = 284;
    apply();
    QTest::mouseMove(handle, QPoint(50, -400));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(50, -400));
    // The final height is reported before the live one is withdrawn, so the caller has the new
    // height in hand when the live value goes away.
    EXPECT_EQ(log,
        (QStringList{QStringLiteral("live 264"), QStringLiteral("live 284"), QStringLiteral("live 60"),
            QStringLiteral("height 60"), QStringLiteral("live none")}));

    log.clear();
    // A height outside the range is brought back by a press alone: without any movement, 700 is
    // reported as 600.
    inputs.height = 700;
    apply();
    QTest::mouseClick(strip->resizeHandle(), Qt::LeftButton, {}, QPoint(50, 3));
    EXPECT_EQ(
        log, (QStringList{QStringLiteral("live 600"), QStringLiteral("height 600"), QStringLiteral("live none")}));
}

TEST_F(StripFixture, GutterWithoutControls)
{
    inputs.showControls = false;
    apply();
    EXPECT_FALSE(strip->header()->isVisible());
    // Without its controls the strip still leaves the collapsed gutter of 22 pixels at the left.
    EXPECT_EQ(strip->contentFrame()->x(), 22);
    inputs.showControls = true;
    inputs.controlsWidth = 200;
    // The right panel takes its room from the other side, so the content must still begin where
    // the header ends, at 200.
    inputs.rightPanelWidth = 300;
    inputs.showRightPanel = true;
    apply();
    EXPECT_EQ(strip->header()->width(), 200);
    EXPECT_EQ(strip->contentFrame()->x(), 200);
}

// Goes through the parts of a cell one after the other, clearing the log between them. The order
// matters, because inputs changed in one part stay in force for the next: row a keeps the type
// "Spectrum" to the end.
TEST_F(StripFixture, LayerCellsShowAndReport)
{
    EXPECT_EQ(cell("a")->numberLabel()->text(), QStringLiteral("1"));
    EXPECT_EQ(cell("c")->numberLabel()->text(), QStringLiteral("3"));
    EXPECT_TRUE(cell("a")->grip()->isActive());
    EXPECT_EQ(cell("a")->grip()->toolTip(), QStringLiteral("Drag to reorder"));
    EXPECT_EQ(cell("a")->removeButton()->toolTip(), QStringLiteral("Remove this layer"));
    EXPECT_EQ(cell("a")->hideButton()->text(), QStringLiteral("Hide"));
    EXPECT_EQ(cell("a")->hideButton()->toolTip(), QStringLiteral("Hide this layer"));
    EXPECT_FALSE(cell("a")->loadButton()->isVisible());

    // Name and number both activate the layer. Remove and Hide must not, or the log would hold
    // additional "activate" lines.
    QTest::mouseClick(cell("b")->nameLabel(), Qt::LeftButton);
    QTest::mouseClick(cell("b")->numberLabel(), Qt::LeftButton);
    QTest::mouseClick(cell("b")->removeButton(), Qt::LeftButton);
    QTest::mouseClick(cell("c")->hideButton(), Qt::LeftButton);
    EXPECT_EQ(log,
        (QStringList{QStringLiteral("activate b"), QStringLiteral("activate b"), QStringLiteral("remove b"),
            QStringLiteral("hide c")}));

    // The type menu: "—" for a type not offered; choosing the shown type reports it too.
    log.clear();
    inputs.rows[0].typeName = QStringLiteral("Spectrum");
    apply();
    TesselSmallMenu *menu = cell("a")->typeMenu();
    EXPECT_EQ(menu->trigger()->text(), QStringLiteral("\u2014"));
    EXPECT_EQ(cell("b")->typeMenu()->trigger()->text(), QStringLiteral("Volume"));
    menu->open();
    ASSERT_NE(menu->list(), nullptr);
    const QList<QAbstractButton *> options = menu->list()->findChildren<QAbstractButton *>();
    // There are just the two container types, with no entry for the missing "Spectrum".
    ASSERT_EQ(options.size(), 2);
    QTest::mouseClick(options[0], Qt::LeftButton);
    cell("b")->typeMenu()->open();
    // Row b already shows "Volume", so this click chooses the current type again.
    QTest::mouseClick(cell("b")->typeMenu()->list()->findChildren<QAbstractButton *>()[0], Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{QStringLiteral("type a Volume"), QStringLiteral("type b Volume")}));

    // Load: shown only when offered, disabled without a selection, with its help.
    log.clear();
    inputs.showLoadButton = true;
    inputs.loadButtonHelp = QStringLiteral("Select something in the tree first");
    apply();
    // Showing the button and enabling it are separate inputs. The help text has to be readable on
    // the disabled button too, since it explains why nothing can be loaded.
    EXPECT_TRUE(cell("a")->loadButton()->isVisible());
    EXPECT_FALSE(cell("a")->loadButton()->isEnabled());
    EXPECT_EQ(cell("a")->loadButton()->toolTip(), QStringLiteral("Select something in the tree first"));
    inputs.canLoadSelection = true;
    apply();
    QTest::mouseClick(cell("c")->loadButton(), Qt::LeftButton);
    EXPECT_EQ(log, QStringList{QStringLiteral("load c")});

    // A hidden layer offers Show; an empty unit leaves out the snap button and narrows the row.
    const double withSnap = cell("b")->typeRowWidth();
    inputs.rows[1].hidden = true;
    inputs.rows[1].snapYUnit.clear();
    apply();
    EXPECT_EQ(cell("b")->hideButton()->text(), QStringLiteral("Show"));
    EXPECT_EQ(cell("b")->hideButton()->toolTip(), QStringLiteral("Show this layer"));
    EXPECT_FALSE(cell("b")->snapButton()->isVisible());
    EXPECT_LT(cell("b")->typeRowWidth(), withSnap);

    // Each cell keeps its last measure: it must follow a row shown again and the text-size
    // adjustment, which changes every row without new inputs.
    inputs.rows[1].hidden = false;
    inputs.rows[1].snapYUnit = QStringLiteral("dB");
    apply();
    EXPECT_EQ(cell("b")->typeRowWidth(), withSnap);
    // A Hide/Show flip alone shifts the kept measure by the label's change instead of measuring:
    // it must equal a fresh measure of the row each way.
    const auto measured = [&] { return cell("b")->typeRow()->sizeHint().width() + 2.0 * LayerCell::marginX; };
    // The row starts out visible, so each step is a real flip. Going round twice would expose an
    // error that adds up from one flip to the next.
    for (const bool hidden : {true, false, true, false}) {
        inputs.rows[1].hidden = hidden;
        apply();
        EXPECT_EQ(cell("b")->typeRowWidth(), measured()) << "hidden " << hidden;
    }
    EXPECT_EQ(cell("b")->typeRowWidth(), withSnap);
    // No apply() follows: the cell has to drop its kept measure because of the font change alone.
    TesselFontScope::install(strip)->setAdjustment(4);
    EXPECT_GT(cell("b")->typeRowWidth(), withSnap);
}

// Cells belong to layer ids, not to positions. The counter shows whether a change reused a cell or
// built a new one, and only an id not seen before may raise it.
TEST_F(StripFixture, OneLayerHasAnInertGripAndCellsSurviveNewInputs)
{
    const int made = strip->cellsMade();
    EXPECT_EQ(made, 3);
    inputs.rows[1].name = QStringLiteral("Renamed");
    apply();
    EXPECT_EQ(strip->cellsMade(), made) << "a changed row keeps its cell";
    EXPECT_EQ(cell("b")->nameLabel()->text(), QStringLiteral("Renamed"));
    LayerCell *kept = cell("c");
    // The rows in the braces are copied before the assignment starts, so the list can be rebuilt
    // from its own elements. The new order is c, a, b and then the added d.
    inputs.rows = {inputs.rows[2], inputs.rows[0], inputs.rows[1], row(QStringLiteral("d"), QStringLiteral("Four"))};
    apply();
    EXPECT_EQ(strip->cellsMade(), made + 1);
    // The same pointer shows that the cell moved along with its layer. A rebuilt cell would lose
    // things like an open popover.
    EXPECT_EQ(cell("c"), kept);
    EXPECT_EQ(kept->numberLabel()->text(), QStringLiteral("1"));
    // The positions are read without running the event loop, so the cells must already be in their
    // new places at this point.
    EXPECT_LT(kept->y(), cell("a")->y());

    inputs.rows = {row(QStringLiteral("a"), QStringLiteral("One"))};
    apply();
    EXPECT_EQ(cell("b"), nullptr);
    // With a single layer there is nothing to reorder, so the grip gives no hint either: no
    // tooltip and no cursor of its own.
    EXPECT_FALSE(cell("a")->grip()->isActive());
    EXPECT_TRUE(cell("a")->grip()->toolTip().isEmpty());
    EXPECT_FALSE(cell("a")->grip()->testAttribute(Qt::WA_SetCursor));
    QTest::mouseClick(cell("a")->removeButton(), Qt::LeftButton);
    EXPECT_EQ(log, QStringList{QStringLiteral("remove a")}) << "the only layer can be removed too";
}

// Sends drag events directly to the cells instead of running a real drag. The mime text is "a"
// throughout, so what differs between the calls is the state of the strip and of the pool session.
TEST_F(StripFixture, LiveReorderThroughTheCellsDropHandling)
{
    auto enter = [](QWidget *target) {
        QMimeData mime;
        mime.setText(QStringLiteral("a"));
        QDragEnterEvent event(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    // The text names a real layer, but without beginLayerDrag the cell must not treat it as its
    // own drag.
    EXPECT_FALSE(enter(cell("c"))) << "no layer drag of this strip: left to the strip";
    EXPECT_TRUE(log.isEmpty());

    strip->beginLayerDrag(QStringLiteral("a"));
    EXPECT_DOUBLE_EQ(cell("a")->look().dimming(), 0.4);
    // The dragged cell accepts the drag over itself without reporting a move. Only c leads to a
    // report, with index 2 + 1 = 3.
    EXPECT_TRUE(enter(cell("a")));
    EXPECT_TRUE(enter(cell("c")));
    // The layer drag is still running here, so this shows that a pool drag takes precedence over
    // it.
    PoolDragSession::draggedID = QStringLiteral("POOL");
    EXPECT_FALSE(enter(cell("b"))) << "a pool drag never reorders";
    PoolDragSession::draggedID.reset();
    EXPECT_EQ(log, QStringList{QStringLiteral("reorder a 3")});

    QMimeData mime;
    mime.setText(QStringLiteral("a"));
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
    // The drop lands on a cell other than the last one entered. It still ends the drag, and the
    // dragged cell returns to full strength.
    QApplication::sendEvent(cell("b"), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(strip->draggingLayerID());
    EXPECT_DOUBLE_EQ(cell("a")->look().dimming(), 1);

    // A strip drag over a layer cell reaches the strip's own reorder.
    std::optional<QString> draggingStrip = QStringLiteral("S0");
    strip->setStripDropDelegate(StripDropDelegate{QStringLiteral("S1"), {QStringLiteral("S0"), QStringLiteral("S1")},
        &draggingStrip, [this](const QString &id, int to) { log << QStringLiteral("strip %1 %2").arg(id).arg(to); }});
    QMimeData stripMime;
    stripMime.setText(QStringLiteral("S0"));
    // The cell does not accept this drag, and a drag-enter event that is not accepted goes on to
    // the parent widget. S0 over S1 then gives 1 + 1 = 2.
    QDragEnterEvent overCell(QPoint(5, 5), Qt::MoveAction, &stripMime, Qt::LeftButton, {});
    QApplication::sendEvent(cell("b"), &overCell);
    EXPECT_TRUE(overCell.isAccepted()) << "taken by the strip, through the cell";
    EXPECT_EQ(log.last(), QStringLiteral("strip S0 2"));
}

// The border needs four things at once: the hover is over a layer, that layer is this one, the
// strip id matches and the object is accepted. Each case after the second breaks one of them. Cell
// a is checked every time, so a border on the wrong cell is caught.
TEST_F(StripFixture, PoolDropBorderFollowsTheHover)
{
    struct Case
    {
        std::optional<StripPoolHover> hover;
        bool highlighted;
    };
    const Case cases[] = {{std::nullopt, false},
        {StripPoolHover{QStringLiteral("ok"), StripDropTarget::layer(QStringLiteral("S1"), QStringLiteral("b"))}, true},
        {StripPoolHover{QStringLiteral("no"), StripDropTarget::layer(QStringLiteral("S1"), QStringLiteral("b"))},
            false},
        {StripPoolHover{QStringLiteral("ok"), StripDropTarget::strip(QStringLiteral("S1"))}, false},
        {StripPoolHover{QStringLiteral("ok"), StripDropTarget::layer(QStringLiteral("S2"), QStringLiteral("b"))},
            false}};
    for (const Case &c : cases) {
        strip->setPoolHover(c.hover);
        EXPECT_EQ(cell("b")->look().poolDropHighlight, c.highlighted);
        EXPECT_FALSE(cell("a")->look().poolDropHighlight);
    }
    // The hover stays set while the strip id is removed, so the highlight has to be worked out
    // again from the new inputs.
    strip->setPoolHover(cases[1].hover);
    inputs.stripID.reset();
    apply();
    EXPECT_FALSE(cell("b")->look().poolDropHighlight) << "no strip id, no border";
}

// Every report carries all four snap values, not just the one that was changed, so the caller can
// store it as it is.
TEST_F(StripFixture, SnapPopoverReportsTheWholeSetting)
{
    SnapButton *button = cell("a")->snapButton();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Snap"));
    QTest::mouseClick(button, Qt::LeftButton);
    SnapPopover *popover = button->popover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    EXPECT_EQ(popover->yUnit()->text(), QStringLiteral("dB"));
    EXPECT_FALSE(popover->xStep()->isEnabled());
    EXPECT_EQ(popover->xStep()->text(), QStringLiteral("100")) << "shown while off";
    EXPECT_EQ(popover->xStep()->width(), 56);
    QTest::mouseClick(popover->xBox(), Qt::LeftButton);
    // The first click was never handed back as input. The second report therefore still has X off,
    // and it switches Y from on to off.
    QTest::mouseClick(popover->yBox(), Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{QStringLiteral("snap a 1 100 1 0.5"), QStringLiteral("snap a 0 100 0 0.5")}))
        << "both take their other values from the row handed in";

    log.clear();
    // The popover stays open while new inputs arrive, and its fields follow them.
    inputs.rows[0].snapXEnabled = true;
    apply();
    // Typing into a disabled field would have no effect, so the test stops here if the step has
    // not been enabled.
    ASSERT_TRUE(popover->xStep()->isEnabled());
    popover->xStep()->setFocus();
    popover->xStep()->selectAll();
    QTest::keyClicks(popover->xStep(), QStringLiteral("250"));
    QTest::keyClick(popover->xStep(), Qt::Key_Return);
    EXPECT_EQ(log, QStringList{QStringLiteral("snap a 1 250 1 0.5")});
}

// Opens a new popover for each case. The reported step of 40 is never handed back, so every
// popover starts from the same row with X on at step 100.
TEST_F(StripFixture, SnapPopoverTakesReturnAsDoneAndEscapeAsCancel)
{
    SnapButton *button = cell("a")->snapButton();
    inputs.rows[0].snapXEnabled = true;
    apply();
    struct Case
    {
        const char *what;
        /// Where the keyboard is: the X box, or the X step with a step typed and not yet taken.
        bool typing;
        Qt::Key key;
        // An empty list means the key must close the popover without any report.
        QStringList reported;
    };
    const Case cases[] = {
        {"Return on a box ends the popover", false, Qt::Key_Return, {}},
        {"Enter on a box ends it too", false, Qt::Key_Enter, {}},
        {"Return takes the typed step and ends it", true, Qt::Key_Return, {QStringLiteral("snap a 1 40 1 0.5")}},
        {"Escape drops the typed step", true, Qt::Key_Escape, {}},
        {"Escape on a box ends it", false, Qt::Key_Escape, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        // The guarded pointer turns null once the popover is deleted, so the wait below can detect
        // that without touching a dead object.
        QPointer<SnapPopover> popover = button->popover();
        ASSERT_TRUE(popover);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
        QWidget *focused = popover->xBox();
        if (c.typing) {
            focused = popover->xStep();
            focused->setFocus();
            popover->xStep()->selectAll();
            QTest::keyClicks(popover->xStep(), QStringLiteral("40"));
        } else {
            focused->setFocus();
        }
        QTest::keyClick(focused, c.key);
        // It goes away as it closes; the next click makes a new one.
        QTRY_VERIFY(!popover);
        EXPECT_EQ(log, c.reported);
    }
}

TEST_F(StripFixture, ReportsTheWidestRowOfTheHeader)
{
    // The first report came during SetUp, before the test body began.
    ASSERT_FALSE(widths.isEmpty());
    double cells = 0;
    for (const char *id : {"a", "b", "c"})
        cells = std::max(cells, cell(id)->typeRowWidth());
    // The header needs the widest of its rows, whether that is the toolbar or one of the layers.
    EXPECT_EQ(strip->controlsMinimumWidth(), std::max<double>(cells, strip->toolbar()->sizeHint().width()));
    auto *wide = new QLabel(QStringLiteral("a player row far wider than any toolbar or layer row"));
    strip->setPlayerRow(wide);
    // Guards the test itself: if the label were narrow, the toolbar or a layer row could decide
    // the width instead.
    ASSERT_GT(wide->sizeHint().width(), 200);
    EXPECT_EQ(widths.last(), wide->sizeHint().width() + 12) << "a wide player row widens the header";
    // The strip lets go of the row without deleting it, so the test still owns the label and
    // deletes it afterwards.
    strip->setPlayerRow(nullptr);
    delete wide;
}

// A long layer name is elided in its cell: the header keeps its width and the Load button stays in view.
TEST_F(StripFixture, ALongLayerNameIsElidedBeforeTheButtons)
{
    // Taken with the short name. A cell that counted the full name in its minimum would raise this
    // value.
    const double before = strip->controlsMinimumWidth();
    inputs.rows[1].name = QStringLiteral("a layer whose name runs on far past any header width ").repeated(3);
    apply();
    // Lets pending layout work finish before any geometry or shown text is read.
    QApplication::processEvents();
    EXPECT_EQ(strip->controlsMinimumWidth(), before);
    LayerCell *named = cell("b");
    EXPECT_LE(named->width(), strip->width()) << "the cell keeps to the strip's header";
    TesselButton *load = named->loadButton();
    const int loadRight = load->mapTo(window.get(), QPoint(load->width(), 0)).x();
    EXPECT_LE(loadRight, window->width()) << "the Load button stays in view";
    EXPECT_LT(named->nameLabel()->text().size(), inputs.rows[1].name.size()) << "elided";
}

// Puts the layers into three states at once: a is being dragged, b is hidden with a pool object
// over it, and c is active. All colours come from a single grab, so the effects are checked side
// by side.
TEST_F(StripFixture, LooksReadFromPixels)
{
    inputs.rows = {row(QStringLiteral("a"), QStringLiteral("One")),
        row(QStringLiteral("b"), QStringLiteral("Two"), true), row(QStringLiteral("c"), QStringLiteral("Three"))};
    inputs.activeID = QStringLiteral("c");
    apply();
    strip->beginLayerDrag(QStringLiteral("a"));
    strip->setPoolHover(
        StripPoolHover{QStringLiteral("ok"), StripDropTarget::layer(QStringLiteral("S1"), QStringLiteral("b"))});
    QApplication::processEvents();
    const QImage image = strip->grab().toImage();
    auto probe = [&](const char *id) {
        LayerCell *c = cell(id);
        // Halfway across and two rows down, the sample hits the cell's background above its text
        // and buttons.
        return pixel(image, c->mapTo(strip, QPoint(c->width() / 2, 2)));
    };
    // Tint white 0.05 over the base grey 40, dimmed 0.4 (dragged) and 0.55 (hidden).
    EXPECT_NEAR(probe("a").red(), 40 + 215 * 0.05 * 0.4, 2);
    EXPECT_NEAR(probe("b").red(), 40 + 215 * 0.05 * 0.55, 2);
    // Active: base, then the selection colour at 0.82.
    EXPECT_NEAR(probe("c").red(), 40 * 0.18, 2);
    EXPECT_NEAR(probe("c").blue(), 40 * 0.18 + 255 * 0.82, 2);
    // The pool-drop border of the hidden layer keeps full strength.
    LayerCell *hidden = cell("b");
    // Column 0 at half height lies on the left border. Dimmed by 0.55 like the rest of the cell,
    // its blue would fall well short of 250.
    const QColor border = pixel(image, hidden->mapTo(strip, QPoint(0, hidden->body()->height() / 2)));
    EXPECT_GE(border.blue(), 250);
    EXPECT_LE(border.red(), 5);
}

TEST_F(StripFixture, DraggedStripDimsUnderFullRules)
{
    // A single layer leaves the lower part of the header free, so the header sample hits the plain
    // background.
    inputs.rows = {row(QStringLiteral("a"), QStringLiteral("One"))};
    apply();
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::red);
    content->setPalette(palette);
    strip->setContent(content);
    QApplication::processEvents();
    const QPoint inHeader(100, 200);
    const QPoint inContent(400, 100);
    const QImage plain = strip->grab().toImage();
    // The undimmed values are checked first, so the later ones show the effect of the dimming and
    // not of a misplaced sample.
    EXPECT_NEAR(pixel(plain, inHeader).red(), 40, 2);
    EXPECT_EQ(pixel(plain, inContent).red(), 255);
    inputs.isBeingDragged = true;
    apply();
    QApplication::processEvents();
    const QImage dimmed = strip->grab().toImage();

    // At 0.4 over the black window the grey becomes 40 * 0.4 = 16 and the red content 255 * 0.4 =
    // 102.
    EXPECT_NEAR(pixel(dimmed, inHeader).red(), 16, 2);
    EXPECT_NEAR(pixel(dimmed, inContent).red(), 102, 2);
    // The rules in the first and last row keep their 65 across header and content. Dimmed with the
    // rest they would read 26.
    for (int y : {0, strip->height() - 1}) {
        EXPECT_EQ(pixel(dimmed, QPoint(100, y)), QColor(65, 65, 65)) << y;
        EXPECT_EQ(pixel(dimmed, QPoint(400, y)), QColor(65, 65, 65)) << y;
    }
}

TEST(LayerCell, RemoveSymbolHeightIsTheLineHeight)
{
    QFont font;
    // The expected height is worked out from the same font size of 9 pixels, with the leading
    // added before rounding.
    font.setPixelSize(9);
    const QFontMetricsF metrics(font);
    EXPECT_EQ(LayerCell::removeSymbolMinimumHeight(), int(std::round(metrics.height() + metrics.leading())));
    EXPECT_GE(LayerCell::removeSymbolMinimumHeight(), 10);
}

TEST(SnapIcon, StrokesForEachAxis)
{
    struct Case
    {
        bool x, y;
        bool vertical, horizontal;
    };
    const Case cases[] = {
        {false, false, false, false}, {true, false, true, false}, {false, true, false, true}, {true, true, true, true}};
    for (const Case &c : cases) {
        const QImage image = SnapIcon::image(c.x, c.y, Qt::white, 1).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.size(), QSize(12, 12));
        EXPECT_GT(qAlpha(image.pixel(0, 0)), 0) << "the box";
        // The middle of a 12 pixel icon falls between pixels 5 and 6, so a stroke may be found on
        // either. Row 3 lies away from the horizontal stroke, and column 3 below lies away from
        // the vertical one, so each probe sees only its own line.
        EXPECT_EQ(qAlpha(image.pixel(6, 3)) > 0 || qAlpha(image.pixel(5, 3)) > 0, c.vertical);
        EXPECT_EQ(qAlpha(image.pixel(3, 6)) > 0 || qAlpha(image.pixel(3, 5)) > 0, c.horizontal);
    }
}

} // namespace
