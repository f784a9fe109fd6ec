/*
 * Pins down how numbers turn into text and back, whatever locale is active. Lenient readers take
 * the longest usable prefix and fall back to 0 or false, while strict readers take the whole text
 * or return nothing. The formatting tests cover shortest round-trip output and printf-style
 * conversions, and the round-trip test feeds formatted doubles back through the lenient reader.
 * The locale test switches process-wide state, so it has to put each setting back before the next
 * step.
 */
#include <TesselCore/TCNumberFormatting.h>

#include "TesselTestSupport.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <random>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();

TEST(TCLenientParsing, RealsReadTheLongestNumericPrefix)
{
    // After leading white space the reader takes a sign, digits, a point and an exponent for as
    // long as they form a number. "1.5e5e5" stops at the second e and gives 150000, "1e+" drops
    // the unfinished exponent and gives 1, and "0x10" yields just its leading 0. The sign must
    // touch the number, so "- 5" gives 0.
    const struct
    {
        QString text;
        // Too large a value becomes a signed infinity and too small a one becomes 0. Three hundred
        // nines are 10^300 - 1, which is so close to 1e300 that both round to the same double.
        double expected;
    } cases[] = {
        {"", 0},
        {"   ", 0},
        {"1.5", 1.5},
        {"  \t\n\r 2.25", 2.25},
        {QStringView(u"\u00a0\u200b\u3000").toString() + "3", 3},
        {QString(QChar(0)) + "4", 4}, // controls count as white space
        {"+3.25abc", 3.25},
        {"-7", -7},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {".5", 0.5},
        {"-.5e-2", -0.005},
        {"5.", 5},
        {"1e", 1},
        {"1e+", 1},
        {"1.5e5e5", 150000},
        {"1,5", 1},
        {"12 34", 12},
        {"1-2", 1},
        {"abc", 0},
        {"x1", 0},
        {".", 0},
        {"-", 0},
        {"+-1", 0},
        {"- 5", 0},
        {"inf", 0},
        {"-inf", 0},
        {"nan", 0},
        {"Infinity", 0},
        {"0x10", 0},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0},
        {"4.9406564584124654e-324", 5e-324},
        {QString(300, QLatin1Char('9')), 1e300},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCLenientDouble(c.text), c.expected) << c.text.toStdString();
    // 0.0 and -0.0 compare equal, so the table could not catch a lost sign; the sign bit has to be
    // read directly.
    EXPECT_TRUE(std::signbit(TCLenientDouble(u"-0")));
}

TEST(TCLenientParsing, IntegersReadLeadingDigitsAndSaturate)
{
    // Reading stops at the first character that is not a digit, so "1e3" gives 1 and "-1.9" gives
    // -1. Values out of range stick to the nearer limit instead of wrapping. The negative side
    // reaches one further: "-9223372036854775808" fits exactly, while the same digits without the
    // sign saturate.
    const struct
    {
        QString text;
        qint64 expected;
    } cases[] = {
        {"", 0},
        {"42", 42},
        {"  -17xyz", -17},
        {"+8", 8},
        {"- 5", -5}, // white space may follow the sign
        {"007", 7},
        {"1.9", 1},
        {"-1.9", -1},
        {"1e3", 1},
        {"0x1A", 0},
        {"abc", 0},
        {"--1", 0},
        {"+", 0},
        {QStringView(u"\u2000").toString() + "5", 5},
        {"9223372036854775807", int64Max},
        {"9223372036854775808", int64Max},
        {"99999999999999999999999", int64Max},
        {"-9223372036854775807", -int64Max},
        {"-9223372036854775808", int64Min},
        {"-9223372036854775809", int64Min},
        {"-99999999999999999999999", int64Min},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCLenientInteger(c.text), c.expected) << c.text.toStdString();
}

