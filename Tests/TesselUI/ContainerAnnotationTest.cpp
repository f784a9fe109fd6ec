// Annotation texts edited in place on the container canvas: the editor's keys, the walk with Tab,
// the requests from the application and the editor's frame.
#include "Container/ContainerView.h"
#include "ContainerTestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// Three annotations, b and a sharing a start (b first in the list), and a locked one.
ContainerInputs annotationInputs(ContainerIDs selection)
{
    ContainerInputs inputs;
    // The arguments are id, start, duration and value.
    ContainerEvent a = containerEvent("a", 1, 1, 50);
    a.text = QStringLiteral("alpha");
    a.boxHeight = 20;
    // Copied from a to share its start; the different value puts its box elsewhere, so the two do
    // not overlap.
    ContainerEvent b = a;
    b.id = QStringLiteral("b");
    b.value = 80;
    b.text = QStringLiteral("beta");
    ContainerEvent c = a;
    c.id = QStringLiteral("c");
    c.start = 4;
    // No text at all, as opposed to an empty one; the editor must still open on it, blank.
    c.text.reset();
    ContainerEvent locked = a;
    locked.id = QStringLiteral("locked");
    locked.start = 7;
    locked.locked = true;
    // b stands before a on purpose: a walk in list order would go wrong where a walk by start and
    // id does not.
    inputs.events = {b, a, c, locked};
    inputs.selection = std::move(selection);
    inputs.geometry = containerTestGeometry();
    inputs.config.barHeight = 8;
    inputs.config.textLines = 2;
    return inputs;
}

struct Annotated
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // A child of the window, which deletes it; hence the plain pointer.
    ContainerView *view = new ContainerView(window.get());
    ContainerRecorder recorder;

    explicit Annotated(const ContainerInputs &inputs)
    {
        window->resize(1000, 200);
        view->setGeometry(0, 0, 1000, 200);
        ContainerCallbacks callbacks = recorder.callbacks();
        // Keeps the recorder's own callback, so the replacement below can log first and then
        // answer.
        const auto log = callbacks.onSelect;
        // The application hands the selection back.
        callbacks.onSelect = [this, log](const ContainerIDs &ids) {
            log(ids);
            // This runs inside the view's own onSelect call, so the view takes new inputs in the
            // middle of its work, for instance while Tab moves the editor on.
            ContainerInputs next = view->inputs();
            next.selection = ids;
            view->setInputs(next, m_callbacks);
        };
        // Must be stored before setInputs: a fresh edit request reports a selection during that
        // very call, and the answer passes these callbacks on.
        m_callbacks = callbacks;
        view->setInputs(inputs, m_callbacks);
        window->show();
        // Key focus needs an active window; without it the hasFocus checks could fail.
        QApplication::setActiveWindow(window.get());
        view->setFocus();
    }
    ContainerCallbacks callbacks() const { return m_callbacks; }

private:
    ContainerCallbacks m_callbacks;
};

TEST(ContainerAnnotation, ReturnOpensTypingCommitsTabWalksEscapeCancels)
{
    Annotated canvas(annotationInputs({"a"}));
    QTest::keyClick(canvas.view, Qt::Key_Return);
    ASSERT_EQ(canvas.view->editingEventID(), "a");
    // The same pointer is used again after the editor closes and reopens, so these checks rely on
    // one editor being reused.
    ContainerAnnotationEditor *editor = canvas.view->annotationEditor();
    ASSERT_TRUE(editor && editor->isVisible() && editor->hasFocus());
    EXPECT_EQ(editor->text(), "alpha");
    QTest::keyClicks(editor, "!");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(canvas.recorder.edits(), QStringList{"edit a alpha!"}) << "no gesture bracket";
    EXPECT_FALSE(canvas.view->editingEventID());
    EXPECT_TRUE(canvas.view->hasFocus()) << "the keyboard goes back to the canvas";

    // Equal starts walk by id: a, then b, then c at 4 s; the locked one never edits.
    canvas.recorder.log.clear();
    QTest::keyClick(canvas.view, Qt::Key_Return);
    // Tab commits even an unchanged text. It reads "alpha" and not "alpha!" because the recorder
    // only logs edits and never puts them into the inputs.
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(canvas.view->editingEventID(), "b");
    EXPECT_EQ(editor->text(), "beta");
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(canvas.view->editingEventID(), "c");
    EXPECT_EQ(editor->text(), "");
    QTest::keyClicks(editor, "new");
    // Drops the typed "new"; the selection that Tab had already moved to c stays reported.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(canvas.view->editingEventID());
    EXPECT_EQ(canvas.recorder.edits(), (QStringList{"edit a alpha", "select {b}", "edit b beta", "select {c}"}))
        << "Escape reports nothing";

    // A locked event is refused even when the call names it directly.
    canvas.view->beginEditing("locked");
    EXPECT_FALSE(canvas.view->editingEventID());
}

