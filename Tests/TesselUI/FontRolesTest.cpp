// Interface text in four roles, and the window scope whose adjustment restyles them in place.
#include "Text/TesselFont.h"
#include "Text/TesselFontScope.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

// Compares family names, as the platform's fixed-pitch font is known only at run time.
bool isFixedFamily(const QFont &font)
{
    return font.family() == QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

TEST(TesselFont, RolesGiveTheirSizeWeightAndDesignNeverBelowSix)
{
    using Role = TesselFontRole;
    struct Case
    {
        Role role;
        int adjustment;
        std::optional<QFont::Weight> weight;
        int size;
        QFont::Weight expectedWeight;
    };
    // The size is the role's base, 11, 10, 10 or 9, plus the adjustment, held at 6 or more: detail
    // at −4 gives 5 and so 6. INT_MIN added to 9 stays in range and also ends at 6.
    const Case cases[] = {
        {Role::title, 0, std::nullopt, 11, QFont::DemiBold},
        {Role::label, 0, std::nullopt, 10, QFont::Medium},
        {Role::value, 0, std::nullopt, 10, QFont::Normal},
        {Role::detail, 0, std::nullopt, 9, QFont::Normal},
        {Role::title, 3, std::nullopt, 14, QFont::DemiBold},
        {Role::label, 3, std::nullopt, 13, QFont::Medium},
        {Role::value, 3, std::nullopt, 13, QFont::Normal},
        {Role::detail, 3, std::nullopt, 12, QFont::Normal},
        {Role::title, -4, std::nullopt, 7, QFont::DemiBold},
        {Role::label, -4, std::nullopt, 6, QFont::Medium},
        {Role::value, -4, std::nullopt, 6, QFont::Normal},
        {Role::detail, -4, std::nullopt, 6, QFont::Normal},
        {Role::title, -10, std::nullopt, 6, QFont::DemiBold},
        {Role::detail, INT_MIN, std::nullopt, 6, QFont::Normal},
        // A given weight replaces the default, also for the fixed-pitch role.
        {Role::value, 2, QFont::Bold, 12, QFont::Bold},
        {Role::title, 0, QFont::Normal, 11, QFont::Normal},
    };
    for (const Case &c : cases) {
        const QFont font = tesselFont(c.role, c.adjustment, c.weight);
        EXPECT_EQ(font.pixelSize(), c.size) << int(c.role) << " " << c.adjustment;
        EXPECT_EQ(font.weight(), c.expectedWeight) << int(c.role) << " " << c.adjustment;
        // Where the interface font itself is the platform's fixed family, every role reads as
        // fixed, so the check then allows it for all of them.
        EXPECT_EQ(isFixedFamily(font), c.role == Role::value || isFixedFamily(tesselFont(Role::title))) << int(c.role);
    }
}

TEST(TesselFont, StyledWidgetsFollowTheirWindowsScopeAndTheirMoves)
{
    QWidget plain;
    auto *unscoped = new QLabel(QStringLiteral("unscoped"), &plain);
    applyTesselFont(unscoped, TesselFontRole::label);
    EXPECT_EQ(unscoped->font().pixelSize(), 10) << "no scope reads as adjustment 0";

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *title = new QLabel(QStringLiteral("title"));
    auto *value = new QLabel(QStringLiteral("value"));
    // Adding to the layout parents both labels to the window, so the window is theirs before they
    // are styled.
    layout->addWidget(title);
    layout->addWidget(value);
    applyTesselFont(title, TesselFontRole::title);
    applyTesselFont(value, TesselFontRole::value, QFont::Bold);

    // A scope made after the widgets were styled reaches them too.
    TesselFontScope *scope = TesselFontScope::install(&window);
    // Asking through a child finds the scope of its window instead of making a second one.
    EXPECT_EQ(TesselFontScope::install(title), scope) << "one scope per window";
    int changes = 0;
    QObject::connect(scope, &TesselFontScope::changed, [&changes](int) { ++changes; });
    scope->setAdjustment(3);
    // 11 + 3 and 10 + 3; the bold given earlier survives the restyling.
    EXPECT_EQ(title->font().pixelSize(), 14);
    EXPECT_EQ(value->font().pixelSize(), 13);
    EXPECT_EQ(value->font().weight(), QFont::Bold);
    scope->setAdjustment(3);
    EXPECT_EQ(changes, 1) << "an unchanged adjustment is no change";
    scope->setAdjustment(-4);
    EXPECT_EQ(title->font().pixelSize(), 7);

    // Moving to a window without a scope gives the base sizes; moving back follows the scope again.
    unscoped->setParent(&window);
    // Reparenting alone must restyle a label: 10 − 4 = 6 in the scoped window, and the title
    // returns to 11 outside it. Ownership moves with the parent, so each label is deleted by the
    // window it ends in.
    EXPECT_EQ(unscoped->font().pixelSize(), 6);
    title->setParent(&plain);
    EXPECT_EQ(title->font().pixelSize(), 11);

    // Styling again replaces the role rather than stacking a second one.
    applyTesselFont(value, TesselFontRole::detail);
    // No weight is given this time, so the earlier bold must go as well. At adjustment 0 a
    // leftover value role would give 10; the 9 below shows that detail alone is in force.
    EXPECT_EQ(value->font().pixelSize(), 6);
    EXPECT_EQ(value->font().weight(), QFont::Normal);
    scope->setAdjustment(0);
    EXPECT_EQ(value->font().pixelSize(), 9);
}

} // namespace
