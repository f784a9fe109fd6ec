/*
 * Drives the FFT editor in real windows on small synthetic FFTs and checks what its keys, mouse,
 * menus, drawing, preview and closing do to the editor's state. Most tests go through one path: a
 * fixture puts an FFT into a document, asks DocumentSpectral to edit it, and gets back the
 * controller of the window that opened, from which view, canvas stack and state are reached. The
 * presenter and the close question are process-wide hooks, so the fixture has to be built before
 * an editor opens, and its destructor closes the editor before the document goes. The last test
 * leaves out the window controller and builds state and view straight on an edit session, to look
 * at the controls and the delayed write-back.
 */
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Shell/Views/FileDialogPanelService.h"
#include "TesselApp/Shell/Views/KeyCommandFilters.h"
#include "TesselApp/Shell/Views/LoadProgressWindowController.h"
#include "TesselApp/Shell/Views/TesselSelfHandlingWindows.h"
#include "TesselApp/Spectral/DocumentSpectral.h"
#include "TesselApp/Spectral/FFTPreviewEngine.h"
#include "TesselApp/Spectral/Views/FFTEditorCanvasDrawing.h"
#include "TesselApp/Spectral/Views/FFTEditorCanvasView.h"
#include "TesselApp/Spectral/Views/FFTEditorCursors.h"
#include "TesselApp/Spectral/Views/FFTEditorFields.h"
#include "TesselApp/Spectral/Views/FFTEditorMenu.h"
#include "TesselApp/Spectral/Views/FFTEditorView.h"
#include "TesselApp/Spectral/Views/FFTEditorWindowController.h"
#include "TesselApp/Spectral/Views/FFTEditorWindowPresenter.h"
#include "TesselApp/Spectral/Views/FFTPlayheadLine.h"

#include "TesselUI/ContainerKinds/FFTSpectrogramView.h"
#include "TesselUI/Controls/TesselButton.h"
#include "TesselUI/Controls/TesselGreyToggle.h"
#include "TesselUI/Meters/LevelMeterBar.h"
#include "TesselUI/Timeline/TimeRulerView.h"

#include "TesselCore/ObjectModel/FFT.h"
#include "TesselCore/TCUndoManager.h"
#include "TesselPlayback/OfflineBackend.h"
#include "TesselPlayback/TesselAudioHost.h"

#include "ScopedTrashHome.h"
#include "TesselTestSupport.h"
#include "WindowShortcuts.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSlider>

#include <Menus/MenuMnemonics.h>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using Tool = FFTEditorState::Tool;

/// A saved document with one FFT of 200 frames × 33 bins (64-point FFT, hop 16, 48 kHz), the
/// window presenter installed and the close question answered by the test.
FFTSpectrogramStack *stackOf(FFTEditorWindowController &c)
{
    return c.view()->canvasView()->stack();
}

// The destructor body runs while all members still exist, so the open editor is closed before the
// document, the undo manager and the presenter it was opened with are destroyed. The folder is
// declared first and so is removed last.
struct Fixture
{
    QTemporaryDir folder;
    TesselDocument document;
    TCUndoManager undo;
    FFTEditorWindowPresenter presenter;
    // With Cancel as the starting answer, a window that asks stays open unless the test chooses
    // otherwise.
    FFTEditorWindowController::CloseChoice answer = FFTEditorWindowController::CloseChoice::Cancel;
    int asked = 0;

