// The pool list's pure rules: labels, time texts, column spans and widths, visible rows, sorting,
// arrow keys, disclosure, drop zones and the drop indicator.
#include "PoolFixtures.h"

#include "Pool/DocumentTreeLogic.h"
#include "Pool/PoolColumnWidths.h"
#include "Pool/PoolColumnsLayout.h"
#include "Pool/PoolDropIndicator.h"
#include "Pool/PoolRowDelegate.h"
#include "Pool/PoolRowGeometry.h"
#include "Text/TesselFont.h"
#include "Values/NodeRow.h"
#include "Values/PoolGraphNode.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>

#include <gtest/gtest.h>

#include <functional>

#include <limits>

using namespace PoolFixtures;
using DocumentTreeLogic::SortKey;
using Placement = PoolReorderPlacement;

namespace {

// Writes a row as id@depth, so that one list comparison checks order and nesting level together.
QStringList idsOf(const QList<DocumentTreeLogic::VisibleRow> &rows)
{
    QStringList list;
    for (const auto &row : rows)
        list.append(row.node.id + u'@' + QString::number(row.depth));
    return list;
}

// Takes the ids of the given list alone and does not descend into children; callers that want a
// whole tree flatten it first.
QStringList idsOf(const QList<TesselNode> &nodes)
{
    QStringList list;
    for (const TesselNode &node : nodes)
        list.append(node.id);
    return list;
}

} // namespace

TEST(PoolRowTexts, KindLabelsTimeLabelsAndLockTooltip)
{
    struct Case
    {
        const char *type;
        int children;
        const char *pool;
        const char *inspector;
    };
    // The child count matters for TesselObject: none reads as an event, three as a sequence. A
    // type the labels don't know falls back to the sequence label, and matching is case-sensitive,
    // which is why "tesselobject" without children is no event.
    const Case cases[] = {{"TesselObject", 0, "Event", "Event"}, {"TesselObject", 3, "Seq", "Sequence"},
        {"AudioFile", 0, "Audio", "Audio File"}, {"VideoFile", 0, "Video", "Video File"},
        {"TextFile", 0, "Text", "Text File"}, {"MIDIFile", 0, "MIDI", "MIDI File"},
        {"MusicXMLFile", 0, "MusicXML", "MusicXML File"}, {"FFT", 0, "FFT", "FFT"},
        {"FFTFile", 0, "FFT File", "FFT File"}, {"DataFile", 0, "Data", "Data File"},
        {"Envelope", 0, "Env", "Envelope"}, {"PitchContour", 0, "Cont", "Pitch Contour"},
        {"Alias", 0, "Alias", "Alias"}, {"AliasSequence", 0, "Alias", "Alias Sequence"}, {"Pot", 2, "Pot", "Pot"},
        {"Automation", 0, "Auto", "Automation"}, {"SomePluginClass", 0, "Seq", "Sequence"},
        {"tesselobject", 0, "Seq", "Sequence"}};
    for (const Case &c : cases) {
        EXPECT_EQ(poolTypeLabel(QString::fromLatin1(c.type), c.children), QString::fromLatin1(c.pool)) << c.type;
        EXPECT_EQ(inspectorTypeLabel(QString::fromLatin1(c.type), c.children), QString::fromLatin1(c.inspector))
            << c.type;
    }

    struct Time
    {
        double seconds;
        const char *text;
    };
    // Rounding to milliseconds comes before the split into minutes, so 59.9996 reads 1:00.000 and
    // not 0:60.000. Minutes run on without hours: 123456.789 is 2057 * 60 + 36.789. Negative times
    // read as zero; values that are not finite, or far too large, give an empty text.
    const Time times[] = {{0, "0:00.000"}, {-2, "0:00.000"}, {61.5, "1:01.500"}, {9.9999, "0:10.000"},
        {600, "10:00.000"}, {3600, "60:00.000"}, {0.0005, "0:00.001"}, {0.0004, "0:00.000"}, {59.9996, "1:00.000"},
        {119.9999, "2:00.000"}, {123456.789, "2057:36.789"}, {std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""}, {1e300, ""}};
    for (const Time &t : times)
        EXPECT_EQ(NodeRow::timeLabel(t.seconds), QString::fromLatin1(t.text)) << t.seconds;

    TesselNode keys = node("k");
    keys.lockedParameters = {QStringLiteral("pitch"), QStringLiteral("volume")};
    EXPECT_EQ(NodeRow::lockedParametersTooltip(keys), QStringLiteral("locked: pitch, volume"));
    // The parameter list stays filled here, so the missing tool tip comes from the whole lock
    // taking precedence over the single ones.
    keys.isEffectivelyLocked = true;
    EXPECT_EQ(NodeRow::lockedParametersTooltip(keys), std::nullopt) << "a wholly locked object has no tool tip";
    EXPECT_EQ(NodeRow::lockedParametersTooltip(node("plain")), std::nullopt);
}

