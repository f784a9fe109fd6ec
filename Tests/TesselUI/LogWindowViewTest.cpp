// The log view: tab titles with counts, clear and help actions, the minimum width, the knob and
// appending without moving the scroll position.
#include "Logs/LogWindowView.h"
#include "Logs/LogScrollKnob.h"
#include "Logs/LogTabButton.h"

#include "Controls/TesselTooltips.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

// Stands in for the host of the view: the callbacks append what was asked for to log, and the
// width reports go to widths, so a test can compare the whole sequence of calls. The callbacks
// hold a pointer to this object, so it has to outlive the view that keeps them; the tests declare
// it before the view, which makes it the last to be destroyed.
struct Calls
{
    QStringList log;
    QList<double> widths;

    // The initialiser is positional: select, then clear for player, shell, csound and script, then
    // the help topic and the width. The four clear callbacks have the same signature, so swapping
    // two of them still compiles and shows up only in the recorded text.
    LogWindowView::Actions actions()
    {
        return {[this](LogTab tab) { log.append(QStringLiteral("select ") + LogTabs::rawValue(tab)); },
            [this] { log.append(QStringLiteral("clear player")); },
            [this] { log.append(QStringLiteral("clear shell")); },
            [this] { log.append(QStringLiteral("clear csound")); },
            [this] { log.append(QStringLiteral("clear script")); },
            [this](const QString &topic) { log.append(QStringLiteral("topic ") + topic); },
            [this](double width) { widths.append(width); }};
    }
};

// Numbering starts at 0 and depends on the index alone, so lines(310) begins with exactly the
// lines of lines(300). The appending test relies on that shared beginning.
QStringList lines(int count)
{
    QStringList result;
    for (int i = 0; i < count; ++i)
        result.append(QStringLiteral("line %1").arg(i));
    return result;
}

TEST(LogWindowView, EmptyLogsCountsAndTheMinimumWidth)
{
    Calls calls;
    LogWindowView view;
    view.setInputs({}, calls.actions());
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QStringList titles;
    for (LogTab tab : LogTabs::allCases())
        titles.append(view.tabButton(tab)->text());
    // The tabs run in the order of allCases, which differs from the order of the lists in the
    // inputs (player, shell, csound, script). An empty log adds no count to its title.
    EXPECT_EQ(titles.join(u','), QStringLiteral("Player,Csound,Script,Shell"));
    EXPECT_FALSE(view.emptyRow()->isHidden());
    EXPECT_TRUE(view.logText()->isHidden());
    EXPECT_EQ(view.emptyMessage()->text(),
        QStringLiteral("no entries \u2014 nothing has been skipped since playback last ran"));
    EXPECT_FALSE(view.clearButton()->isEnabled());
    ASSERT_EQ(calls.widths.size(), 1);
    const double first = calls.widths.front();
    // 24 is what minimumWidthFor adds to a measured width, so a value above it shows that
    // something wider than nothing was measured.
    EXPECT_GT(first, 24);
    // Widget sizes are whole pixels; rounding up keeps a fractional width from cutting off the
    // last pixel.
    EXPECT_EQ(view.minimumWidth(), int(std::ceil(first)));

    // The third list is the csound log, so its single entry must turn up on that tab although
    // Player is the selected one.
    view.setInputs({LogTab::Player, {}, {}, {QStringLiteral("compiled")}, {}}, calls.actions());
    EXPECT_EQ(view.tabButton(LogTab::Csound)->text(), QStringLiteral("Csound [1]"));
    // Twelve entries make the count two digits long, wider than the "[1]" before, and still no
    // second width may be reported.
    view.setInputs({LogTab::Player, {}, {}, lines(12), {}}, calls.actions());
    EXPECT_EQ(calls.widths.size(), 1) << "counts do not change the minimum width";
    EXPECT_EQ(LogWindowView::minimumWidthFor(250), 274);
    // A width of 0 stays 0 instead of becoming 24, while 250 gives 250 + 24 = 274.
    EXPECT_EQ(LogWindowView::minimumWidthFor(0), 0);
    // Raw values are lower case and matched exactly; a tab's title is not accepted in their place
    // and gives an empty result.
    EXPECT_FALSE(LogTabs::fromRawValue(QStringLiteral("Player")));
    EXPECT_EQ(LogTabs::fromRawValue(QStringLiteral("player")), LogTab::Player);
}

