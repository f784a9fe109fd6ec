// The inspector column offscreen: row views kept by key across row lists, an open draft surviving
// the document's answer, the title and the message without rows.
#include "Inspector/ObjectInspectorView.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace {

// The object id is the same in every call, so a second list reads as news about the same object
// and an open draft may stay.
ObjectInspectorInputs inputsWith(const QList<std::pair<QString, QString>> &pairs)
{
    ObjectInspectorInputs inputs;
    inputs.title = QStringLiteral("event");
    inputs.inspectedObjectID = QStringLiteral("event-1");
    inputs.emptyMessage = QStringLiteral("No parameters");
    for (const auto &[key, value] : pairs)
        inputs.rows.append(InspectorRow(key, value, false));
    return inputs;
}

// The view is given three lists in turn; the row views are compared by address, since a rebuilt
// view would show the same values but lose its draft.
TEST(ObjectInspectorViewTest, RowViewsAreKeptByKey)
{
    ObjectInspectorView view;
    view.resize(280, 400);
    view.show();
    QStringList edits;
    ObjectInspectorCallbacks callbacks;
    callbacks.onEdit = [&](const QString &key, const QString &value) { edits.append(key + u'=' + value); };

    view.setInputs(
        inputsWith({{QStringLiteral("pitch"), QStringLiteral("60")}, {QStringLiteral("pan"), QStringLiteral("0")}}),
        callbacks);
    ASSERT_EQ(view.rowCount(), 2);
    // The count belongs to the latest setInputs() call: 0 for the first list, 2 of the three rows
    // for the second.
    EXPECT_EQ(view.reusedRowCount(), 0);
    EXPECT_FALSE(view.emptyMessageLabel()->isVisible());
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("event"));
    InspectorRowView *pitch = view.rowView(QStringLiteral("pitch"));
    InspectorRowView *pan = view.rowView(QStringLiteral("pan"));
    // The column passes a measured width on to its rows, which need one above 0 to limit their
    // value's width.
    EXPECT_GT(pitch->inputs().availableWidth, 0);

    QTest::mouseClick(pitch, Qt::LeftButton, {}, QPoint(20, 8));
    ASSERT_TRUE(pitch->isEditingUI());
    QTest::keyClicks(pitch->valueField(), QStringLiteral("1"));

    // A new list: "pan" changed, "volume" came, "pitch" keeps its view and its draft.
    view.setInputs(
        inputsWith({{QStringLiteral("volume"), QStringLiteral("1")}, {QStringLiteral("pitch"), QStringLiteral("60")},
            {QStringLiteral("pan"), QStringLiteral("0.5")}}),
        callbacks);
    EXPECT_EQ(view.reusedRowCount(), 2);
    // pitch moved from first to second place and pan from second to third, so the match is by key
    // and not by position.
    EXPECT_EQ(view.rowView(QStringLiteral("pitch")), pitch);
    EXPECT_EQ(view.rowView(QStringLiteral("pan")), pan);
    EXPECT_TRUE(pitch->isEditingUI());
    // The typed "1" went after the "60", and the new list, which still says "60", did not
    // overwrite it.
    EXPECT_EQ(pitch->valueField()->text(), QStringLiteral("601"));
    EXPECT_EQ(pan->inputs().row.value, QStringLiteral("0.5"));
    QTest::keyClick(pitch->valueField(), Qt::Key_Return);
    EXPECT_EQ(edits, QStringList{QStringLiteral("pitch=601")});

    // Turns null when the view is destroyed, which the raw pointer pan cannot show; pan must not
    // be used after this.
    const QPointer<InspectorRowView> gone(pan);
    ObjectInspectorInputs empty = inputsWith({});
    view.setInputs(empty, callbacks);
    EXPECT_EQ(view.rowCount(), 0);
    EXPECT_TRUE(view.emptyMessageLabel()->isVisible());
    EXPECT_EQ(view.emptyMessageLabel()->text(), QStringLiteral("No parameters"));
    // Deferred deletions wait for an event loop that does not run here, so they are delivered by
    // hand before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

} // namespace

TEST(ObjectInspectorViewTest, TheTitleIsElidedInTheMiddleToTheWidthItIsGivenAndMeasuredAgain)
{
    // Set before the view is ever laid out, as at launch.
    ObjectInspectorView view;
    ObjectInspectorInputs inputs = inputsWith({});
    inputs.title = QStringLiteral("No selection in the pool nor on the timeline");
    // No width is known yet at this point, so the title has to be measured again once the view
    // gets its size.
    view.setInputs(inputs, {});
    view.resize(150, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ElidedLabel *title = view.titleLabel();
    const auto shown = [title] { return title->fontMetrics().horizontalAdvance(title->text()); };
    // Narrow, wide, narrow again: at the wide step the title has to come from the stored full
    // text, since a cut one could not grow back.
    for (const int width : {150, 600, 220}) {
        view.resize(width, 300);
        // Gives the layout a moment to pass the new width on to the label.
        QTest::qWait(20);
        const QString text = title->text();
        EXPECT_LE(shown(), title->contentsRect().width()) << width << ": " << text.toStdString();
        // The label's own font decides whether a cut is due, so the test holds whatever font the
        // platform supplies.
        if (title->fontMetrics().horizontalAdvance(inputs.title) <= title->contentsRect().width()) {
            EXPECT_EQ(text, inputs.title) << width;
        } else {
            // The title starts with "N" and ends with "e"; both ends kept around an ellipsis mean
            // that the cut is in the middle.
            EXPECT_TRUE(text.startsWith(u'N') && text.endsWith(u'e') && text.contains(QStringLiteral("\u2026")))
                << "elided in the middle at " << width << ": " << text.toStdString();
        }
    }
    // Cutting changes the shown text and leaves the stored title as it was.
    EXPECT_EQ(title->fullText(), inputs.title);
}