TEST(PoolRowTexts, TimeCellsShowWholeCutOrNothing)
{
    const QFontMetricsF metrics(tesselFont(TesselFontRole::value));
    const QString text = QStringLiteral("12:34.567");
    const double full = metrics.horizontalAdvance(text);
    EXPECT_EQ(PoolRowDelegate::timeCellText(text, full + 1, metrics), text);
    // The lower bound of 24 keeps this case on the cutting side of the limit whatever the font's
    // width; below 24 the cell is blank, as the 23.9 case shows.
    const QString cut = PoolRowDelegate::timeCellText(text, std::max(24.0, full / 2), metrics);
    EXPECT_FALSE(cut.isEmpty());
    EXPECT_NE(cut, text);
    EXPECT_LE(metrics.horizontalAdvance(cut), std::max(24.0, full / 2));
    EXPECT_EQ(PoolRowDelegate::timeCellText(text, 23.9, metrics), QString());
}

TEST(PoolRowTexts, NameCellElidesTheNameBeforeItsMarksThenTheWholeLine)
{
    const QFontMetricsF metrics(tesselFont(TesselFontRole::value, 8));
    const QString name = QStringLiteral("CSOUND-NOTE-CLUSTER-LONG");
    const QString count = QStringLiteral(" (3)");
    const double full = metrics.horizontalAdvance(name);
    // Room for two letters and the ellipsis. A name width this small is too little to be worth
    // keeping the marks, so the line is then elided as a whole.
    const double few = metrics.horizontalAdvance(QStringLiteral("CS\u2026"));
    struct Case
    {
        const char *what;
        double nameWidth;
        double cellWidth;
        bool whole;
        bool marks;
    };
    // The name width is what the marks leave over in the cell, so it may be negative when they are
    // wider than the cell. Both cases without marks fall back to the cell width.
    for (const Case &c : {Case{"fits beside its marks", full + 1, full + 40, true, true},
             Case{"elided beside its marks", full / 2, full / 2 + 30, false, true},
             Case{"marks leave no room", few, full / 2, false, false},
             Case{"marks wider than the cell", -10, full / 2, false, false}}) {
        SCOPED_TRACE(c.what);
        const PoolRowDelegate::NameLine line
            = PoolRowDelegate::nameLine(name, count, c.nameWidth, c.cellWidth, metrics);
        EXPECT_EQ(line.marks, c.marks);
        if (c.whole) {
            EXPECT_EQ(line.name, name);
            continue;
        }
        EXPECT_TRUE(line.name.endsWith(QStringLiteral("\u2026"))) << line.name.toStdString();
        // The ellipsis counts as one character, so a size of 5 means at least four characters of
        // text before it.
        EXPECT_GE(line.name.size(), 5) << "keeps a few letters";
        EXPECT_LE(metrics.horizontalAdvance(line.name), c.marks ? c.nameWidth : c.cellWidth);
        if (!c.marks) {
            // Without marks the returned name carries the count as well: name and count are joined
            // first and then elided, so the count is the first part to be cut off.
            EXPECT_EQ(line.name, metrics.elidedText(name + count, Qt::ElideRight, c.cellWidth));
        }
    }
}

TEST(PoolColumnsLayout, SpansIdealWidthsAndCuts)
{
    struct Case
    {
        PoolColumns columns;
        double width;
        QList<PoolColumnsLayout::Span> spans;
        double ideal;
    };
    // The flags stand for type, start and duration in that order; the name column has no flag
    // because it is present in every combination.
    const PoolColumns typeAndDuration{true, false, true};
    // Columns are 8 apart and the name takes the rest: at 300 it gets 300 - 40 - 56 - 2 * 8 = 188.
    // At 100 the rest would be -12, so the name keeps its minimum of 56 for placing the next
    // column at 48 + 56 + 8 = 112, while its visible part is cut to 52 and the duration, lying
    // past the edge, gets width 0.
    const Case cases[] = {
        {typeAndDuration, 300, {{0, 40}, {48, 188}, {244, 56}}, 168},
        {typeAndDuration, 100, {{0, 40}, {48, 52}, {112, 0}}, 168},
        {{false, false, false}, 200, {{0, 200}}, 56},
        {{false, false, false}, -5, {{0, 0}}, 56},
        {{true, true, true}, 400, {{0, 40}, {48, 224}, {280, 56}, {344, 56}}, 56 + 40 + 2 * 56 + 24},
        {{true, true, true}, 0, {{0, 0}, {48, 0}, {112, 0}, {176, 0}}, 232},
    };
    for (const Case &c : cases) {
        // After the flags come the type width, the width of a time column and the name's minimum.
        // The ideal width adds these and the gaps: 40 + 56 + 56 + 16 = 168 for type and duration.
        const PoolColumnsLayout layout{c.columns, 40, 56, 56};
        EXPECT_EQ(layout.spans(c.width), c.spans) << c.width;
        EXPECT_EQ(layout.idealWidth(), c.ideal);
    }
    // Header and rows put their columns at the same x once the disclosure column is counted.
    const PoolColumnsLayout layout{typeAndDuration, 40, 56, 56};
    const QRectF cell(0, 0, 320, 20);
    const PoolRowGeometry header = PoolRowGeometry::header(QRectF(0, 0, 320, 22), false, layout);
    const PoolRowGeometry row = PoolRowGeometry::row(cell, 0, false, layout);
    // The 26 is an inset of 10 plus the 16 wide disclosure column. With the header's flag set to
    // true that column is left out and the type starts at 10.
    EXPECT_EQ(header.type->left(), 26);
    EXPECT_EQ(row.type->left(), header.type->left());
    EXPECT_EQ(row.duration->left(), header.duration->left());
    EXPECT_EQ(*row.disclosure, QRectF(10, 3, 16, 14));
    EXPECT_EQ(PoolRowGeometry::header(QRectF(0, 0, 320, 22), true, layout).type->left(), 10);
    // A row one level down is indented by 16, so its layout gets a name minimum that is smaller by
    // the same 16. The columns after the name can then stay under their headers.
    const PoolColumnsLayout deeper{typeAndDuration, 40, 56, DocumentTreeLogic::nameMinimum(1)};
    EXPECT_EQ(PoolRowGeometry::row(cell, 1, false, deeper).duration->left(), header.duration->left())
        << "the name column gives up the indent";
    // The minimum starts at 56 and loses 16 per level until it reaches 24: depth 2 gives 56 - 32 =
    // 24, and depth 7, which would be negative, stays at 24.
    EXPECT_EQ(DocumentTreeLogic::nameMinimum(0), 56);
    EXPECT_EQ(DocumentTreeLogic::nameMinimum(1), 40);
    EXPECT_EQ(DocumentTreeLogic::nameMinimum(2), 24);
    EXPECT_EQ(DocumentTreeLogic::nameMinimum(7), 24);
}