    Fixture()
    {
        // The document needs a place on disk: its cache folder, Piece.tesselcache, is looked for
        // beside this path by the closing test.
        document.setCurrentDocumentURL(folder.filePath(QStringLiteral("Piece.tessel")));
        document.undoManager = &undo;
        DocumentSpectral::setPresenter(&presenter);
        // The answer is read when the question is asked, not when the hook is set, so a test can
        // change it between two closes and count the questions in between.
        FFTEditorWindowController::setCloseQuestion([this](QWidget *, const QString &, const QString &) {
            ++asked;
            return answer;
        });
    }
    ~Fixture()
    {
        // Runs also when a failed assertion left the test early with its editor still open.
        // Discard has to replace Cancel first, or an editor with unsaved edits would refuse to
        // close.
        if (auto open = FFTEditorWindowController::openEditor()) {
            answer = FFTEditorWindowController::CloseChoice::Discard;
            if (auto *c = FFTEditorWindowController::controller(open->first); c && c->window())
                c->window()->close();
        }
        // The controller goes by a deferred delete. It is carried out here, while the presenter
        // and the undo manager are still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DocumentSpectral::setPresenter(nullptr);
        document.undoManager = nullptr;
    }
    // Builds magnitudes frame by frame, 33 bins to a frame, with a quiet floor of 0.01 and a
    // single loud bin in each frame. With 200 frames the loud bin is 1 at frame 0, 1 + 20 * 30 /
    // 200 = 4 at frame 20, and 30 at frame 199, so it stays inside the 33 bins for any frame count
    // above zero.
    std::shared_ptr<FFT> addFFT(const QString &name, std::int64_t frames = 200)
    {
        std::vector<float> plane(static_cast<std::size_t>(frames * 33), 0.01f);
        for (std::int64_t f = 0; f < frames; ++f)
            plane[static_cast<std::size_t>(f * 33 + 1 + f * 30 / frames)] = 1.0f; // a rising line
        auto fft = TesselObject::make<FFT>();
        fft->setMagnitudeData(TCByteBlock::copy(plane.data(), plane.size() * sizeof(float)));
        // The phase plane has to match the magnitudes in size: one float for each frame and bin,
        // all zero.
        fft->setPhaseData(TCByteBlock::fromByteArray(QByteArray(qsizetype(plane.size() * sizeof(float)), '\0')));
        fft->setBinCount(33);
        fft->setSampleRate(48000);
        fft->dictionary().insert(TCKey("fftSize"), TCValue(qint64(64)));
        fft->dictionary().insert(TCKey("hopSize"), TCValue(qint64(16)));
        fft->setValueForKey(TCValue(name), TCKey("name"));
        document.model().objects().push_back(fft);
        // The FFT was pushed straight into the model's list, so the index has to be reset before
        // the object is looked up by its identity.
        document.resetObjectIndex();
        return fft;
    }
    // Returns null when no editor opened. The expectations in here do not end the test, so each
    // caller asserts the pointer before using it.
    FFTEditorWindowController *open(const QString &name = QStringLiteral("Chirp"), std::int64_t frames = 200)
    {
        auto fft = addFFT(name, frames);
        DocumentSpectral::of(document).editFFT(fft->uuid());
        // The editor is found through the static registry, since editFFT hands nothing back here.
        // The pair's first part is the key to the controller; its second is the name shown.
        const auto editor = FFTEditorWindowController::openEditor();
        EXPECT_TRUE(editor);
        auto *c = editor ? FFTEditorWindowController::controller(editor->first) : nullptr;
        if (c) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(c->window()));
            // The saved or first frame is asked for a turn after the show and the window manager applies
            // it later still: points measured before the size holds land elsewhere after it.
            QSize last;
            // Counts looks in a row that found the same size. The sizes A, A, B, B give 0, 1, 0,
            // 1, so a single late resize starts the count again, and ten means eleven equal looks.
            int steady = 0;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    const QSize now = stackOf(*c)->size();
                    steady = now == last ? steady + 1 : 0;
                    last = now;
                    return steady >= 10;
                },
                2000))
                << "the window's size holds";
        }
        return c;
    }
};

} // namespace

