/*
 * Runs a table of string pairs through localizedStandardCompare, with each row's locale pinned
 * first, and checks the direction of the answer. Letters compare without regard to case, and runs
 * of digits by their numeric value, so "x9" comes before "x10".
 */
#include <TesselCore/LocalizedStandardComparison.h>

#include "TesselTestSupport.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <vector>

using TesselTest::PinnedLocale;

TEST(LocalizedStandardComparison, IgnoresCaseAndComparesDigitRunsAsNumbers)
{
    struct Case
    {
        QLocale locale;
        QString a, b;
        int sign;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const std::vector<Case> cases{
        {english, QStringLiteral("auto2"), QStringLiteral("Auto10"), -1},
        {english, QStringLiteral("x9"), QStringLiteral("x10"), -1},
        {english, QStringLiteral("Gain"), QStringLiteral("gain"), 0},
        {english, QStringLiteral("beta"), QStringLiteral("Alpha"), 1},
        // The C locale's collator would compare code units; it gets the English ordering instead.
        {QLocale::c(), QStringLiteral("auto2"), QStringLiteral("Auto10"), -1},
        {QLocale::c(), QStringLiteral("beta"), QStringLiteral("Alpha"), 1},
        {german, QStringLiteral("auto2"), QStringLiteral("Auto10"), -1},
    };
    for (const Case &c : cases) {
        // The compare function takes no locale argument, so the row's locale has to be in force
        // around the call.
        const PinnedLocale pinned(c.locale);
        const int result = localizedStandardCompare(c.a, c.b);
        // Only the sign counts: a result of -8 becomes 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << c.locale.name().toStdString() << ": " << c.a.toStdString() << " vs " << c.b.toStdString();
    }
}