TEST(PoolColumnWidths, FloorsSizesAndMeasuringOnlyOnChange)
{
    // An adjustment is added to a base size and the sum is held at 6 or more. For the type font 2
    // gives 11, so the base is 9, and -5 would give 4 without the limit.
    EXPECT_EQ(PoolColumnWidths::typeFontSize(-5), 6);
    EXPECT_EQ(PoolColumnWidths::timeFontSize(-5), 6);
    EXPECT_EQ(PoolColumnWidths::typeFontSize(2), 11);
    EXPECT_EQ(PoolColumnWidths::widestWidth({}, 9, false, 40), 40);
    const QString wide = QStringLiteral("A very wide label that passes the floor");
    const double measured = PoolColumnWidths::widestWidth({wide, QStringLiteral("x")}, 9, false, 40);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(9);
    // The width is the widest label's advance rounded up, plus 2 pixels; the floor of 40 does not
    // show because this label is wider. The comparison is exact, so a change to the rounding or
    // the padding must be made here too.
    EXPECT_EQ(measured, std::ceil(QFontMetricsF(font).horizontalAdvance(wide)) + 2);
    // The font size stands in the key list as a text, so a new size alone makes the list differ
    // and leads to a new measurement.
    EXPECT_EQ(PoolColumnWidths::typeKeys({}, 9), (QStringList{QStringLiteral("9.0"), QStringLiteral("Type")}));
    // Skips the size and the header. The remaining labels belong to A, a1, B, b1, b2 and C, in
    // that order.
    EXPECT_EQ(
        PoolColumnWidths::typeKeys(nested(), 9).mid(2), (QStringList{"Seq", "Event", "Seq", "Event", "Event", "Event"}))
        << "every node in pre-order, collapsed ones too";
    EXPECT_EQ(PoolColumnWidths::timeKeys({node("n", "TesselObject", {}, 61.5, 2)}, 10),
        (QStringList{QStringLiteral("10.0"), QStringLiteral("Start"), QStringLiteral("Duration"),
            QStringLiteral("1:01.500"), QStringLiteral("0:02.000")}));

    ColumnWidthCache cache;
    QList<TesselNode> nodes = nested();
    EXPECT_EQ(PoolColumnWidths::typeColumnWidth(cache, {}, 0), 40) << "an empty pool sits at the floors";
    EXPECT_EQ(PoolColumnWidths::timeColumnWidth(cache, {}, 0), 56);
    // One measurement per column kind, made even though the pool is empty, since the headers need
    // room as well.
    EXPECT_EQ(cache.measurements, 2);
    PoolColumnWidths::typeColumnWidth(cache, nodes, 0);
    PoolColumnWidths::timeColumnWidth(cache, nodes, 0);
    // Taken as a reading instead of a fixed number, so that the checks below depend on the
    // increase alone and not on how much work the first fill takes.
    const int afterFirst = cache.measurements;
    PoolColumnWidths::typeColumnWidth(cache, nodes, 0);
    PoolColumnWidths::timeColumnWidth(cache, nodes, 0);
    EXPECT_EQ(cache.measurements, afterFirst) << "an unchanged pool measures no text";
    // The edit is one level down, so a cache that compared the top-level nodes by id alone would
    // miss it. Durations don't enter the type labels, hence a single new measurement.
    nodes[0].children[0].duration = 12.5;
    PoolColumnWidths::typeColumnWidth(cache, nodes, 0);
    PoolColumnWidths::timeColumnWidth(cache, nodes, 0);
    EXPECT_EQ(cache.measurements, afterFirst + 1) << "a new duration measures the time columns only";
    PoolColumnWidths::typeColumnWidth(cache, nodes, 3);
    EXPECT_EQ(cache.measurements, afterFirst + 2) << "the font size is part of the key list";
}

