// The function sheet's kit controls: the grid preview's ticks, the field frame's border, the
// stepper's bounds and the font family menu.
#include <Controls/FontFamilyPicker.h>
#include <Controls/TesselFieldFrame.h>
#include <Controls/TesselStepper.h>
#include <Controls/TimeGridPreview.h>

#include <QtGui/QFontDatabase>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

/// Whether the pixel at x in the middle of row `row` is a bright tick rather than the dark row.
bool tickAt(const QImage &image, int x, int row)
{
    // Rows are 24 points high, and 11 points down is about the middle: row 1 is read at y = 35.
    // Brightness alone decides, so a tick's hue does not matter.
    const QColor colour = image.pixelColor(x, row * 24 + 11);
    return colour.valueF() > 0.5;
}

TEST(TimeGridPreviewTest, drawsTicksWhereTheGridPutsThem)
{
    TimeGridPreview preview;
    preview.resize(400, 200);
    TimeGridPreviewInputs inputs;
    // Each row gives a count, the seconds it is spread over, and a label. At 60 points a second,
    // 2, 3 and 4 ticks a second are 30, 20 and 15 points apart.
    inputs.rows = {{2, 1, "2"}, {3, 1, "3"}, {4, 1, "4"}};
    inputs.blockLength = 1;
    preview.setInputs(inputs);
    const QImage image = preview.viewport()->grab().toImage();
    EXPECT_TRUE(tickAt(image, 0, 0));
    EXPECT_TRUE(tickAt(image, 30, 0));
    // Halfway between two ticks of the first row, which shows that the bright pixels are separate
    // ticks and not a filled row.
    EXPECT_FALSE(tickAt(image, 15, 0));
    EXPECT_FALSE(tickAt(image, 45, 0));
    for (int x : {0, 20, 40})
        EXPECT_TRUE(tickAt(image, x, 1)) << x;
    for (int x : {0, 15, 30, 45})
        EXPECT_TRUE(tickAt(image, x, 2)) << x;
    EXPECT_EQ(preview.contentWidth(), 200);

    // 2.5 ticks per second over a 2 s block: 24 points apart.
    inputs.rows = {{5, 2, "2.5"}};
    inputs.blockLength = 2;
    preview.setInputs(inputs);
    const QImage fives = preview.viewport()->grab().toImage();
    for (int x : {0, 24, 48, 72, 96})
        EXPECT_TRUE(tickAt(fives, x, 0)) << x;
    EXPECT_FALSE(tickAt(fives, 12, 0));
}

TEST(TimeGridPreviewTest, computesOnlyTheVisibleTicks)
{
    TimeGridPreviewInputs inputs;
    inputs.rows = {{2, 3, "0.7"}};
    inputs.blockLength = 3;
    inputs.blocks = 1;
    // Two ticks over three seconds are 1.5 s apart. The range asked for runs to 10, but the single
    // block ends at 3, so nothing follows 1.5.
    EXPECT_EQ(TimeGridPreview::tickStarts(inputs, 0, 0, 10), (QList<double>{0, 1.5}));
    inputs.blocks = 100000;
    // A range deep inside 300000 seconds of blocks returns just its own two ticks. The one at
    // 150003 is left out, because the end of the range does not belong to it.
    const QList<double> late = TimeGridPreview::tickStarts(inputs, 0, 150000, 150003);
    EXPECT_EQ(late, (QList<double>{150000, 150001.5}));
    // A count of zero gives no ticks at all, where a spacing worked out from it would mean
    // dividing by zero.
    inputs.rows = {{0, 1, "0.01"}};
    EXPECT_TRUE(TimeGridPreview::tickStarts(inputs, 0, 0, 10).isEmpty());
    // A billion ticks a second: no more than one per point is computed.
    inputs.rows = {{1000000000, 1, "1e9"}};
    inputs.blockLength = 1;
    inputs.blocks = 4;
    const QList<double> dense = TimeGridPreview::tickStarts(inputs, 0, 0, 3.3);
    // 3.3 seconds at 60 points each make 198, with a margin of 4 either way for rounding at the
    // block edges.
    EXPECT_GE(dense.size(), 3.3 * TimeGridPreview::pointsPerSecond - 4);
    EXPECT_LE(dense.size(), 3.3 * TimeGridPreview::pointsPerSecond + 4);
    EXPECT_EQ(dense.first(), 0);
    // Second 1 begins the second block. Thinning must not skip a block's first tick, so the exact
    // value has to be in the list.
    EXPECT_TRUE(dense.contains(1.0));
}

