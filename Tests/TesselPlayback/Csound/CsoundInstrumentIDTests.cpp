/*
 * Checks how an instrument identifier, either a number or a name, is read, written out, ordered
 * and hashed. fromText and fromParameterValue accept numbers from 1 up, while fromValue, which
 * reads the stored form, also keeps zero and negative ones. Refused input gives nullopt, and
 * accepted input is compared with identifiers made directly by number() and name().
 */
#include <TesselPlayback/CsoundInstrumentID.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using ID = CsoundInstrumentID;

TEST(CsoundInstrumentID, ReadsUserText)
{
    // A number counts by its value, not its spelling: 17.0 and 1.7e1 are whole and give 17, while
    // 17.5 is refused. One leading plus is dropped from a name, so what is left of ++bell still
    // starts with a plus and fails.
    const struct
    {
        const char16_t *text;
        std::optional<ID> expected;
    } cases[] = {
        {u"17", ID::number(17)},
        {u" 17\n", ID::number(17)},
        {u"17.0", ID::number(17)},
        {u"1.7e1", ID::number(17)},
        {u"+17", ID::number(17)},
        {u"0x11", ID::number(17)},
        {u"17.5", std::nullopt},
        {u"0", std::nullopt},
        {u"-3", std::nullopt},
        {u"1 2", std::nullopt},
        {u"", std::nullopt},
        {u"1e30", std::nullopt},
        {u"+bell", ID::name(QStringLiteral("bell"))},
        {u"++bell", std::nullopt},
        {u"inf", ID::name(QStringLiteral("inf"))},
        {u"nan", ID::name(QStringLiteral("nan"))},
        {u"_x", ID::name(QStringLiteral("_x"))},
        {u"bass_1", ID::name(QStringLiteral("bass_1"))},
        {u"1bass", std::nullopt},
        {u"bass-1", std::nullopt},
        {u"b\u00e4ss", std::nullopt},
        {u"a b", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ID::fromText(QString::fromUtf16(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
}

TEST(CsoundInstrumentID, ReadsValuesAndTheStoredForm)
{
    // The fraction is cut off before the range check: 2.9 gives 2, but 0.5 gives 0 and is refused.
    EXPECT_EQ(ID::fromParameterValue(TCValue(2.9)), ID::number(2));
    EXPECT_EQ(ID::fromParameterValue(TCValue(0.5)), std::nullopt);
    EXPECT_EQ(ID::fromParameterValue(TCValue(0LL)), std::nullopt);
    EXPECT_EQ(ID::fromParameterValue(TCValue(-1LL)), std::nullopt);
    EXPECT_EQ(ID::fromParameterValue(TCValue(std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(ID::fromParameterValue(TCValue(QStringLiteral("bell"))), ID::name(QStringLiteral("bell")));
    EXPECT_EQ(ID::fromParameterValue(TCValue(true)), std::nullopt);

    EXPECT_EQ(ID::fromValue(TCValue(0LL)), ID::number(0));
    EXPECT_EQ(ID::fromValue(TCValue(-5LL)), ID::number(-5));
    // Text made of digits is stored as a number, not as a name.
    EXPECT_EQ(ID::fromValue(TCValue(QStringLiteral("12"))), ID::number(12));
    QString error;
    EXPECT_EQ(ID::fromValue(TCValue(QStringLiteral("1x")), &error), std::nullopt);
    EXPECT_EQ(error, QStringLiteral("Not a Csound instrument: 1x"));
    EXPECT_EQ(ID::number(12).toValue(), TCValue(12LL));
    EXPECT_EQ(ID::name(QStringLiteral("bell")).toValue(), TCValue(QStringLiteral("bell")));
}

TEST(CsoundInstrumentID, TextsOrderAndHash)
{
    EXPECT_EQ(ID::name(QStringLiteral("bell")).scoreField(), QStringLiteral("\"bell\""));
    EXPECT_EQ(ID::number(12).scoreField(), QStringLiteral("12"));
    EXPECT_EQ(ID::number(-4).description(), QStringLiteral("-4"));
    // Numbers come before names, and digits inside names compare by value: b9 precedes b10, which
    // plain character order would reverse.
    std::vector<ID> ids{ID::name(QStringLiteral("b10")), ID::number(3), ID::name(QStringLiteral("b9")), ID::number(1)};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids,
        (std::vector<ID>{
            ID::number(1), ID::number(3), ID::name(QStringLiteral("b9")), ID::name(QStringLiteral("b10"))}));
    EXPECT_NE(ID::number(1), ID::name(QStringLiteral("1")));
    EXPECT_NE(qHash(ID::number(1)), qHash(ID::name(QStringLiteral("1"))));
    EXPECT_EQ(qHash(ID::name(QStringLiteral("x"))), qHash(ID::name(QStringLiteral("x"))));
}

} // namespace