TEST(PoolColumnWidths, ALargePoolMeasuresAsEveryLabelMeasuredAlone)
{
    // Labels of every digit, minute widths from one to four digits, repeats and the headers.
    QStringList times{QStringLiteral("10.0"), QStringLiteral("Start"), QStringLiteral("Duration")};
    // The first series stays below an hour, the second climbs to about 70370 seconds, or 1172
    // minutes. Together they give minutes of one to four digits with changing digits behind them.
    for (int i = 0; i < 400; ++i)
        times << NodeRow::timeLabel(i * 7.919 + (i % 13) * 0.111) << NodeRow::timeLabel(i * 1234.5678 / 7);
    // 599999.999 seconds is 9999:59.999, the longest label in the list.
    times << NodeRow::timeLabel(599999.999) << NodeRow::timeLabel(0.05);
    QStringList types{QStringLiteral("9.0"), QStringLiteral("Type")};
    // With i % 7 as the child count, TesselObject yields both the event and the sequence label,
    // and the same few labels come back many times.
    for (int i = 0; i < 100; ++i)
        types << poolTypeLabel(i % 3 ? QStringLiteral("TesselObject") : QStringLiteral("Sequence"), i % 7);
    // The reference result: it measures every text by itself, with no shortcut for digits or
    // repeats. The padding of 2 is added before the floor is applied, so the floor is a minimum
    // for the finished width.
    const auto alone = [](const QStringList &texts, double size, bool monospaced, double floor) {
        QFont font = QFontDatabase::systemFont(monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
        font.setPixelSize(static_cast<int>(size));
        const QFontMetricsF metrics(font);
        double widest = 0;
        for (const QString &text : texts)
            widest = std::max(widest, metrics.horizontalAdvance(text));
        return std::max(std::ceil(widest) + 2, floor);
    };
    // Times are also measured in the proportional font, where digits may differ in width. Picking
    // the longest text by its character count would not be enough there.
    for (const double size : {6.0, 9.0, 10.0, 13.0, 17.0}) {
        EXPECT_EQ(PoolColumnWidths::widestWidth(times, size, true, 0), alone(times, size, true, 0)) << size;
        EXPECT_EQ(PoolColumnWidths::widestWidth(times, size, false, 0), alone(times, size, false, 0)) << size;
        EXPECT_EQ(PoolColumnWidths::widestWidth(types, size, false, 0), alone(types, size, false, 0)) << size;
    }
}

// The widths kept per top-level node follow every edit below it as a measure of the whole key list does.
TEST(PoolColumnWidths, AnEditBelowOneTopLevelNodeMeasuresAsTheWholeList)
{
    // Twenty sequences of ten events: long enough to fold digits.
    QList<TesselNode> roots;
    for (int s = 0; s < 20; ++s) {
        QList<TesselNode> events;
        for (int e = 0; e < 10; ++e)
            events.append(node("e", "TesselObject", {}, e * 0.25, 0.2));
        roots.append(node("seq", "Sequence", events, 0, 2.5));
        roots.last().id = QStringLiteral("S%1").arg(s);
    }
    // And one of three hundred, its children in several chunks.
    QList<TesselNode> many;
    for (int e = 0; e < 300; ++e)
        many.append(node("m", "TesselObject", {}, e * 0.25, 0.2));
    roots.append(node("long", "Sequence", many, 0, 75));
    // And the same one inside a folder, so that an edit lies two levels down.
    roots.append(node("folder", "Folder", {roots.last()}, 0, 75));
    // The order of the appends fixes the indexes used by the edits: 0 to 19 are the short
    // sequences, 20 is the long one, and 21 is the folder, whose only child is a copy of the long
    // one.
    roots.last().id = QStringLiteral("F");
    // The edits build on one another: each changes the forest the previous one left behind, so
    // reordering them changes what they test. Once the sequence at index 7 is removed, the nodes
    // after it move down by one; the later edits stay below that index.
    const struct
    {
        const char *edit;
        std::function<void(QList<TesselNode> &)> apply;
        double adjustment;
    } edits[] = {
        {"as made", [](QList<TesselNode> &) {}, 0},
        {"an event far later", [](QList<TesselNode> &r) { r[3].children[4].start = 4000; }, 0},
        {"that event back", [](QList<TesselNode> &r) { r[3].children[4].start = 1; }, 0},
        {"a late event of the long sequence far later", [](QList<TesselNode> &r) { r[20].children[250].start = 5000; },
            0},
        {"an early one yet later, the first back",
            [](QList<TesselNode> &r) {
                // The longest time moves from child 250 to child 3 in one step, so a new maximum
                // appears in one place while the old one disappears in another. The 62.5 is that
                // child's first value, 250 * 0.25.
                r[20].children[3].start = 40000;
                r[20].children[250].start = 62.5;
            },
            0},
        {"that one back", [](QList<TesselNode> &r) { r[20].children[3].start = 0.75; }, 0},
        {"an event inside the folder far later",
            [](QList<TesselNode> &r) { r[21].children[0].children[130].start = 7000; }, 0},
        {"two events inside it swapped, the late one back",
            [](QList<TesselNode> &r) {
                // A reference, so that both changes act on the folder's own list. The swap alters
                // the order of the labels but not the set of them, while child 130 returns to 130
                // * 0.25 = 32.5 and gives up the longest time.
                TesselNodeList &events = r[21].children[0].children;
                events[130].start = 32.5;
                events.swapItemsAt(10, 200);
            },
            0},
        {"an event inside it of another type",
            [](QList<TesselNode> &r) { r[21].children[0].children[70].type = QStringLiteral("Sequence"); }, 0},
        {"an event inside it gone",
            [](QList<TesselNode> &r) {
                // Removal works on a plain list that is then assigned back, which replaces the
                // whole child list instead of changing one place in it.
                QList<TesselNode> events = r[21].children[0].children.toList();
                events.removeAt(70);
                r[21].children[0].children = events;
            },
            0},
        // Every duration of the long sequence to one value, then back: one label many times over.
        {"every event of the long sequence an hour long",
            [](QList<TesselNode> &r) {
                // All 300 durations become 60:00.000, so one label is held many times. A cache
                // that keeps labels without their number of uses would be wrong after the next
                // edit.
                for (qsizetype e = 0; e < r[20].children.size(); ++e)
                    r[20].children[e].duration = 3600;
            },
            0},
        {"all but one back",
            [](QList<TesselNode> &r) {
                // Starts at 1 so that child 0 keeps its hour: the label's uses fall from 300 to
                // one, and it must still count. The following edit takes away that last use.
                for (qsizetype e = 1; e < r[20].children.size(); ++e)
                    r[20].children[e].duration = 0.2;
            },
            0},
        {"that one back too", [](QList<TesselNode> &r) { r[20].children[0].duration = 0.2; }, 0},
        {"a sequence much longer", [](QList<TesselNode> &r) { r[7].duration = 36000; }, 0},
        {"that sequence gone", [](QList<TesselNode> &r) { r.removeAt(7); }, 0},
        {"a child of another type", [](QList<TesselNode> &r) { r[0].children[0].type = QStringLiteral("Sequence"); },
            0},
        {"larger type", [](QList<TesselNode> &) {}, 3},
        {"down to three nodes",
            [](QList<TesselNode> &r) {
                // The braces copy the three nodes before the list is overwritten, so reading from
                // r on the right-hand side is fine. The adjustment stays at 3, as in the edit
                // before, so the nodes are the sole change.
                r = {r[0].children[0], r[1].children[0], r[2]};
            },
            3},
    };
    // One cache lives through all the edits, because the test is about updating kept widths. A
    // fresh cache for each edit would measure from nothing and could not show a stale entry.
    ColumnWidthCache cache;
    for (const auto &edit : edits) {
        edit.apply(roots);
        const double timeSize = PoolColumnWidths::timeFontSize(edit.adjustment);
        const double typeSize = PoolColumnWidths::typeFontSize(edit.adjustment);
        // The expected value builds the complete key list and measures it without the cache. The
        // floors, 56 here and 40 for the type column, have to match the ones the cached functions
        // apply.
        EXPECT_EQ(PoolColumnWidths::timeColumnWidth(cache, roots, edit.adjustment),
            PoolColumnWidths::widestWidth(PoolColumnWidths::timeKeys(roots, timeSize), timeSize, true, 56))
            << edit.edit;
        EXPECT_EQ(PoolColumnWidths::typeColumnWidth(cache, roots, edit.adjustment),
            PoolColumnWidths::widestWidth(PoolColumnWidths::typeKeys(roots, typeSize), typeSize, false, 40))
            << edit.edit;
    }
}

// Times at the edges of their labels, walked afresh and then with the longest gone: each width is
// the whole key list's.
TEST(PoolColumnWidths, TimesAtTheEdgesOfTheirLabelsMeasureAsTheWholeList)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The second pass replaces the last value of each row, so that is where the longest label
    // belongs. In the rounding row, 59999.9996 seconds is 999:59.9996 and carries to 1000:00.000,
    // one digit more than its unrounded minutes suggest.
    const struct
    {
        const char *times;
        QList<double> seconds;
    } rows[] = {
        {"no text: no number, infinite, too many minutes", {nan, inf, -inf, 5.4e17, 1e300, 0.5}},
        {"negative reads as 0", {-3, -0.0001, 0.25}},
        {"a rounding that carries into the minutes", {59.9996, 599.9996, 5999.9996, 59999.9996}},
        {"minutes of one to sixteen digits", {0, 61.5, 600, 6e3, 6e5, 6e10, 5.39e17}},
    };
    for (const auto &row : rows)
        for (const double adjustment : {-4.0, 0.0, 7.0}) {
            SCOPED_TRACE(row.times);
            // The reference needs the same size the cached function derives from the adjustment,
            // or the two sides would measure different fonts.
            const double size = PoolColumnWidths::timeFontSize(adjustment);
            QList<TesselNode> roots;
            for (int s = 0; s < 4; ++s) {
                QList<TesselNode> events;
                for (const double seconds : row.seconds)
                    events.append(node("e", "TesselObject", {}, seconds, seconds));
                roots.append(node("seq", "Sequence", events, 0, 1));
                roots.last().id = QStringLiteral("S%1").arg(s);
            }
            // New for each row and adjustment, so the first call walks all nodes afresh and the
            // second has to update what the first one kept.
            ColumnWidthCache cache;
            EXPECT_EQ(PoolColumnWidths::timeColumnWidth(cache, roots, adjustment),
                PoolColumnWidths::widestWidth(PoolColumnWidths::timeKeys(roots, size), size, true, 56))
                << adjustment;
            // The last event is replaced in all four sequences, since a single one left over would
            // still hold the longest label. Its successor reads 0:01.000 in both columns.
            for (TesselNode &root : roots)
                root.children[row.seconds.size() - 1] = node("e", "TesselObject", {}, 1, 1);
            EXPECT_EQ(PoolColumnWidths::timeColumnWidth(cache, roots, adjustment),
                PoolColumnWidths::widestWidth(PoolColumnWidths::timeKeys(roots, size), size, true, 56))
                << adjustment << ", the last times gone";
        }
}