// Follows one editor from opening to closing: the window and its copy, the menus, the refusal of a
// second FFT, and a close that has nothing to ask about.
TEST(FFTEditorWindow, EditFFTOpensTheWorkingCopyInItsOwnWindow)
{
    Fixture f;
    FFTEditorWindowController *c = f.open();
    ASSERT_TRUE(c);
    QMainWindow *window = c->window();
    // The editor works on an object of its own, named after the source with _edit added, and the
    // title shows that name.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("FFT — Chirp_edit"));
    EXPECT_EQ(window->objectName(), QStringLiteral("FFTEditorWindow"));
    EXPECT_GE(window->centralWidget()->width(), 900);
    TesselTest::expectDistinctKeysWithoutSuper(*window,
        {CancelKeyFilter::sequence(), FullScreenKeyFilter::sequence(), PrivateComponentsKeyFilter::sequence()});
    // The measured minimum: the tallest tool settings fit, and the window never asks for more than the screen.
    const int minimum = window->centralWidget()->minimumHeight();
    // The minimum height is measured from the content, so it can only be bounded: above 400, and
    // no more than the screen offers. The minimum width is a fixed 900.
    EXPECT_GT(minimum, 400);
    EXPECT_LE(minimum, window->screen()->availableGeometry().height());
    EXPECT_EQ(window->centralWidget()->minimumWidth(), 900);
    EXPECT_TRUE(TesselSelfHandlingWindows::contains(window));
    EXPECT_EQ(c->state()->session()->object()->valueForKey(u"name").text(), QStringLiteral("Chirp_edit"));

    // Five menus, in order, each with its Alt letter. No application menu: Quit ends Spectrum,
    // Preferences Edits and About Help.
    QStringList menus;
    for (QAction *top : window->menuBar()->actions())
        menus << top->text();
    EXPECT_EQ(menus, (QStringList{"S&pectrum", "&Selection", "&Edits", "&View", "&Help"}));
    // Gives the text, without its mnemonic mark, and the shortcut of a menu's last item, which is
    // where Quit, Preferences and About have to stand.
    const auto last = [&](const QString &menu) {
        const QList<QAction *> items = c->menu()->menu(menu)->actions();
        return std::pair{MenuMnemonics::plain(items.last()->text()), items.last()->shortcut()};
    };
    EXPECT_EQ(
        last(QStringLiteral("Spectrum")), std::pair(QStringLiteral("Quit Tessel"), QKeySequence(Qt::CTRL | Qt::Key_Q)));
    EXPECT_EQ(last(QStringLiteral("Edits")),
        std::pair(QStringLiteral("Preferences\u2026"), QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    EXPECT_EQ(last(QStringLiteral("Help")), std::pair(QStringLiteral("About Tessel"), QKeySequence()));
    // Given their letters, every item has one of its own in its menu.
    MenuMnemonics::assign(*window->menuBar());
    for (QAction *top : window->menuBar()->actions()) {
        // A new set for each menu: a letter may come back in another menu but not twice in the
        // same one. Separators have no text and are passed over.
        QSet<QChar> letters;
        for (QAction *item : top->menu()->actions()) {
            if (item->isSeparator())
                continue;
            const QChar letter = MenuMnemonics::of(item->text());
            EXPECT_FALSE(letter.isNull() || letters.contains(letter)) << item->text().toStdString();
            letters.insert(letter);
        }
    }

    // A second FFT is refused while this one is open; the same one only comes forward.
    auto other = f.addFFT(QStringLiteral("Other"));
    DocumentSpectral::of(f.document).editFFT(other->uuid());
    EXPECT_EQ(FFTEditorWindowController::openEditor()->second, QStringLiteral("Chirp_edit"));

    // The snapshot arrives and is drawn.
    QTRY_VERIFY_WITH_TIMEOUT(stackOf(*c)->spectrogram()->inputs().snapshot.contentVersion == 4, 5000);

    // Closing without edits asks nothing; the controller goes a turn later.
    window->close();
    // Opening alone must not count as an edit. The registry is empty as soon as close returns,
    // before the controller itself is deleted.
    EXPECT_EQ(f.asked, 0);
    EXPECT_FALSE(FFTEditorWindowController::openEditor());
    EXPECT_FALSE(TesselSelfHandlingWindows::contains(window));
}

// Sends keys to the canvas stack, where the editor's single-key commands are handled, and reads
// their effect from the state.
TEST(FFTEditorWindow, KeysEraseUndoSwitchToolsAndPass)
{
    Fixture f;
    FFTEditorWindowController *c = f.open();
    ASSERT_TRUE(c);
    FFTEditorState &state = *c->state();
    QWidget *stack = stackOf(*c);
    // Bins 0 to 32 are all 33 bins of the test FFT, so the erase takes frames 10 to 40 over their
    // whole height.
    state.setSelection(FFTEditorSelection::rectangle({10, 40}, {0, 32}));
    QTest::keyClick(stack, Qt::Key_Delete);
    EXPECT_EQ(state.session()->revision(), 1);
    EXPECT_EQ(state.undoDescription(), QStringLiteral("Erase"));
    // The Undo item's text and enabled state are read after a refresh, so that they reflect the
    // erase just made.
    c->menu()->refresh();
    EXPECT_EQ(c->menu()->action(QStringLiteral("Undo"))->text(), QStringLiteral("Undo Erase"));
    EXPECT_TRUE(c->menu()->action(QStringLiteral("Undo"))->isEnabled());
    c->menu()->action(QStringLiteral("Undo"))->trigger();
    // Frame 20 has its loud bin at 4, so bin 5 holds the floor value of 0.01. It lay inside the
    // erased rectangle, and finding it again shows that undo restored the data.
    EXPECT_FLOAT_EQ(state.session()->magnitude(20, 5), 0.01f);

    QTest::keyClick(stack, Qt::Key_Right, Qt::ShiftModifier);
    // One Shift and Right moves the selection ten frames, so its first frame goes from 10 to 20.
    EXPECT_EQ(state.selection().frameBounds()->lo, 20);
    // Each key names a tool other than the one before it, so every step has to change the tool.
    // Rectangle comes last.
    for (auto [key, tool] : {std::pair{Qt::Key_B, Tool::Brush}, {Qt::Key_L, Tool::Lasso}, {Qt::Key_M, Tool::Wand},
             {Qt::Key_T, Tool::Time}, {Qt::Key_R, Tool::Rectangle}}) {
        QTest::keyClick(stack, key);
        EXPECT_EQ(state.tool(), tool);
    }
    // The loop ended on Rectangle. Without a change to Brush, a Shift+R that was wrongly taken as
    // R would go unnoticed.
    state.setTool(Tool::Brush);
    QTest::keyClick(stack, Qt::Key_R, Qt::ShiftModifier); // passes
    EXPECT_EQ(state.tool(), Tool::Brush);
    // While a number field is edited its keys are its own.
    auto *field = c->view()->findChild<QLineEdit *>();
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_R);
    // The canvas would have taken this R as the Rectangle tool. With the field focused, Brush has
    // to stay.
    EXPECT_EQ(state.tool(), Tool::Brush);
    field->clearFocus();
}

// Ctrl with the wheel over the spectrogram is the pinch: the time axis zooms in, and with Shift the
// frequency axis does, as the pinch with Alt.
TEST(FFTEditorWindow, CtrlWheelZoomsTimeAndCtrlShiftWheelFrequency)
{
    Fixture f;
    // Long enough that the whole spectrum shown is more than the closest zoom.
    FFTEditorWindowController *c = f.open(QStringLiteral("Chirp"), 3000);
    ASSERT_TRUE(c);
    FFTEditorState &state = *c->state();
    QWidget *stack = stackOf(*c);
    // The event goes to the native window rather than to the stack, so Qt finds the widget under
    // the point as it does for a real wheel. A delta of 240 is two notches of 120.
    const auto wheel = [stack](Qt::KeyboardModifiers modifiers) {
        const QPoint local(stack->width() / 2, stack->height() / 2);
        QWheelEvent event(stack->mapTo(stack->window(), local), stack->mapToGlobal(local), QPoint(), QPoint(0, 240),
            Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(stack->window()->windowHandle(), &event);
    };
    // Until the first zoom the whole spectrum fits the canvas's width.
    const double width = stack->width();
    // Read at the same width before and after the zoom, so that only the zoom can change it.
    const double framesPerPoint = state.resolvedFramesPerPoint(width);
    const auto bins = [&] { return state.visibleBins().second - state.visibleBins().first; };
    const std::int64_t binsShown = bins();
    wheel(Qt::ControlModifier);
    // The zoom is waited for, not expected at once. Fewer frames to a point means closer in, and a
    // drop of over a tenth rules out rounding.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.resolvedFramesPerPoint(width) < framesPerPoint * 0.9; }, 2000));
    // The two axes zoom separately: Ctrl alone must leave the number of bins shown as it was.
    EXPECT_EQ(bins(), binsShown);
    wheel(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bins() < binsShown; }, 2000));
}