TEST(ContainerAnnotation, TabOnTheLastEditableEventCloses)
{
    Annotated canvas(annotationInputs({"locked"}));
    ContainerInputs inputs = annotationInputs({"c"});
    // Takes away the locked event, so that c, at 4 s, is the last of the list as well as the last
    // one that can be edited.
    inputs.events.removeLast();
    canvas.view->setInputs(inputs, canvas.callbacks());
    canvas.view->beginEditing("c");
    ASSERT_EQ(canvas.view->editingEventID(), "c");
    QTest::keyClick(canvas.view->annotationEditor(), Qt::Key_Tab);
    EXPECT_FALSE(canvas.view->editingEventID());
    // Tab still commits before closing. The text is empty, which leaves the trailing space.
    EXPECT_EQ(canvas.recorder.edits(), QStringList{"edit c "});
}

TEST(ContainerAnnotation, RequestsFreshPendingAndOld)
{
    using Clock = ContainerTextEditRequest::Clock;
    ContainerInputs fresh = annotationInputs({});
    // Arrives with the view's first inputs. Half a second old still opens the editor and selects
    // the event; a whole second, below, is too old.
    fresh.textEditRequest = ContainerTextEditRequest{"a", Clock::now() - std::chrono::milliseconds(500)};
    Annotated opened(fresh);
    EXPECT_EQ(opened.view->editingEventID(), "a");
    EXPECT_EQ(opened.recorder.edits(), QStringList{"select {a}"});

    ContainerInputs old = annotationInputs({});
    old.textEditRequest = ContainerTextEditRequest{"a", Clock::now() - std::chrono::milliseconds(1000)};
    Annotated ignored(old);
    EXPECT_FALSE(ignored.view->editingEventID());

    // A request for an event the next list brings; old requests that change are honoured.
    ContainerInputs later = annotationInputs({});
    // Far older than the limit, yet it differs from the request the view already holds, so its age
    // does not count. With no event "new" to open, it has to wait.
    later.textEditRequest = ContainerTextEditRequest{"new", Clock::now() - std::chrono::seconds(5)};
    ignored.view->setInputs(later, ignored.callbacks());
    EXPECT_FALSE(ignored.view->editingEventID());
    ContainerEvent arrived = containerEvent("new", 9, 0.5, 20);
    arrived.text = QStringLiteral("fresh");
    later.events << arrived;
    // The request is the same as before; what changed is that its event now exists.
    ignored.view->setInputs(later, ignored.callbacks());
    EXPECT_EQ(ignored.view->editingEventID(), "new");
}

TEST(ContainerAnnotation, EditorFrameAndInertWithoutTextLines)
{
    // Insets of 4 and 3 on each side would leave 2 × 2, so the least size of 24 × 14 applies,
    // centred on the box: 105 - 12 = 93 and 54 - 7 = 47.
    EXPECT_EQ(ContainerView::editorFrame(QRectF(100, 50, 10, 8)), QRectF(93, 47, 24, 14));
    // Large enough for the insets alone: 100 - 8 = 92 wide and 40 - 6 = 34 high.
    EXPECT_EQ(ContainerView::editorFrame(QRectF(100, 50, 100, 40)), QRectF(104, 53, 92, 34));

    ContainerInputs plain = annotationInputs({"a"});
    // Without text lines there are no annotation boxes to edit, so the call does nothing.
    plain.config.textLines.reset();
    Annotated canvas(plain);
    canvas.view->beginEditing("a");
    EXPECT_FALSE(canvas.view->editingEventID());
}

TEST(ContainerAnnotation, TextsAreDrawnInsideTheirBoxes)
{
    ContainerInputs inputs = annotationInputs({});
    Annotated withText(inputs);
    // Blanks the texts and changes nothing else, so differing pixels can come only from the
    // lettering.
    for (ContainerEvent &event : inputs.events)
        event.text = QString();
    Annotated empty(inputs);
    const QImage drawn = withText.view->grab().toImage();
    const QImage blank = empty.view->grab().toImage();
    int differing = 0;
    // Card a (value 50): 100 … 200 × 80 … 100; its text frame keeps 4 and 3 points.
    for (int x = 100; x < 200; ++x)
        for (int y = 80; y < 100; ++y)
            differing += drawn.pixel(x, y) != blank.pixel(x, y) ? 1 : 0;
    // Out of 2000 pixels, a low bar that does not depend on the font in use.
    EXPECT_GT(differing, 10);
    // Column 102 lies within the 4 points kept free at the left, where letters may not start
    // before 104.
    for (int y = 80; y < 100; ++y)
        EXPECT_EQ(drawn.pixel(102, y), blank.pixel(102, y)) << "the left margin stays clear at " << y;
}

} // namespace