// A node's children shared between snapshots: a change in one copy, in any chunk, leaves the other
// as it was, and the nodes keep their order through copies, swaps and appends.
TEST(PoolNodeChildren, ACopyChangedAnywhereLeavesTheOriginal)
{
    const auto idsIn = [](const TesselNodeList &list) {
        QStringList ids;
        for (const TesselNode &child : list)
            ids << child.id;
        return ids;
    };
    QList<TesselNode> made;
    QStringList expected;
    for (int e = 0; e < 200; ++e) {
        made.append(node("e"));
        // Ids are numbered because children compare by id: with 200 equal ids, a swap or a lost
        // order would go unnoticed.
        made.last().id = QStringLiteral("E%1").arg(e);
        expected << made.last().id;
    }
    const TesselNode original = node("S", "Sequence", made);
    ASSERT_EQ(original.children.size(), 200);
    EXPECT_EQ(idsIn(original.children), expected);
    EXPECT_EQ(original.children.toList(), made);

    // Positions at both ends and in between, so that writes in different parts of the list each
    // have to separate from the original.
    for (const qsizetype at : {0, 63, 64, 130, 199}) {
        TesselNode copy = original;
        // The copy shares its children with the original until this write, which must detach the
        // part it touches first. The two checks below look at both sides.
        copy.children[at].name = QStringLiteral("renamed");
        EXPECT_EQ(original.children.at(at).name, QStringLiteral("e")) << at;
        EXPECT_EQ(copy.children.at(at).name, QStringLiteral("renamed")) << at;
        EXPECT_EQ(copy, original) << "children compare by id: " << at;
        // Swaps a child with its mirror position, for example 130 with 69. This changes the order
        // while the ids in the list stay the same.
        copy.children.swapItemsAt(at, 199 - at);
        EXPECT_EQ(original.children.at(at).id, expected.at(at)) << at;
        EXPECT_EQ(copy.children.at(at).id, expected.at(199 - at)) << at;
        // The positions at and 199 - at add up to an odd number and so cannot be equal. The right
        // side is therefore false for each position, and a changed order must make the nodes
        // unequal.
        EXPECT_EQ(copy == original, at == 199 - at) << at;
    }
    TesselNode longer = original;
    longer.children.append(node("N"));
    EXPECT_EQ(original.children.size(), 200);
    EXPECT_EQ(longer.children.constLast().id, QStringLiteral("N"));
    EXPECT_NE(longer, original);
    // A copy that nobody has written to still uses the same storage; copying a node does not copy
    // its children.
    EXPECT_EQ(TesselNode(original).children.isSharedWith(original.children), true);
    // The second node is built separately from the same list. Equal nodes must have equal hashes,
    // or sets and hash tables would hold them twice.
    EXPECT_EQ(qHash(TesselNode(original)), qHash(node("S", "Sequence", made)));
}