// Drags of each mouse button over the canvas, with the size of the undo history as the measure of
// what counts as a step.
TEST(FFTEditorWindow, CanvasDragsSelectWithOneHistoryEntryAndAClickDeselects)
{
    Fixture f;
    FFTEditorWindowController *c = f.open();
    ASSERT_TRUE(c);
    FFTEditorState &state = *c->state();
    QWidget *stack = stackOf(*c);
    const QSize size = stack->size();
    const QPoint from(size.width() / 10, size.height() / 4);
    const QPoint to(size.width() / 3, size.height() / 2);
    auto drag = [&](Qt::KeyboardModifiers m, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(stack, button, m, from);
        // The moves are built by hand so that each carries the held button and the modifiers.
        // There are two of them, so a selection that recorded every move would show as more than
        // one history entry.
        for (const QPoint at : {(from + to) / 2, to}) {
            QMouseEvent move(QEvent::MouseMove, at, stack->mapToGlobal(at), Qt::NoButton, button, m);
            QApplication::sendEvent(stack, &move);
        }
        // Released through QTest, which holds the pressed buttons for the events of every later test.
        QTest::mouseRelease(stack, button, m, to);
        QCoreApplication::processEvents();
    };
    drag(Qt::NoModifier);
    ASSERT_TRUE(state.selection().rectangleValue());
    const auto first = *state.selection().rectangleValue();
    EXPECT_EQ(state.undoHistory().size(), 1u);
    EXPECT_EQ(FFTEditorState::descriptionOf(state.undoHistory().back()), QStringLiteral("Select"));
    drag(Qt::NoModifier, Qt::RightButton); // the right button's drag is Control's: it subtracts
    // The right button's drag covers the same two points as the first, so it subtracts the whole
    // rectangle and leaves nothing.
    EXPECT_TRUE(state.selection().isEmpty());
    EXPECT_EQ(FFTEditorState::descriptionOf(state.undoHistory().back()), QStringLiteral("Deselect"));
    // The rectangle is put back so that the pans below have a selection they could wrongly change.
    // The history is counted after this, so whatever this call adds does not matter.
    state.setSelection(FFTEditorSelection::rectangle(first.frames, first.bins));
    // Option's pan: Alt where the window manager lets it through, else the middle button.
    const std::size_t entries = state.undoHistory().size();
    for (const auto &[button, keys] : {std::pair{Qt::LeftButton, Qt::KeyboardModifiers(Qt::AltModifier)},
             std::pair{Qt::MiddleButton, Qt::KeyboardModifiers()}}) {
        SCOPED_TRACE(int(button));
        QTest::mousePress(stack, button, keys, to);
        QMouseEvent move(QEvent::MouseMove, from, stack->mapToGlobal(from), Qt::NoButton, button, keys);
        QApplication::sendEvent(stack, &move);
        // Panning is checked between press and release, since the release ends it. It may neither
        // add to the history nor touch the selection.
        EXPECT_TRUE(c->view()->canvas().isPanning());
        QTest::mouseRelease(stack, button, keys, from);
        EXPECT_FALSE(c->view()->canvas().isPanning());
        EXPECT_EQ(state.undoHistory().size(), entries);
        EXPECT_TRUE(state.selection().rectangleValue());
    }
    QTest::mouseClick(stack, Qt::LeftButton, Qt::NoModifier, QPoint(size.width() / 2, 10));
    EXPECT_TRUE(state.selection().isEmpty());

    // A bridge drag of two points edits nothing; the ruler's click sets the start.
    state.setTool(Tool::Bridge);
    QTest::mousePress(stack, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(stack, QPoint(52, 52));
    QTest::mouseRelease(stack, Qt::LeftButton, {}, QPoint(52, 52));
    // The revision counts edits of the data, and selecting and panning made none either, so it is
    // still zero here.
    EXPECT_EQ(state.session()->revision(), 0);
    QWidget *ruler = c->view()->canvasView()->ruler();
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(size.width() / 2, 10));
    EXPECT_GT(state.startTime(), 0);
}

