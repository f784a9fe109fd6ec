// The settings panes' layout records: section, row and divider, read back from their widgets.
#include "Controls/TesselTooltips.h"
#include "Preferences/PrefDivider.h"
#include "Preferences/PrefRow.h"
#include "Preferences/PrefSection.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

namespace {

// Builds sections, rows and dividers directly, without a preferences window, and reads margins,
// spacing, fonts, tooltips and one painted fill back from the live widgets. The tests share a
// single piece of state, the static tooltip switch, which one of them turns off. Tooltip
// expectations elsewhere hold only while that switch is on, so the fixture turns it on again after
// each test.
class PrefLayoutTest : public ::testing::Test
{
protected:
    // googletest calls this even when a fatal assertion has ended the test body early, so a
    // failure cannot leave tooltips off for the tests that follow.
    void TearDown() override { TesselTooltips::setEnabled(true); }
};

TEST_F(PrefLayoutTest, SectionsShowHeaderBoxAndOnlyTheFooterTheyHave)
{
    struct Case
    {
        std::optional<QString> footer;
        // Items in the section's layout: header and box make 2, a footer makes 3. A hidden or
        // empty footer label would still count, and so fail the first case.
        int children;
    };
    for (const Case &c : {Case{std::nullopt, 2}, Case{QStringLiteral("One.\n\nTwo."), 3}}) {
        PrefSection section(QStringLiteral("Tooltips"), c.footer);
        auto *layout = qobject_cast<QVBoxLayout *>(section.layout());
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->count(), c.children) << "no empty space for a missing footer";
        EXPECT_EQ(layout->spacing(), 6);
        EXPECT_EQ(section.headerLabel()->text(), QStringLiteral("Tooltips"));
        EXPECT_EQ(section.headerLabel()->font().pointSize(), 11);
        EXPECT_EQ(section.headerLabel()->font().weight(), QFont::DemiBold);
        EXPECT_EQ(section.footerLabel() != nullptr, c.footer.has_value());
        if (c.footer) {
            EXPECT_EQ(section.footerLabel()->text(), *c.footer) << "blank lines kept";
            EXPECT_EQ(section.footerLabel()->font().pointSize(), 10);
            EXPECT_TRUE(section.footerLabel()->wordWrap());
        }
        // Rows touch each other and the box's edge; the padding comes from each row's own margins.
        EXPECT_EQ(section.boxLayout()->spacing(), 0);
        EXPECT_EQ(section.boxLayout()->contentsMargins(), QMargins());
    }
}

TEST_F(PrefLayoutTest, TheBoxIsARoundedFaintFill)
{
    PrefSection section(QStringLiteral("Box"));
    // The fixed size sets the size of the box, which the sampling points below rely on.
    auto *row = new QWidget;
    row->setFixedSize(100, 40);
    section.addRow(row);
    // From a black window colour QPalette works out white text colours, which gives the faint
    // white fill its base.
    QPalette palette(Qt::white, Qt::black);
    palette.setColor(QPalette::Window, Qt::black);
    section.setPalette(palette);
    // The section has to paint its black background itself, because the fill is translucent and
    // its pixel value depends on what lies beneath.
    section.setAutoFillBackground(true);
    section.resize(100, 80);
    section.show();
    ASSERT_EQ(section.box()->size(), QSize(100, 40));
    const QImage image = section.grab(section.box()->geometry()).toImage();
    // The centre of the 100 by 40 box, far from the rounded corners. The expected red is 11.475,
    // and the tolerance of 3 still rules out plain black.
    const QColor middle = image.pixelColor(50, 20);
    const QColor corner = image.pixelColor(0, 0);
    // White at 0.18 × 0.25 over black: about 11 of 255.
    EXPECT_NEAR(middle.red(), 255 * 0.18 * 0.25, 3);
    EXPECT_LT(corner.red(), middle.red()) << "the corner lies outside the radius";
}

TEST_F(PrefLayoutTest, RowsPadTheirControlAndShowHelpOnTheLabelAlone)
{
    struct Case
    {
        QString label;
        std::optional<QString> help;
        bool labelShown;
        // The tooltip expected on the label; it differs from help where there is no label to carry
        // it.
        QString toolTip;
    };
    const Case cases[] = {
        {QStringLiteral("Show tooltips"), std::nullopt, true, QString()},
        {QStringLiteral("Staves"), QStringLiteral("By range"), true, QStringLiteral("By range")},
        {QString(), QStringLiteral("never shown"), false, QString()},
    };
    for (const Case &c : cases) {
        auto *control = new QCheckBox;
        PrefRow row(c.label, c.help, control);
        auto *layout = qobject_cast<QHBoxLayout *>(row.layout());
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->contentsMargins(), QMargins(10, 6, 10, 6));
        EXPECT_EQ(row.label() != nullptr, c.labelShown) << c.label.toStdString();
        // Label, spacer and control, or just spacer and control. The spacer's index below shifts
        // from 1 to 0 for the same reason.
        EXPECT_EQ(layout->count(), c.labelShown ? 3 : 2);
        QSpacerItem *spacer = layout->itemAt(c.labelShown ? 1 : 0)->spacerItem();
        ASSERT_NE(spacer, nullptr);
        EXPECT_EQ(spacer->sizeHint().width(), 8);
        EXPECT_TRUE(spacer->expandingDirections() & Qt::Horizontal);
        EXPECT_EQ(layout->itemAt(layout->count() - 1)->widget(), control) << "the control at the trailing edge";
        EXPECT_TRUE(control->toolTip().isEmpty()) << "help never reaches the control";
        if (row.label()) {
            EXPECT_EQ(row.label()->font().pointSize(), 11);
            EXPECT_EQ(row.label()->toolTip(), c.toolTip);
        }
        EXPECT_TRUE(row.toolTip().isEmpty());
    }
}

TEST_F(PrefLayoutTest, HelpFollowsTheToolTipSwitch)
{
    // The row exists before the switch is flipped, so the change has to reach a row already built,
    // and the row must remember its help text while tooltips are off.
    PrefRow row(QStringLiteral("Staves"), QStringLiteral("By range"), new QCheckBox);
    TesselTooltips::setEnabled(false);
    EXPECT_TRUE(row.label()->toolTip().isEmpty());
    TesselTooltips::setEnabled(true);
    EXPECT_EQ(row.label()->toolTip(), QStringLiteral("By range"));
}

TEST_F(PrefLayoutTest, DividersAreIndentedAtTheLeadingEdgeOnly)
{
    PrefDivider divider;
    // The left margin of 10 equals the rows' left padding, so the line starts level with their
    // labels and runs on to the right edge.
    EXPECT_EQ(divider.layout()->contentsMargins(), QMargins(10, 0, 0, 0));
    auto *line = divider.findChild<QFrame *>(QStringLiteral("dividerLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->frameShape(), QFrame::HLine);
}

} // namespace