TEST(DocumentTreeRules, VisibleRowsFlatnessAndSubtrees)
{
    const QList<TesselNode> forest = nested();
    EXPECT_EQ(idsOf(DocumentTreeLogic::visibleRows(forest, {})), (QStringList{"A@0", "C@0"}));
    EXPECT_EQ(idsOf(DocumentTreeLogic::visibleRows(forest, ids({"A"}))), (QStringList{"A@0", "a1@1", "B@1", "C@0"}));
    EXPECT_EQ(idsOf(DocumentTreeLogic::visibleRows(forest, ids({"B"}))), (QStringList{"A@0", "C@0"}))
        << "an expanded id under a collapsed parent waits";
    // The leaf a1 is in the expanded set too and has no effect, as it has no children to show.
    EXPECT_EQ(idsOf(DocumentTreeLogic::visibleRows(forest, ids({"A", "B", "a1"}))),
        (QStringList{"A@0", "a1@1", "B@1", "b1@2", "b2@2", "C@0"}));
    EXPECT_EQ(idsOf(DocumentTreeLogic::allNodes(forest)), (QStringList{"A", "a1", "B", "b1", "b2", "C"}));
    EXPECT_TRUE(DocumentTreeLogic::isFlatPool({}));
    EXPECT_TRUE(DocumentTreeLogic::isFlatPool({node("x"), node("y")}));
    // The flattened list still counts as nested, because the nodes in it keep their children;
    // flatness is decided by children and not by the shape of the list.
    EXPECT_FALSE(DocumentTreeLogic::isFlatPool(DocumentTreeLogic::allNodes(forest)));
    // Holds the node itself and those descendants that have children; the leaves a1, b1 and b2 are
    // left out, since there is nothing to expand in them.
    EXPECT_EQ(DocumentTreeLogic::subtreeIDs(forest.first()), (QStringList{"A", "B"}));

    // Alt on a collapsed node opens it with every descendant that has children; on an open one it
    // closes them all, also those that were open before.
    EXPECT_EQ(DocumentTreeLogic::disclosureClick(forest.first(), true, {}), ids({"A", "B"}));
    // C stays in the set because it lies outside the clicked subtree. Without Alt, in the next
    // line, A alone is toggled and B keeps the state it had.
    EXPECT_EQ(DocumentTreeLogic::disclosureClick(forest.first(), true, ids({"A", "B", "C"})), ids({"C"}));
    EXPECT_EQ(DocumentTreeLogic::disclosureClick(forest.first(), false, ids({"B"})), ids({"A", "B"}));
}