// Paints single layers of the canvas into images and reads pixels back, with a geometry chosen so
// that a frame or a bin converts to a point by simple arithmetic.
TEST(FFTEditorWindow, PixelsOfFillAntsMarkerGridSoftFillAndCursor)
{
    Fixture f;
    FFTEditorWindowController *c = f.open();
    ASSERT_TRUE(c);
    FFTEditorState &state = *c->state();
    FFTEditorCanvasState &canvas = c->view()->canvas();
    state.setLogFrequency(false);
    // A bin is 48000 / 64 = 750 Hz wide, and 33 of them make 24750 Hz. With that as the upper end,
    // the canvas height of 330 gives each bin exactly ten points.
    state.setAxis(FFTFrequencyAxis{33, 48000, 64, false, 0, 24750});
    canvas.setCanvasSize({200, 330});
    state.setFramesPerPoint(1); // frames 0..<200, one per point; ten points per bin
    const FFTEditorGeometry g = canvas.currentGeometry();
    // Each layer is painted on a transparent image of the canvas's size, so the alpha of a pixel
    // tells whether, and how strongly, that layer alone drew there.
    auto paint = [&](auto draw) {
        QImage image(200, 330, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        draw(painter);
        return image;
    };

    state.setSelection(FFTEditorSelection::rectangle({50, 99}, {10, 19}));
    const QImage fill = paint([&](QPainter &p) { FFTEditorCanvasDrawing::drawSelectionFill(p, canvas, g); });
    EXPECT_EQ(qAlpha(fill.pixel(75, static_cast<int>(g.y(15)))), 51); // white at 20 %
    // The image is premultiplied, so white at 20 % is stored with red equal to its alpha: 255 *
    // 0.2 = 51.
    EXPECT_EQ(qRed(fill.pixel(75, static_cast<int>(g.y(15)))), 51);
    // At one frame to a point, x = 20 is frame 20, left of the selection that begins at frame 50.
    // Both probes use bin 15, inside bins 10 to 19.
    EXPECT_EQ(qAlpha(fill.pixel(20, static_cast<int>(g.y(15)))), 0);

    // The ants: at 1.25 s the dash phase is −4, so the first four points of the top edge swap colour.
    EXPECT_EQ(FFTEditorCanvasDrawing::dashPhase(1.25), -4);
    const QImage still = paint([&](QPainter &p) { FFTEditorCanvasDrawing::drawAnts(p, canvas, g, 0); });
    const QImage moved = paint([&](QPainter &p) { FFTEditorCanvasDrawing::drawAnts(p, canvas, g, 1.25); });
    // Counts over the selected columns at full height, so it does not depend on the exact rows on
    // which the edges are drawn.
    int differing = 0;
    for (int x = 50; x < 100; ++x)
        for (int y = 0; y < 330; ++y)
            differing += still.pixel(x, y) != moved.pixel(x, y);
    EXPECT_GT(differing, 20);

    // 24 + 120 * 16 = 1944 samples, which is 0.0405 s. At one frame to a point the marker has to
    // stand at x = 120 and be gone ten points to the left.
    state.setStartTime((24 + 120 * 16) / 48000.0); // frame 120
    const QImage marker = paint([&](QPainter &p) { FFTEditorCanvasDrawing::drawStartMarker(p, canvas, g); });
    EXPECT_GT(qAlpha(marker.pixel(120, 100)), 60);
    EXPECT_EQ(qAlpha(marker.pixel(110, 100)), 0);

    const QImage grid = paint([&](QPainter &p) { FFTEditorCanvasDrawing::drawGrid(p, canvas, g); });
    // In bins, 1000 Hz is 1000 * 64 / 48000 = 1.33, and the added half gives 1.83. The brightest
    // of three rows is taken because the line may land a row beside the rounded position.
    const int kiloY = static_cast<int>(std::floor(g.y(1000.0 * 64 / 48000 + 0.5)));
    int brightest = 0;
    for (int y = kiloY - 1; y <= kiloY + 1; ++y)
        brightest = std::max(brightest, qAlpha(grid.pixel(150, y)));
    // 14 % of 255 is about 36, so a limit of 30 leaves some room for the line's edges.
    EXPECT_GE(brightest, 30); // white at 14 %
    // Thirty points are three bins, or 2250 Hz, away from the 1000 Hz line, where no line is
    // drawn.
    EXPECT_EQ(qAlpha(grid.pixel(150, kiloY - 30)), 0);

    FFTSoftMask mask;
    // Column 60 begins at bin 10 and holds ten full weights, so it covers bins 10 to 19 and the
    // probe at bin 15 falls inside.
    mask.columns[60] = {10, std::vector<float>(10, 1.0f)};
    state.setSelection(FFTEditorSelection::soft(mask));
    const QImage soft = paint([&](QPainter &p) { FFTEditorCanvasDrawing::drawSelectionFill(p, canvas, g); });
    // A full soft weight is drawn more strongly than the plain rectangle's fill, with an alpha of
    // 87 against 51.
    EXPECT_EQ(qAlpha(soft.pixel(60, static_cast<int>(g.y(15)))), 87);

    const QCursor plus = FFTEditorCursors::cursor(FFTEditorCursor::Add);
    EXPECT_EQ(plus.hotSpot(), QPoint(10, 10));
    const QImage drawn = FFTEditorCursors::drawn({}).toImage();
    EXPECT_EQ(drawn.size(), QSize(25, 25));
    EXPECT_LT(qAlpha(drawn.pixel(10, 10)), 40); // the gap at the centre
    EXPECT_GT(qRed(drawn.pixel(15, 10)), 200); // a white arm
}

// Plays the preview through a host whose sound moves on only when the test renders a block, and
// follows playhead, line and meter from start to stop.
TEST(FFTEditorWindow, SpacePlaysThePreviewWithARunningPlayheadAndStopsIt)
{
    // The offline host renders only when told, so the test is the sound card's clock.
    auto made = std::make_unique<OfflineBackend>(48000, 2);
    // Taken before the host receives ownership. The pointer is good for as long as the host lives.
    OfflineBackend *backend = made.get();
    TesselAudioHost host(std::move(made));
    ASSERT_TRUE(host.start());
    FFTPreviewEngine::setHostProvider([&host] { return &host; });
    // The provider refers to the local host. Declared after it, this guard clears the provider
    // before the host goes, also on an early return, and the fixture declared below closes its
    // editor before either.
    struct ResetProvider
    {
        ~ResetProvider() { FFTPreviewEngine::setHostProvider({}); }
    } reset;
    Fixture f;
    FFTEditorWindowController *c = f.open(QStringLiteral("Chirp"), 3000); // one second
    ASSERT_TRUE(c);
    FFTEditorState &state = *c->state();
    FFTPreviewEngine *engine = state.engine();
    ASSERT_TRUE(engine);
    auto *play = c->view()->findChild<TesselButton *>(QStringLiteral("play.fill"));
    ASSERT_TRUE(play);
    EXPECT_TRUE(play->isEnabled());
    const auto toggles = c->view()->findChildren<TesselGreyToggle *>();
    const auto loop = std::find_if(
        toggles.begin(), toggles.end(), [](auto *t) { return t->text() == QStringLiteral("Loop selection"); });
    ASSERT_NE(loop, toggles.end());
    EXPECT_TRUE((*loop)->isEnabled());
    LevelMeterBar *meter = c->view()->previewMeter();
    ASSERT_TRUE(meter);
    EXPECT_TRUE(meter->isVisible());
    // Each channel adds 38 to a fixed 106, and no channels count as one: two channels give 182,
    // none gives 144.
    EXPECT_EQ(meter->width(), std::max(1, engine->channelCount()) * 38 + 106);

    // Runs blocks until the condition holds or the steps run out, and returns whether it holds.
    // The worker is waited for before each block so that its output is ready, and the short wait
    // after it lets timers and queued signals run. A condition that is never true simply renders
    // that many blocks.
    const auto renderFor = [&](int steps, const std::function<bool()> &until) {
        for (int i = 0; i < steps && !until(); ++i) {
            engine->waitForWorker();
            backend->render(512, 512);
            QTest::qWait(15);
        }
        return until();
    };
    QWidget *stack = stackOf(*c);
    QWidget *line = stackOf(*c)->playhead()->line();
    QTest::keyClick(stack, Qt::Key_Space);
    // Both are needed: the state may already say it is playing before the playhead has a time, and
    // the time is dereferenced below.
    ASSERT_TRUE(renderFor(200, [&] { return state.isPlaying() && state.playhead().time().has_value(); }));
    EXPECT_TRUE(meter->isPlaying());
    const double firstTime = *state.playhead().time();
    renderFor(4, [] { return false; });
    const int firstX = line->x();
    renderFor(12, [] { return false; }); // an eighth of a second of sound, well inside the canvas
    ASSERT_TRUE(state.isPlaying());
    ASSERT_TRUE(state.playhead().time());
    // Sixteen blocks of 512 have been rendered since the first reading, 8192 samples or about 0.17
    // s, so 0.05 s is a wide margin.
    EXPECT_GT(*state.playhead().time(), firstTime + 0.05);
    EXPECT_TRUE(line->isVisible());
    EXPECT_GT(line->x(), firstX);

    QTest::keyClick(stack, Qt::Key_Space);
    // Blocks go on being rendered while the stop is awaited, because the host's sound does not
    // move on without them.
    EXPECT_TRUE(renderFor(200, [&] { return !state.isPlaying(); }));
    EXPECT_FALSE(state.playhead().time());
    EXPECT_FALSE(meter->isPlaying());
}

// Goes through the ways a close can end with unsaved edits: cancelled, discarded while the copy is
// locked, and discarded for real.
TEST(FFTEditorWindow, ClosingAsksAndDiscardRemovesTheCopyUnlessItIsLocked)
{
    QTemporaryDir home;
    // Set up before the fixture, so it is still in place when the fixture's destructor closes an
    // editor that a failed assertion left open.
    ScopedTrashHome trash(home.path());
    Fixture f;
    FFTEditorWindowController *c = f.open();
    ASSERT_TRUE(c);
    // Kept because the controller is gone after the last close, while the identity is still needed
    // to look for the object and its cache file.
    const QString id = c->objectID();
    c->state()->setSelection(FFTEditorSelection::rectangle({0, 10}, {0, 10}));
    c->state()->erase();
    ASSERT_TRUE(c->session()->hasUnsavedEdits());
    EXPECT_TRUE(c->needsSettling());

    // Cancel keeps the window.
    c->window()->close();
    EXPECT_EQ(f.asked, 1);
    EXPECT_TRUE(FFTEditorWindowController::openEditor());

    // A locked copy is not deleted, so its cache file stays where it is.
    const QString cache = f.folder.filePath(QStringLiteral("Piece.tesselcache"));
    QDir().mkpath(cache);
    // The cache file carries the copy's identity as its name. Its content is arbitrary, as only
    // its presence is checked.
    QFile file(cache + QLatin1Char('/') + id + QStringLiteral(".tfft"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("cache");
    file.close();
    auto object = f.document.objectIndex().value(id);
    object->setValueForKey(TCValue(true), TCKey("locked"));
    // Called directly, without closing the window, so no question is asked. That is why the count
    // below goes from 1 to 2 and not to 3.
    c->discard();
    EXPECT_TRUE(f.document.objectIndex().value(id));
    EXPECT_TRUE(QFile::exists(file.fileName()));

    // Unlocked, Discard deletes the copy and trashes its cache file.
    object->setValueForKey(TCValue(false), TCKey("locked"));
    f.answer = FFTEditorWindowController::CloseChoice::Discard;
    c->window()->close();
    EXPECT_EQ(f.asked, 2);
    EXPECT_FALSE(FFTEditorWindowController::openEditor());
    EXPECT_FALSE(f.document.objectIndex().value(id));
    EXPECT_FALSE(QFile::exists(file.fileName()));
    // The deletion is an undo step of the document.
    f.undo.undo();
    EXPECT_TRUE(f.document.objectIndex().value(id));
}

// Exports through the real file panel under a real window manager and checks that the editor is
// active and above the document window once panel and progress window are gone.
TEST(FFTEditorWindow, ExportingTheAudioPreviewThroughItsSavePanelKeepsTheEditorInFront)
{
    if (!TesselTest::hasProgram(QStringLiteral("xprop")) || !TesselTest::hasProgram(QStringLiteral("xdotool")))
        GTEST_SKIP() << "needs xprop and xdotool";
    LoadProgressWindowController::shared();
    // The document's window, behind the editor as it is when the editor opens from it.
    QWidget document;
    document.setObjectName(QStringLiteral("DocumentWindow"));
    document.setWindowTitle(QStringLiteral("Piece"));
    document.resize(640, 480);
    document.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&document));
    Fixture f;
    FFTEditorWindowController *c = f.open();
    ASSERT_TRUE(c);
    QMainWindow *editor = c->window();
    editor->activateWindow();
    // Without this starting point the final check could not tell a focus that was kept from one
    // that was never there.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return TesselTest::managedActiveWindow() == quint64(editor->winId()); }))
        << "the editor in front to start with";

    FileDialogPanelService panels;
    FilePanelService::install(&panels);
    // Declared after the panel service, so the installed pointer is cleared before the service is
    // destroyed, also when an assertion ends the test early.
    struct Uninstall
    {
        ~Uninstall() { FilePanelService::install(nullptr); }
    } uninstall;
    // The panel answered as a person does: the name typed in, Return pressed once it has the focus.
    const QString path = f.folder.filePath(QStringLiteral("Preview.wav"));
    // The timer is started before the export is triggered, because a modal panel runs its own
    // event loop and can only be answered from inside it.
    QTimer answer;
    bool panelSeen = false;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
        auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (panel == nullptr || !panel->isVisible())
            return;
        panelSeen = true;
        // A panel that never becomes the active window is rejected after 20 seconds, so the test
        // fails instead of hanging.
        if (waited.elapsed() > 20000) {
            panel->reject();
            return;
        }
        // The Return comes from outside the process and goes to whichever window has the focus, so
        // it must not be sent before that is the panel.
        if (TesselTest::managedActiveWindow() != quint64(panel->winId()))
            return;
        // Stopped before the key is sent, so that a panel still closing is not answered a second
        // time.
        answer.stop();
        if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        TesselTest::runProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    });
    answer.start(50);
    QAction *exportPreview = nullptr;
    for (QAction *top : editor->menuBar()->actions())
        for (QAction *item : top->menu() ? top->menu()->actions() : QList<QAction *>())
            if (item->text() == QStringLiteral("Export Audio Preview…"))
                exportPreview = item;
    ASSERT_TRUE(exportPreview);
    exportPreview->trigger();
    // The file information is made anew at every look, since a kept one would go on giving its
    // first size. A file that does not exist yet counts as size 0.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return QFileInfo(path).size() > 44; }, 20000))
        << "the preview is written: " << f.document.notices().functionNotice().value_or(QString()).toStdString()
        << " panel asked: " << panelSeen;
    QWidget *progress = LoadProgressWindowController::shared().window();
    // The progress window has to be hidden first, or the focus could still move after it was
    // judged to be settled.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !progress->isVisible(); }));
    // The window manager has settled once the same window stays active for half a second.
    std::optional<quint64> active;
    int steady = 0;
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        const std::optional<quint64> now = TesselTest::managedActiveWindow();
        // A moment without an active window sets the count back to zero. Without the test of now,
        // two such moments in a row would compare equal and pass as settled.
        steady = now && now == active ? steady + 1 : 0;
        active = now;
        QTest::qWait(50);
        return steady >= 10;
    }));
    EXPECT_EQ(active, quint64(editor->winId())) << "the editor keeps the focus";
    const QList<quint64> stacking = TesselTest::managedStackingOrder();
    // The stacking order is listed from the bottom up, so the window in front has the greater
    // index.
    EXPECT_GT(stacking.indexOf(quint64(editor->winId())), stacking.indexOf(quint64(document.winId())))
        << "the document window stays behind the editor";
}