TEST(TCLenientParsing, BooleansFollowTheFirstSignificantCharacter)
{
    // White space, one sign and leading zeros are skipped, and the next character decides: y or t
    // in either case, or a nonzero digit, means true. "\t-0t" skips the tab, the minus and the
    // zero and finds t, so it is true; "0.5" finds the point and is false although its value is
    // not zero. "+ 1" is false because nothing but zeros may follow the sign.
    const struct
    {
        const char *text;
        bool expected;
    } cases[] = {
        {"YES", true},
        {"yes", true},
        {"y", true},
        {"True", true},
        {"t", true},
        {"1", true},
        {"9", true},
        {"10", true},
        {"+1", true},
        {"-1", true},
        {"  007", true},
        {"\t-0t", true},
        {"0y", true},
        {"NO", false},
        {"no", false},
        {"false", false},
        {"0", false},
        {"000", false},
        {"0.5", false},
        {".5", false},
        {"", false},
        {"  ", false},
        {"+", false},
        {"x", false},
        {"+ 1", false},
        {"+-1", false},
        {"on", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCLenientBool(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(TCFormatDouble, WritesTheShortestTextThatReadsBack)
{
    // The output has as many digits as are needed to read the same double back: 0.1 needs one,
    // while 0.1 + 0.2 is a neighbour of 0.3 and needs seventeen. 9007199254740993 is 2^53 + 1,
    // which no double holds, so the literal itself is already 9007199254740992. The sign of zero
    // is kept, that of NaN is dropped.
    const struct
    {
        double value;
        const char *expected;
    } cases[] = {
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-300, "1e-300"},
        {5e-324, "5e-324"},
        {1e21, "1e+21"},
        {-0.0, "-0"},
        {0.0, "0"},
        {1.0, "1"},
        {-3.0, "-3"},
        {100.0, "100"},
        {123456789.0, "123456789"},
        {9007199254740993.0, "9007199254740992"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TCFormatDouble(c.value).toStdString(), c.expected);
        // The byte variant must give the same characters as the QString one.
        EXPECT_EQ(TCFormatDoubleBytes(c.value).toStdString(), c.expected);
    }

    // Every finite bit pattern survives the trip through text and the lenient reader.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        // Drawing raw bits instead of values spreads the samples over widely different exponents
        // and both signs.
        const double value = std::bit_cast<double>(random());
        // The lenient reader answers 0 for the words inf and nan, so patterns that are not finite
        // cannot make the round trip.
        if (!std::isfinite(value))
            continue;
        const QString text = TCFormatDouble(value);
        // Comparing bit patterns also tells -0 from 0, which == would not.
        ASSERT_EQ(std::bit_cast<quint64>(TCLenientDouble(text)), std::bit_cast<quint64>(value)) << text.toStdString();
    }
}

TEST(TCFormat, PrintfConversionsFlagsAndArguments)
{
    // Text beyond ASCII shows whether %s and %@ keep whole characters.
    const QString name = QStringLiteral("Grüße");
    // Arguments bring their own type and are converted to what the conversion asks for: %f prints
    // the integer 3 as 3.000000, %d cuts 2.9 to 2 and saturates infinity, and %.1f reads "2.25x"
    // as 2.25. That lies halfway between 2.2 and 2.3 and goes to the even digit, 2.2, just as %.0f
    // turns 2.5 into 2. Integers are 64 bits wide, so %x of -1 prints sixteen f's. A conversion
    // that is unknown or has no argument left stays in the text as written.
    const struct
    {
        // Holds the finished text, because each row calls the formatter with an argument list of
        // its own.
        QString actual;
        const char *expected;
    } cases[] = {
        {TCFormat("%g", 0.1), "0.1"},
        {TCFormat("%g", 1e21), "1e+21"},
        {TCFormat("%g", 100000.0), "100000"},
        {TCFormat("%g", 1234567.0), "1.23457e+06"},
        {TCFormat("%.3f", 2.5), "2.500"},
        {TCFormat("%.0f", 2.5), "2"},
        {TCFormat("%f", 3), "3.000000"},
        {TCFormat("%e", 12345.678), "1.234568e+04"},
        {TCFormat("%.17g", 0.1), "0.10000000000000001"},
        {TCFormat("%a", 1.0), "0x1p+0"},
        {TCFormat("%+.2f|%8.3f|%-8.1f|", 1.0, -3.14159, 2.0), "+1.00|  -3.142|2.0     |"},
        {TCFormat("%d", 42), "42"},
        {TCFormat("%i %d", -7, int64Min), "-7 -9223372036854775808"},
        {TCFormat("%05d|%-4d|%+d", 42, 7, 3), "00042|7   |+3"},
        {TCFormat("%ld %lld %zu %hhd", 1L, 2LL, size_t(3), 4), "1 2 3 4"},
        {TCFormat("%u", std::numeric_limits<quint64>::max()), "18446744073709551615"},
        {TCFormat("%x %X %#x %o", 255, 255, 255, 8), "ff FF 0xff 10"},
        {TCFormat("%x", -1), "ffffffffffffffff"},
        {TCFormat("%d", 2.9), "2"},
        {TCFormat("%d", inf), "9223372036854775807"},
        {TCFormat("%.1f", QStringLiteral("2.25x")), "2.2"},
        {TCFormat("%s and %@", name, name), "Grüße and Grüße"},
        {TCFormat("%s|%5s|%-5s|%.2s", "abc", "ab", "ab", "abc"), "abc|   ab|ab   |ab"},
        {TCFormat("%@ %@ %@", 0.1, 42, 1.0), "0.1 42 1"},
        {TCFormat("%c%c", 65, 0x263A), "A\u263A"},
        {TCFormat("%2$s %1$s", "a", "b"), "b a"},
        {TCFormat("%*d|%-*d|%.*f", 5, 42, 3, 1, 2, 3.14159), "   42|1  |3.14"},
        {TCFormat("100%% sure"), "100% sure"},
        {TCFormat("50%"), "50%"},
        {TCFormat("%d and %d", 1), "1 and %d"},
        {TCFormat("%n %k", 1), "%n %k"},
        {TCFormat("DMXPlayer: couldn't open serial device at %@ (errno %d — %s).", QStringLiteral("/dev/ttyUSB0"), 2,
             "No such file or directory"),
            "DMXPlayer: couldn't open serial device at /dev/ttyUSB0 (errno 2 — No such file or directory)."},
        {TCFormatNumber("%.3f", 2.0 / 3.0), "0.667"},
        {TCFormatNumber("%g", -0.0), "-0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual.toStdString(), c.expected);

    // Asked-for sizes are capped instead of exhausting memory.
    EXPECT_EQ(TCFormat("%999999999d", 1).size(), 4096);
    // The width above counts the whole field, but a precision counts just the digits after the
    // point, so the "1." may come on top of 4096; the bound leaves room for it.
    EXPECT_LE(TCFormat("%.999999999f", 1.0).size(), 4100);
}

// A German locale built on the spot, when the system can build one: ',' is its decimal point.
class GermanLocale
{
public:
    // Compiles the locale into a temporary folder, points LOCPATH there so that the C library
    // finds it, and tries to load it once. A failure at any step leaves available() false.
    GermanLocale()
    {
        if (!TesselTest::hasProgram(QStringLiteral("localedef")))
            return;
        const auto result = TesselTest::runProgram(QStringLiteral("localedef"),
            {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                m_folder.filePath(QStringLiteral("de_DE.UTF-8"))});
        if (!result.succeeded())
            return;
        // Read before the variable is overwritten. The flag is kept apart from the value because
        // an unset variable and an empty one both read as empty bytes.
        m_hadLocalePath = qEnvironmentVariableIsSet("LOCPATH");
        m_localePath = qgetenv("LOCPATH");
        qputenv("LOCPATH", m_folder.path().toLocal8Bit());
        // setlocale returns null when it cannot load the locale, so this is the real test of the
        // compiled files. The next line switches straight back, leaving it to the test to choose
        // when German numbers apply.
        m_available = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        std::setlocale(LC_ALL, m_previousLocale.c_str());
    }
    ~GermanLocale()
    {
        // Also covers a test that returned early from a failed ASSERT while the German locale was
        // still set.
        std::setlocale(LC_ALL, m_previousLocale.c_str());
        if (m_hadLocalePath)
            qputenv("LOCPATH", m_localePath);
        else
            qunsetenv("LOCPATH");
    }
    bool available() const { return m_available; }

private:
    // Must outlive the use of LOCPATH, which names this folder; members are destroyed after the
    // destructor's body has run.
    TesselTest::TemporaryFolder m_folder;
    // Passing null queries the locale without changing it. The name is copied because later
    // setlocale calls may overwrite the returned buffer. As a member initialiser it runs before
    // the constructor's body touches the locale.
    const std::string m_previousLocale = std::setlocale(LC_ALL, nullptr);
    bool m_hadLocalePath = false;
    QByteArray m_localePath;
    bool m_available = false;
};

QtMessageHandler previousHandler = nullptr;
// At namespace scope because qInstallMessageHandler takes a plain function pointer, which cannot
// carry captures.
QStringList capturedWarnings;
// Keeps warnings and swallows other messages, so it should be installed only around the call being
// observed.
void captureMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        capturedWarnings << message;
}

TEST(TCFormat, IgnoresTheProcessAndThreadLocale)
{
    // Runs again after each kind of locale change. A reader or writer that followed the locale
    // would print "1,5", or read "1,5" as 1.5 where the comma has to end the number and give 1.
    auto expectLocaleFree = [] {
        EXPECT_EQ(TCFormat("%.1f %g %e", 1.5, 0.25, 1.5).toStdString(), "1.5 0.25 1.500000e+00");
        EXPECT_EQ(TCFormatDouble(1.5).toStdString(), "1.5");
        EXPECT_EQ(TCFormat("%d", 1234567).toStdString(), "1234567");
        EXPECT_EQ(TCLenientDouble(u"1.5"), 1.5);
        EXPECT_EQ(TCLenientDouble(u"1,5"), 1.0);
    };

    // The user-interface locale never reaches these helpers.
    const QLocale previousDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    expectLocaleFree();
    QLocale::setDefault(previousDefault);

    // Built after the QLocale part, so that part is still checked on systems where the rest is
    // skipped.
    GermanLocale german;
    if (!german.available())
        GTEST_SKIP() << "no German locale could be built here";

    ASSERT_TRUE(TCCheckNumericLocale());
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    char probe[16];
    // Proves that the switch took effect; without it the checks below could pass while the locale
    // was still "C".
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale should change what the C library prints";
    expectLocaleFree();

    capturedWarnings.clear();
    // Installed for one call only, so the count of exactly one warning below belongs to that call.
    previousHandler = qInstallMessageHandler(captureMessage);
    EXPECT_FALSE(TCCheckNumericLocale());
    qInstallMessageHandler(previousHandler);
    ASSERT_EQ(capturedWarnings.size(), 1);
    EXPECT_TRUE(capturedWarnings.front().contains(QStringLiteral("\"de_DE.UTF-8\"")))
        << capturedWarnings.front().toStdString();
    // Back to "C", so that the next block sees German numbers through the thread's own locale
    // alone.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_TRUE(TCCheckNumericLocale());

    // A thread-local locale (uselocale) and the C++ global locale are ignored as well.
    locale_t germanNumbers = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    ASSERT_NE(germanNumbers, static_cast<locale_t>(nullptr));
    const locale_t previousThreadLocale = uselocale(germanNumbers);
    expectLocaleFree();
    // The thread has to leave this locale before it is freed, since using a freed locale object is
    // undefined.
    uselocale(previousThreadLocale);
    freelocale(germanNumbers);

    // Given a named locale, this call also sets the C library's locale, so both are German during
    // the check.
    const std::locale previousGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    expectLocaleFree();
    std::locale::global(previousGlobal);
}

TEST(TCSaturatingInteger, TruncatesAndSaturates)
{
    // Fractions are cut towards zero and NaN becomes 0. 2^63 needs its own row because int64Max
    // has no exact double: converted, it rounds up to 2^63, so a plain "greater than" test against
    // it would let 2^63 through to an undefined cast. Doubles just below 2^63 are 1024 apart,
    // which makes 9223372036854774784 the largest one that converts exactly.
    const struct
    {
        double value;
        qint64 expected;
    } cases[] = {
        {2.9, 2}, {-2.9, -2}, {0.5, 0}, {-0.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {inf, int64Max},
        {-inf, int64Min}, {1e19, int64Max}, {-1e19, int64Min},
        {9223372036854775808.0, int64Max}, // 2^63, one past the largest
        {-9223372036854775808.0, int64Min}, // -2^63 itself
        {9223372036854774784.0, 9223372036854774784LL}, // the largest double below 2^63
        {-9223372036854777856.0, int64Min}, // the next double below -2^63
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCSaturatingInteger(c.value), c.expected) << c.value;
}

} // namespace

TEST(TCStrictParsing, WholeTextReadsWithEachFormOnAndOff)
{
    // With no form switched on, only decimal text is read; the other two objects enable one extra
    // form each.
    const TCStrictDoubleForms plain;
    const TCStrictDoubleForms hex{.hexadecimal = true};
    const TCStrictDoubleForms words{.infinityAndNaN = true};
    struct Case
    {
        QString text;
        // One expected result per set of forms, where an empty optional means the text is refused.
        std::optional<double> plain, hex, words;
    };
    const std::optional<double> none;
    // Nothing may precede or follow the number, not even a space, a line feed or a NUL character.
    // Hexadecimal exponents are powers of two: "0x1p-2" is 1/4, and "-0X1.8P1" is -(1.5 * 2) = -3.
    // Unlike the lenient reader, this one refuses overflow ("1e999"), although underflow still
    // gives 0.
    const std::vector<Case> cases{
        {QStringLiteral("0x10"), none, 16.0, none},
        {QStringLiteral("0x1p-2"), none, 0.25, none},
        {QStringLiteral("-0X1.8P1"), none, -3.0, none},
        {QStringLiteral("0x"), none, none, none},
        {QStringLiteral("0x1p"), none, none, none},
        {QStringLiteral(" 5"), none, none, none},
        {QStringLiteral("5\n"), none, none, none},
        {QStringLiteral("1e-400"), 0.0, 0.0, 0.0},
        {QStringLiteral("1e999"), none, none, none},
        {QStringLiteral("-"), none, none, none},
        {QStringLiteral("INF"), none, none, inf},
        {QStringLiteral("-Infinity"), none, none, -inf},
        {QStringLiteral("infin"), none, none, none},
        {QStringLiteral("9223372036854775808"), 9223372036854775808.0, 9223372036854775808.0, 9223372036854775808.0},
        {QStringLiteral("+.5"), 0.5, 0.5, 0.5},
        {QStringLiteral("5."), 5.0, 5.0, 5.0},
        {QStringLiteral("."), none, none, none},
        {QStringLiteral("+-1"), none, none, none},
        {QStringLiteral("1e"), none, none, none},
        {QStringLiteral("1\u00b7"), none, none, none},
        {QString(QChar(u'1')) + QChar(u'\0'), none, none, none},
        {QString(), none, none, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TCParseStrictDouble(c.text, plain), c.plain);
        EXPECT_EQ(TCParseStrictDouble(c.text, hex), c.hex);
        EXPECT_EQ(TCParseStrictDouble(c.text, words), c.words);
        // The temporary std::string lives until the end of the full expression, so the view stays
        // valid during the call.
        EXPECT_EQ(TCParseStrictDouble(std::string_view(c.text.toStdString()), hex), c.hex);
    }
    // NaN is unequal to itself, so these texts cannot go in the table and are checked with isnan.
    for (const QString &nan : {QStringLiteral("nan"), QStringLiteral("NaN"), QStringLiteral("-nan(0x_1)")}) {
        SCOPED_TRACE(nan.toStdString());
        EXPECT_FALSE(TCParseStrictDouble(nan).has_value());
        const std::optional<double> read = TCParseStrictDouble(nan, words);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(std::isnan(*read));
    }
    // The hyphen inside the parentheses makes the whole text invalid, rather than just the part
    // after "nan".
    EXPECT_FALSE(TCParseStrictDouble(QStringLiteral("nan(x-y)"), words).has_value());
}

TEST(TCStrictParsing, IntegersAreASignAndDigitsWithin64Bits)
{
    struct Case
    {
        const char *text;
        std::optional<qint64> value;
    };
    // Out of range means refused here: "9223372036854775808" gives no value, where the lenient
    // reader would saturate. "1.0" and "1e3" are refused too, although their values are whole
    // numbers.
    const std::vector<Case> cases{{"42", 42}, {"+7", 7}, {"-0", 0}, {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", std::nullopt}, {"-", std::nullopt},
        {"+", std::nullopt}, {"+-1", std::nullopt}, {" 5", std::nullopt}, {"5\n", std::nullopt}, {"0x10", std::nullopt},
        {"1e3", std::nullopt}, {"1.0", std::nullopt}, {"", std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TCParseStrictInteger(QString::fromLatin1(c.text)), c.value);
        EXPECT_EQ(TCParseStrictInteger(std::string_view(c.text)), c.value);
    }
}