TEST(DocumentTreeRules, SortingAtEveryLevelStableAndReversed)
{
    QList<TesselNode> forest
        = {named(node("s1", "TesselObject", {node("z", "Envelope"), node("y", "AudioFile")}), "n10"),
            named(node("s2", "Envelope", {}, 5, 1), "n2"), named(node("s3", "AudioFile", {}, 1, 9), "N2"),
            named(node("s4", "TesselObject", {}, 1, 1), "n1")};
    // Set on s1 before sorting, to check at the end that the flags come through in the sorted
    // list.
    forest[0].isMuted = true;
    forest[0].isEffectivelyLocked = true;
    const auto order = [&](SortKey key, bool ascending) {
        return idsOf(DocumentTreeLogic::sorted(forest, key, ascending, &numericCompare));
    };
    // By type name, s1 and s4 are equal and keep document order. By label, the event s4 would come
    // before the sequence s1.
    EXPECT_EQ(order(SortKey::type, true), (QStringList{"s3", "s2", "s1", "s4"})) << "the kind name, not the label";
    // Descending is the exact reverse of ascending, so the tied s4 and s1 change places as well.
    EXPECT_EQ(order(SortKey::type, false), (QStringList{"s4", "s1", "s2", "s3"})) << "ties in reverse document order";
    // "n2" and "N2" tie because letters compare without case, and s2 stays ahead of s3 by document
    // order.
    EXPECT_EQ(order(SortKey::name, true), (QStringList{"s4", "s2", "s3", "s1"})) << "2 before 10";
    EXPECT_EQ(order(SortKey::start, true), (QStringList{"s1", "s3", "s4", "s2"}));
    // s2 and s4 both last 1, and descending order puts the later s4 first.
    EXPECT_EQ(order(SortKey::duration, false), (QStringList{"s3", "s4", "s2", "s1"}));
    const QList<TesselNode> byType = DocumentTreeLogic::sorted(forest, SortKey::type, true, &numericCompare);
    // Index 2 is s1. Its children were made as z, y, and the audio file y moves ahead of the
    // envelope z.
    EXPECT_EQ(idsOf(byType[2].children.toList()), (QStringList{"y", "z"})) << "children sort the same way";
    EXPECT_TRUE(byType[2].isMuted);
    EXPECT_TRUE(byType[2].isEffectivelyLocked);
}