TEST(LogWindowView, ClearAndHelpCallOnlyTheirOwnActions)
{
    Calls calls;
    LogWindowView view;
    // Every log holds a different letter, so the shown text tells which list was picked: "s" is
    // the second list, the shell's.
    const LogWindowView::Inputs inputs{
        LogTab::Shell, {QStringLiteral("p")}, {QStringLiteral("s")}, {QStringLiteral("c")}, {QStringLiteral("j")}};
    view.setInputs(inputs, calls.actions());
    view.clearButton()->click();
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("clear shell")});
    EXPECT_EQ(view.logText()->toPlainText(), QStringLiteral("s")) << "the host empties the list, not the view";

    calls.log.clear();
    view.tabButton(LogTab::Script)->click();
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("select script")});
    LogWindowView::Inputs script = inputs;
    // The click above merely reported the wish to change tabs. The new selection comes back
    // through setInputs, as a host would do it, and the help button then has to follow it.
    script.selection = LogTab::Script;
    view.setInputs(script, calls.actions());
    calls.log.clear();
    view.helpButton()->click();
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("topic Script Console")});
    EXPECT_EQ(view.helpButton()->toolTip(), QStringLiteral("Script Console reference"));

    // The help symbol is drawn in the header's foreground colour, not the black of its shape.
    const QImage symbol = view.helpButton()->icon().pixmap(QSize(16, 16), 2.0).toImage();
    // Counted because a blank icon would pass the colour check without comparing a single pixel.
    // Only fully opaque pixels are compared, as the softened edges of the shape are partly
    // transparent and their colour may be rounded.
    int inked = 0;
    for (int y = 0; y < symbol.height(); ++y)
        for (int x = 0; x < symbol.width(); ++x)
            if (const QColor pixel = symbol.pixelColor(x, y); pixel.alpha() == 255) {
                ++inked;
                EXPECT_EQ(pixel.rgb(), LogWindowView::foreground().rgb()) << x << "," << y;
            }
    EXPECT_GT(inked, 20);
}

TEST(LogScrollKnob, StandsWhereTheOffsetPutsIt)
{
    // The expected knob is its top and its length. The length is viewport² / content but at least
    // 28: 200 × 200 / 100000 would be 0.4 and becomes 28. At the last offset, 100000 − 200 =
    // 99800, the top is 200 − 28 = 172, and offsets beyond either end are held there. Content that
    // exceeds the viewport by no more than one point gets no knob.
    const struct
    {
        const char *what;
        double offset, content, viewport;
        std::optional<LogScrollKnob::Geometry> knob;
    } cases[] = {
        {"fits", 0, 200, 200, std::nullopt},
        {"one point over", 0, 201, 200, std::nullopt},
        {"two points over", 0, 202, 200, LogScrollKnob::Geometry{0, 200.0 * 200.0 / 202.0}},
        {"long log at the top", 0, 100000, 200, LogScrollKnob::Geometry{0, 28}},
        {"long log at the end", 99800, 100000, 200, LogScrollKnob::Geometry{172, 28}},
        {"overscrolled above", -30, 100000, 200, LogScrollKnob::Geometry{0, 28}},
        {"overscrolled below", 120000, 100000, 200, LogScrollKnob::Geometry{172, 28}},
        {"no height", 0, 1000, 0, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogScrollKnob::geometry(c.offset, c.content, c.viewport), c.knob) << c.what;
}

TEST(LogWindowView, AppendingKeepsTheScrollPositionAndLinesAreSpaced)
{
    LogWindowView view;
    view.setInputs({LogTab::Csound, {}, {}, lines(300), {}}, {});
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QScrollBar *bar = view.logText()->verticalScrollBar();
    // With a shorter range setValue(100) would be clamped, and the position checked below would
    // not be the one asked for.
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(100);
    const QTextDocument *document = view.logText()->document();
    // Taken before the update, since blocks are compared by identity and not by their text:
    // filling the document afresh with equal lines should not pass for appending.
    const QTextBlock first = document->begin();
    view.setInputs({LogTab::Csound, {}, {}, lines(310), {}}, {});
    EXPECT_EQ(bar->value(), 100);
    // One block per line, with no empty block left over at the end.
    EXPECT_EQ(document->blockCount(), 310);
    EXPECT_EQ(document->begin(), first) << "only the new lines are appended";
    EXPECT_EQ(view.logText()->toPlainText().split(u'\n').last(), QStringLiteral("line 309"));
    EXPECT_TRUE(view.knob()->shown().has_value());

    const QTextBlock second = document->begin().next();
    // Measured from the top of one block to the top of the next, which is one line height plus the
    // gap as long as the first line does not wrap. The tolerance of 1 leaves room for rounding in
    // the text layout.
    const double spacing = second.layout()->position().y() - first.layout()->position().y();
    EXPECT_NEAR(spacing, QFontMetricsF(LogWindowView::monoFont()).lineSpacing() + LogWindowView::lineGap, 1.0);
}

} // namespace