// Checks the controls against the state alone, with a view built directly on a session and no
// editor window around it.
TEST(FFTEditorViewControls, EnablingFieldsAndTheDebouncedWriteBack)
{
    Fixture f;
    auto fft = f.addFFT(QStringLiteral("Bare"));
    auto session = FFTEditSession::open(fft);
    ASSERT_TRUE(session);
    int flushes = 0;
    // Counts the write-backs as the session reports them.
    session->didFlush = [&flushes](const QString &) { ++flushes; };
    FFTEditorState state(session);
    FFTEditorView view(state, QStringLiteral("Bare"), false);
    view.resize(1180, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // An empty selection disables what needs one, and the gate reads "Gate All".
    for (const char *title : {"Isolate", "Erase", "Attenuate", "Gain", "Heal", "Learn Floor", "Find All", "Above"})
        EXPECT_FALSE(view.button(QString::fromLatin1(title))->isEnabled()) << title;
    // Needs no selection, so it shows that the buttons above are disabled one by one and not with
    // the whole panel.
    EXPECT_TRUE(view.button(QStringLiteral("Keep Peaks"))->isEnabled());
    EXPECT_EQ(view.button(QStringLiteral("Gate"))->text(), QStringLiteral("Gate All"));
    state.setSelection(FFTEditorSelection::rectangle({0, 5}, {0, 5}));
    EXPECT_TRUE(view.button(QStringLiteral("Erase"))->isEnabled());
    // The same button changes its text with the selection: found by the name Gate both times, it
    // read Gate All while nothing was selected.
    EXPECT_EQ(view.button(QStringLiteral("Gate"))->text(), QStringLiteral("Gate"));

    // A typed brush size is clamped to the field's range; the slider stays at its end.
    state.setTool(Tool::Brush);
    // The fields are found by their unit as object name. Only those of the current tool are
    // visible, so pt shows with Brush while ± dB is hidden.
    auto *size = view.findChild<FFTSliderField *>(QStringLiteral("pt"));
    ASSERT_TRUE(size);
    EXPECT_TRUE(size->isVisible());
    size->field()->lineEdit()->setFocus();
    size->field()->lineEdit()->selectAll();
    QTest::keyClicks(size->field()->lineEdit(), QStringLiteral("5000"));
    QTest::keyClick(size->field()->lineEdit(), Qt::Key_Return);
    // The typed 5000 is past the field's upper end, so the state receives 1500.
    EXPECT_EQ(state.brushSize(), 1500);
    QTRY_VERIFY(!size->field()->lineEdit()->hasFocus()); // Return gives the keys back
    EXPECT_EQ(size->slider()->value(), size->slider()->maximum());
    EXPECT_FALSE(view.findChild<FFTSliderField *>(QStringLiteral("± dB"))->isVisible());

    // Three edits within half a second write back once, 600 ms after the last.
    QTest::qWait(700);
    // The wait above is longer than the 600 ms delay, so a write-back still due from the earlier
    // steps has happened by now and is not counted below.
    flushes = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 lastEdit = 0;
    for (int i = 0; i < 3; ++i) {
        state.gain();
        lastEdit = clock.elapsed(); // read at the edit: a wait can overrun under load
        // Shorter than the delay, so each edit starts it again: edits at about 0, 150 and 300 ms
        // lead to one write at about 900 ms.
        QTest::qWait(150);
    }
    QTRY_COMPARE_WITH_TIMEOUT(flushes, 1, 3000);
    // Ten milliseconds less than the delay allow for a timer that fires slightly early. No upper
    // limit is set on it here, since a loaded machine may be late.
    EXPECT_GE(clock.elapsed() - lastEdit, 590);
    // Waits out one more full delay, so that a second write-back, had one been pending, would show
    // in the count.
    QTest::qWait(700);
    EXPECT_EQ(flushes, 1);
}