TEST(DocumentTreeRules, ArrowKeys)
{
    const QList<TesselNode> forest = nested();
    // With A alone expanded the rows are A, a1, B and C. B is therefore visible but closed, which
    // the cases for both directions rely on.
    const auto rows = DocumentTreeLogic::visibleRows(forest, ids({"A"}));
    struct Case
    {
        bool right;
        QSet<QString> selected;
        QSet<QString> expanded;
        QSet<QString> expectedExpanded;
        // No value means the selection stays as it is; a set replaces it completely. This is why C
        // by itself keeps its selection, while C together with a1 is replaced by a1's parent A.
        std::optional<QSet<QString>> select;
        const char *why;
    };
    const Case cases[] = {
        {true, ids({"B", "C"}), ids({"A"}), ids({"A", "B"}), std::nullopt, "right opens selected rows with children"},
        {true, ids({"a1"}), ids({"A"}), ids({"A"}), std::nullopt, "right on a leaf changes nothing"},
        {false, ids({"A", "C"}), ids({"A"}), ids({}), std::nullopt, "left closes the open selected rows only"},
        {false, ids({"a1", "B"}), ids({"A"}), ids({"A"}), ids({"A"}), "left on closed rows selects their parents"},
        {false, ids({"C"}), ids({"A"}), ids({"A"}), std::nullopt, "top-level rows have no parent"},
        {false, ids({"C", "a1"}), ids({"A"}), ids({"A"}), ids({"A"}), "the top-level row leaves the selection"},
    };
    for (const Case &c : cases) {
        const auto result = DocumentTreeLogic::arrowKey(c.right, c.selected, rows, c.expanded);
        EXPECT_EQ(result.expanded, c.expectedExpanded) << c.why;
        EXPECT_EQ(result.select, c.select) << c.why;
    }
}

TEST(PoolDropRules, ZonesByRowHeight)
{
    struct Case
    {
        double y;
        double height;
        bool into;
        Placement placement;
    };
    // With into allowed, the middle half of the row belongs to it, both limits included: 5 to 15
    // in a row of 20. Without it the row splits at the middle, and 10 already counts as after.
    // Heights below 1 are treated as 1, so 0.76 in a height of 0.5 lies past 0.75, and points
    // outside the row go to the nearer edge.
    const Case cases[]
        = {{0.24, 0, true, Placement::before}, {0.25, 0, true, Placement::into}, {0.75, 1, true, Placement::into},
            {0.76, 0.5, true, Placement::after}, {4.99, 20, true, Placement::before}, {5, 20, true, Placement::into},
            {15, 20, true, Placement::into}, {15.01, 20, true, Placement::after}, {9.99, 20, false, Placement::before},
            {10, 20, false, Placement::after}, {-3, 20, true, Placement::before}, {30, 20, false, Placement::after}};
    for (const Case &c : cases)
        EXPECT_EQ(PoolReorderZones::placement(c.y, c.height, c.into), c.placement) << c.y << " in " << c.height;
}

TEST(PoolDropRules, IndicatorStateMachine)
{
    PoolDropIndicator indicator;
    const PoolDropTarget aBefore{QStringLiteral("a"), Placement::before};
    const PoolDropTarget aAfter{QStringLiteral("a"), Placement::after};
    const PoolDropTarget bInto{QStringLiteral("b"), Placement::into};

    // Without a second argument the row's id serves as the area's name, which is why exit("a")
    // below ends this hover.
    indicator.hover(aBefore);
    EXPECT_EQ(indicator.stamp, 1);
    EXPECT_EQ(indicator.generation, 1);
    indicator.hover(aBefore);
    EXPECT_EQ(indicator.stamp, 1) << "a repeat hover moves no counter";
    indicator.hover(aBefore, QStringLiteral("a#cell"));
    EXPECT_EQ(indicator.stamp, 2) << "a second area of the same row is no repeat";
    EXPECT_EQ(indicator.inside.size(), 2);
    // This updates the entry of area "a" and leaves the one of "a#cell" at before. When "a" is
    // left, the remaining entry therefore brings the target back from after to before.
    indicator.hover(aAfter);
    EXPECT_FALSE(indicator.exit(QStringLiteral("a"))) << "one area remains";
    EXPECT_EQ(indicator.target, aBefore) << "the newest remaining hover takes over";
    EXPECT_FALSE(indicator.exit(QStringLiteral("nothing")));
    const qint64 generation = indicator.generation;
    // Returns true because the last area has been left, which tells the caller to arrange the
    // delayed clear. The generation moves on by one, and the caller keeps that value for
    // clearIfStill().
    EXPECT_TRUE(indicator.exit(QStringLiteral("a#cell")));
    EXPECT_EQ(indicator.target, aBefore) << "the target stays until the delayed clear";
    const qint64 scheduled = indicator.generation;
    EXPECT_EQ(scheduled, generation + 1);
    // The new hover moves the generation on, so the value kept earlier no longer matches and the
    // late clear does nothing.
    indicator.hover(bInto);
    indicator.clearIfStill(scheduled);
    EXPECT_EQ(indicator.target, bInto) << "a hover in between keeps the indicator";
    EXPECT_TRUE(indicator.exit(QStringLiteral("b")));
    // With the current generation nothing has happened since the exit, so this time the target is
    // cleared.
    indicator.clearIfStill(indicator.generation);
    EXPECT_EQ(indicator.target, std::nullopt);
    // Read before the hover, so the one step expected below is the hover's own and clear() adds
    // none.
    const qint64 stamp = indicator.stamp;
    indicator.hover(aAfter);
    indicator.clear();
    EXPECT_TRUE(indicator.inside.isEmpty());
    EXPECT_EQ(indicator.target, std::nullopt);
    EXPECT_EQ(indicator.stamp, stamp + 1) << "a drop keeps the stamp";
}