// Numbers are shown without trailing zeros, so 2.0 reads as 2, and six decimals survive unrounded.
TEST(TimeGridPreviewTest, labelsDividersAsTheyWereTyped)
{
    EXPECT_EQ(TimeGridPreview::displayNumber(2.0), QStringLiteral("2"));
    EXPECT_EQ(TimeGridPreview::displayNumber(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(TimeGridPreview::displayNumber(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(TimeGridPreview::displayNumber(0.016393), QStringLiteral("0.016393"));
}

TEST(TesselFieldFrameTest, drawsTheBorderInsideTheBox)
{
    QWidget window;
    auto *field = new QLineEdit;
    auto *frame = new TesselFieldFrame(field, 4, &window);
    // A second field that can take the focus away, placed below the 40-point frame so the two do
    // not overlap.
    auto *other = new QLineEdit(&window);
    other->move(0, 100);
    window.resize(300, 200);
    frame->resize(200, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    other->setFocus();
    // Focus changes arrive through the event loop, so the test waits for the frame to notice
    // before it grabs a picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->isFocused(); }));
    const QSize before = frame->size();
    // Top row, halfway along: the border is painted in the box's own outermost row, so a grab of
    // the frame contains it.
    const QColor unfocused = frame->grab().toImage().pixelColor(100, 0);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isFocused(); }));
    const QImage focusedImage = frame->grab().toImage();
    const QColor focused = focusedImage.pixelColor(100, 0);
    EXPECT_NE(focused, unfocused);
    EXPECT_GT(focused.saturationF(), unfocused.saturationF());
    // Gaining focus changes the border's colour alone; a change in size would make the surrounding
    // layout jump.
    EXPECT_EQ(frame->size(), before);
    EXPECT_EQ(field->geometry().left(), 5);
    EXPECT_EQ(frame->layout()->contentsMargins(), QMargins(5, 4, 5, 4));
}

TEST(TesselStepperTest, stepsWithinItsRange)
{
    TesselStepper stepper;
    std::int64_t seen = 0;
    stepper.setOnStep([&](std::int64_t value) { seen = value; });
    // The current value comes first, then the lowest and the highest allowed.
    stepper.setInputs(99999, -100000, 100000);
    stepper.upButton()->click();
    EXPECT_EQ(seen, 100000);
    // No new inputs were handed in after the click, so the stepper has to take over the stepped
    // value itself and turn the button off on reaching 100000.
    EXPECT_FALSE(stepper.upButton()->isEnabled());
    // The opposite end of the range: going down is blocked while going up stays possible.
    stepper.setInputs(-100000, -100000, 100000);
    EXPECT_FALSE(stepper.downButton()->isEnabled());
    EXPECT_TRUE(stepper.upButton()->isEnabled());
}

TEST(FontFamilyPickerTest, keepsAnUninstalledFamilyOnTop)
{
    const QStringList families{"Alpha", "Beta"};
    using Entries = QList<std::optional<QString>>;
    // In the returned list an empty string stands for the system font and std::nullopt for a
    // separator line.
    EXPECT_EQ(FontFamilyPicker::entries("Beta", families),
        (Entries{QString(), std::nullopt, QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    // A family that is not installed gets its own entry and separator above the system font, so
    // the current choice stays visible in the menu.
    EXPECT_EQ(FontFamilyPicker::entries("Gone", families),
        (Entries{QStringLiteral("Gone"), std::nullopt, QString(), std::nullopt, QStringLiteral("Alpha"),
            QStringLiteral("Beta")}));
    EXPECT_EQ(FontFamilyPicker::entries("", families).first(), QString());

    FontFamilyPicker picker;
    QString picked = QStringLiteral("unset");
    picker.setOnPick([&](const QString &family) { picked = family; });
    picker.setFamily(QStringLiteral("Gone"));
    EXPECT_EQ(picker.itemText(0), QStringLiteral("Gone"));
    EXPECT_EQ(picker.currentIndex(), 0);
    // Looks the entry up by its stored family, which is empty for the system font; the text shown
    // is a separate matter.
    const int system = picker.findData(QString());
    ASSERT_GE(system, 0);
    EXPECT_EQ(picker.itemText(system), QStringLiteral("System Font"));
    EXPECT_TRUE(std::is_sorted(FontFamilyPicker::families().begin(), FontFamilyPicker::families().end()));

    EXPECT_EQ(FontFamilyPicker::menuTitle(QString(), 13).text, QStringLiteral("System Font"));
    EXPECT_TRUE(FontFamilyPicker::menuTitle(QString(), 13).font);
    // Without an installed family there is no face to draw the name in, so the title carries text
    // but no font.
    EXPECT_FALSE(FontFamilyPicker::menuTitle(QStringLiteral("Gone"), 13).font);
    // A machine without fonts gives an empty list, on which first() must not be called.
    if (!FontFamilyPicker::families().isEmpty()) {
        const QString installed = FontFamilyPicker::families().first();
        const FontFamilyPicker::Title title = FontFamilyPicker::menuTitle(installed, 13);
        ASSERT_TRUE(title.font);
        EXPECT_EQ(title.font->family(), installed);
        EXPECT_EQ(title.font->pointSizeF(), 13);
    }
    // A face that draws letters as symbols (the dingbats and symbol fonts of fonts-urw-base35) names
    // itself in the system font, so its name reads.
    for (const QString &family : FontFamilyPicker::families()) {
        const std::optional<QFont> face = FontFamilyPicker::menuTitle(family, 13).font;
        // Titles without a font of their own are skipped. The check looks at the family the title
        // is drawn in, which may differ from the family it names.
        if (face) {
            EXPECT_FALSE(QFontDatabase::writingSystems(face->family()).contains(QFontDatabase::Symbol))
                << family.toStdString();
        }
    }
}

} // namespace
