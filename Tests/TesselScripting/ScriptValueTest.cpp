/*
 * Pins down how script values are written as JSON, parsed, read through typed accessors, compared
 * and converted to and from object-model values. Failures are turned into one string of code and
 * message, so that they can be compared like plain results. One rule runs through writing, reading
 * and converting: a whole number below 9e15 in size is treated as an integer, and from there on it
 * is not.
 */
#include <TesselScripting/ScriptValue.h>

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

std::string json(const ScriptValue &value)
{
    return value.jsonData().toStdString();
}

std::string failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const ScriptError &error) {
        return std::to_string(error.code) + " " + error.message.toStdString();
    }
    return "no failure";
}

TEST(ScriptValueTest, WritingFollowsTheNumberKeyAndEscapeRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Whole numbers are written without a fraction below 9e15 in size and in exponent form from
    // there on; negative zero loses its sign. NaN and the infinities have no JSON form and become
    // null. A lone surrogate is replaced by U+FFFD, the bytes EF BF BD, and of two equal keys the
    // later value stays.
    const struct
    {
        ScriptValue value;
        const char *expected;
    } cases[] = {
        {2.0, "2"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {1e16, "1e+16"},
        {9e15, "9e+15"},
        {8999999999999999.0, "8999999999999999"},
        {-8999999999999999.0, "-8999999999999999"},
        {0.1, "0.1"},
        {nan, "null"},
        {inf, "null"},
        {-inf, "null"},
        {true, "true"},
        {ScriptValue(), "null"},
        {"a/b", "\"a/b\""},
        {"q\"\\\b\f\n\r\t\x01\x1f", "\"q\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\""},
        {QString::fromUtf8("é€𝄞"), "\"é€𝄞\""},
        {QString(QChar(0xD800)) + QLatin1Char('x'), "\"\xEF\xBF\xBDx\""},
        {ScriptValue{{"b", 1}, {"a", ScriptValue{{"d", 1}, {"c", 2}}}}, "{\"a\":{\"c\":2,\"d\":1},\"b\":1}"},
        {ScriptValue(ScriptValue::Array{3, 1, 2}), "[3,1,2]"},
        {ScriptValue{{"x", 1}, {"x", 2}}, "{\"x\":2}"},
        // Code-point order: U+FF61 sorts before U+1D11E, although its UTF-16 unit is larger.
        {ScriptValue{{QString::fromUtf8("𝄞"), 1}, {QString::fromUtf8("｡"), 2}, {"z", 3}}, "{\"z\":3,\"｡\":2,\"𝄞\":1}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(json(c.value), c.expected);
}

TEST(ScriptValueTest, ParsingAcceptsScalarsAndRefusesDamage)
{
    EXPECT_EQ(ScriptValue::parse("3"), ScriptValue(3));
    EXPECT_EQ(ScriptValue::parse(" \"t\" \r\n"), ScriptValue("t"));
    EXPECT_EQ(ScriptValue::parse("true"), ScriptValue(true));
    EXPECT_TRUE(ScriptValue::parse("null").isNull());
    EXPECT_EQ(ScriptValue::parse("{\"x\":1,\"x\":2}"), (ScriptValue{{"x", 2}}));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; it rounds to 2^53.
    EXPECT_EQ(*ScriptValue::parse("9007199254740993").doubleValue(), 9007199254740992.0);
    EXPECT_EQ(ScriptValue::parse("[1,{\"a\":[]}]").jsonData(), "[1,{\"a\":[]}]");
    for (const char *bad : {"", " ", "{", "[1,]", "tru", "{\"a\" 1}", "1 2", "\"\\ud800\""}) {
        const std::string failure = failureOf([&] { (void)ScriptValue::parse(bad); });
        // `rfind` from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(failure.rfind("-32700 ", 0), 0u) << bad << ": " << failure;
        // The JSON library's own exception tag must not reach the message.
        EXPECT_EQ(failure.find("[json.exception"), std::string::npos) << failure;
    }
}

TEST(ScriptValueTest, NestingStopsAt512Levels)
{
    const QByteArray deepest = QByteArray(512, '[') + QByteArray(512, ']');
    EXPECT_EQ(ScriptValue::parse(deepest).jsonData(), deepest);
    const QByteArray tooDeep = QByteArray(513, '[') + QByteArray(513, ']');
    EXPECT_EQ(failureOf([&] { (void)ScriptValue::parse(tooDeep); }), "-32700 nesting deeper than 512 levels");
    // Objects count towards the depth as arrays do: 513 of them, one inside the other, are
    // refused.
    const QByteArray objects
        = QByteArray().append(QByteArray("{\"a\":").repeated(513)).append('1').append(QByteArray(513, '}'));
    EXPECT_EQ(failureOf([&] { (void)ScriptValue::parse(objects); }), "-32700 nesting deeper than 512 levels");
}

TEST(ScriptValueTest, AccessorsNameTheKeyAndKeepTheWholeNumberRule)
{
    const ScriptValue parameters{{"n3", 3.0}, {"n35", 3.5}, {"big", 9e15}, {"below", 8999999999999999.0},
        {"text3", "3"}, {"one", 1}, {"nil", ScriptValue()}, {"flag", false}, {"path", "/p"}};
    EXPECT_EQ(parameters.optionalInt("n3"), 3);
    // Just below the bound and under 2^53, so the double is exact; 9e15 itself is refused further
    // down.
    EXPECT_EQ(parameters.optionalInt("below"), 8999999999999999LL);
    EXPECT_EQ(parameters.optionalInt("absent"), std::nullopt);
    // A null value reads as absent through the optional accessors, whereas `string` refuses both.
    EXPECT_EQ(parameters.optionalInt("nil"), std::nullopt);
    EXPECT_EQ(parameters.optionalBool("flag"), false);
    EXPECT_EQ(parameters.optionalBool("nil"), std::nullopt);
    EXPECT_EQ(parameters.optionalString("nil"), std::nullopt);
    EXPECT_EQ(parameters.string("path"), "/p");
    const struct
    {
        // Wrapped in a function so that the throw happens inside `failureOf`, not while the table
        // is built.
        std::function<void()> call;
        const char *expected;
    } failures[] = {
        {[&] { (void)parameters.optionalInt("n35"); }, "-32602 'n35' must be a whole number"},
        {[&] { (void)parameters.optionalInt("big"); }, "-32602 'big' must be a whole number"},
        {[&] { (void)parameters.optionalInt("text3"); }, "-32602 'text3' must be a whole number"},
        {[&] { (void)parameters.optionalBool("one"); }, "-32602 'one' must be true or false"},
        {[&] { (void)parameters.optionalBool("text3"); }, "-32602 'text3' must be true or false"},
        {[&] { (void)parameters.optionalString("one"); }, "-32602 'one' must be a string"},
        {[&] { (void)parameters.string("nil"); }, "-32602 'nil' must be a string"},
        {[&] { (void)parameters.string("absent"); }, "-32602 'absent' must be a string"},
        {[] { (void)ScriptValue(ScriptValue::Array{}).string("k"); }, "-32602 'k' must be a string"},
    };
    for (const auto &f : failures)
        EXPECT_EQ(failureOf(f.call), f.expected);
    // An array has no keys to look up: the optional accessors give nothing, and `string`, in the
    // table above, throws.
    const ScriptValue array(ScriptValue::Array{1});
    EXPECT_EQ(array.optionalInt("n"), std::nullopt);
    EXPECT_EQ(array.optionalBool("n"), std::nullopt);
    EXPECT_EQ(array.optionalString("n"), std::nullopt);
}

TEST(ScriptValueTest, EqualityKeepsKindsApart)
{
    // A flag does not equal the number 1, and NaN is unequal to itself as in floating-point
    // arithmetic. The order of keys does not matter, that of array elements does.
    EXPECT_NE(ScriptValue(true), ScriptValue(1));
    EXPECT_NE(ScriptValue(std::nan("")), ScriptValue(std::nan("")));
    EXPECT_EQ((ScriptValue{{"a", 1}, {"b", 2}}), (ScriptValue{{"b", 2}, {"a", 1}}));
    EXPECT_NE(ScriptValue(ScriptValue::Array{1, 2}), ScriptValue(ScriptValue::Array{2, 1}));
}

TEST(ScriptValueTest, ObjectModelValuesConvertBothWays)
{
    TCDictionary dictionary;
    dictionary.insert(TCKey("i"), TCValue(5));
    dictionary.insert(TCKey("r"), TCValue(2.5));
    dictionary.insert(TCKey("b"), TCValue(true));
    dictionary.insert(TCKey("d"), TCValue(QByteArray("abc")));
    dictionary.insert(TCKey("t"), TCValue(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC)));
    dictionary.insert(TCKey("a"), TCValue(TCArray{TCValue("x"), TCValue()}));
    // Bytes are reduced to their count, so `abc` becomes "3 bytes" and its content is lost; a date
    // becomes UTC text with milliseconds.
    const ScriptValue value = ScriptValue::fromFoundation(TCValue(dictionary));
    EXPECT_EQ(json(value),
        "{\"a\":[\"x\",null],\"b\":true,\"d\":\"3 bytes\",\"i\":5,\"r\":2.5,"
        "\"t\":\"2020-01-02T03:04:05.000Z\"}");

    // Number kinds are chosen by value: 3.0 becomes an integer, 0.5 stays real, and 1e16 stays
    // real though it is whole, being past the 9e15 bound. NaN becomes null.
    const TCValue back
        = ScriptValue{{"w", 3.0}, {"f", 0.5}, {"n", std::nan("")}, {"huge", 1e16}, {"flag", false}}.foundation();
    EXPECT_TRUE(back.value("w").isInteger());
    EXPECT_EQ(back.value("w").integerValue(), 3);
    EXPECT_TRUE(back.value("f").isReal());
    EXPECT_TRUE(back.value("n").isNull());
    EXPECT_TRUE(back.value("huge").isReal());
    EXPECT_TRUE(back.value("flag").isBoolean());
}

} // namespace
