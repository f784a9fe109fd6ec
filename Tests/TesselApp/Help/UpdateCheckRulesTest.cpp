// The update check's pure rules: version texts and their order, the version file, the daily rule,
// suppression and skipped versions.
#include <TesselApp/Help/ReleaseVersion.h>
#include <TesselApp/Help/UpdateCheckPolicy.h>
#include <TesselApp/Help/UpdateInfo.h>

#include <gtest/gtest.h>

namespace {

// Parses a text that must be valid. A refusal is reported but does not end the test: the empty
// version is returned and the remaining checks still run.
ReleaseVersion version(const char *text)
{
    const std::optional<ReleaseVersion> parsed = ReleaseVersion::parse(QString::fromUtf8(text));
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(ReleaseVersion{});
}

} // namespace

TEST(ReleaseVersion, ParsesAndRefuses)
{
    // Outer spaces and a leading "V" are dropped, and the pre-release part does not enter the
    // number list.
    EXPECT_EQ(version("  V2.10.1-beta.3  ").components, (QList<qint64>{2, 10, 1}));
    // The first hyphen starts the pre-release part; after it both hyphens and dots separate, so
    // "rc-1.x" gives three parts.
    EXPECT_EQ(version("2.1-rc-1.x").prerelease, (QStringList{"rc", "1", "x"}));
    // An empty component is passed over and does not count as zero.
    EXPECT_EQ(version("1..2").components, (QList<qint64>{1, 2}));
    // The version ends at the space, so the bracketed word is neither a component nor a
    // pre-release.
    EXPECT_EQ(version("2.1 (beta)").components, (QList<qint64>{2, 1}));
    EXPECT_TRUE(version("2.1 (beta)").prerelease.isEmpty());
    EXPECT_EQ(version("007.1").components, (QList<qint64>{7, 1}));
    // 9223372036854775808 is one more than a qint64 can hold and is refused, not wrapped. "-1" and
    // "+build" have no number before their sign.
    for (const char *invalid : {"1.x", "v", "-1", "", "   ", "9223372036854775808", "1.2a", "+build"})
        EXPECT_FALSE(ReleaseVersion::parse(QString::fromUtf8(invalid))) << invalid;
}

TEST(ReleaseVersion, OrdersReleasesAndPreReleases)
{
    // Pre-release parts are compared one by one: numbers by value (2 before 11), a number before
    // text, and the shorter list first when all else is equal. Text goes by character code, so "B"
    // comes before "a".
    const std::pair<const char *, const char *> less[] = {
        {"2.1-beta", "2.1"}, {"2.1-beta.2", "2.1-beta.11"}, {"2.1-alpha", "2.1-beta"}, {"2.1-1", "2.1-alpha"},
        {"2.1-beta", "2.1-beta.1"}, {"2.1-B", "2.1-a"}, {"2.0.9", "2.1"}, {"2.1", "10.0"},
        {"2.1-99999999999999999999", "2.1-a"}, // too long for a number: text
    };
    for (const auto &[a, b] : less) {
        // Both directions are checked, as an order that answers true both ways would pass the
        // first line alone.
        EXPECT_TRUE(version(a) < version(b)) << a << " < " << b;
        EXPECT_FALSE(version(b) < version(a)) << b << " < " << a;
    }
    // Equal versions may be written differently: a missing component counts as zero, the part
    // after "+" is ignored, and "rc-1" splits like "rc.1".
    for (const auto &[a, b] : {std::pair{"V2.1", "2.1.0"}, std::pair{"2.1.0", "2.1+build7"},
             std::pair{"2.1-rc-1", "2.1-rc.1"}, std::pair{"2.1 (beta)", "2.1"}})
        EXPECT_TRUE(ReleaseVersion::same(version(a), version(b))) << a << " = " << b;
}

TEST(UpdateInfo, AcceptsWebPagesAndStringFieldsOnly)
{
    // The scheme must be http or https in lower case. A null optional field is accepted like a
    // missing one and unknown fields are ignored, but a known field of another type refuses the
    // whole file.
    const std::pair<const char *, bool> cases[] = {
        {R"({"version":"2.1","page":"https://example.org/get"})", true},
        {R"({"version":"2.1","page":"http://example.org/","date":null,"notes":"n","extra":3})", true},
        {R"({"version":"2.1","page":"https://example.org/","date":"2026-01-01"})", true},
        {R"({"version":"2.1","page":"ftp://example.org/"})", false},
        {R"({"version":"2.1","page":"file:///etc/passwd"})", false},
        {R"({"version":"2.1","page":"HTTPS://example.org/"})", false},
        {R"({"version":"2.1","page":"not an address"})", false},
        {R"({"version":"2.1","page":"https://example.org/","notes":4})", false},
        {R"({"version":2.1,"page":"https://example.org/"})", false},
        {R"({"version":"x.1","page":"https://example.org/"})", false},
        {R"({"page":"https://example.org/"})", false},
        {R"(["2.1"])", false},
        {"", false},
    };
    for (const auto &[json, valid] : cases)
        EXPECT_EQ(UpdateInfo::parse(QByteArray(json)).has_value(), valid) << json;
    const std::optional<UpdateInfo> info = UpdateInfo::parse(R"({"version":" 2.1 ","page":"https://example.org/a"})");
    ASSERT_TRUE(info);
    // The version text is kept as it came, spaces included, even though it is valid only once
    // trimmed.
    EXPECT_EQ(info->version, QStringLiteral(" 2.1 "));
    EXPECT_EQ(info->page, QUrl(QStringLiteral("https://example.org/a")));
}

TEST(UpdateCheckPolicy, DailyRuleSuppressionAndSkippedVersions)
{
    // A fixed time makes the limit exact: 86399 seconds after the last check is too early, 86400
    // is due.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC);
    EXPECT_TRUE(UpdateCheckPolicy::isDue(std::nullopt, now));
    EXPECT_FALSE(UpdateCheckPolicy::isDue(now.addSecs(-86399), now));
    EXPECT_TRUE(UpdateCheckPolicy::isDue(now.addSecs(-86400), now));
    // A last check in the future counts as due. Otherwise a clock set back by a year would stop
    // the checks for that year.
    EXPECT_TRUE(UpdateCheckPolicy::isDue(now.addSecs(60), now)) << "a clock set back";

    // Starts empty and not from the process's own variables, so the setting of the machine running
    // the test has no effect.
    QProcessEnvironment environment;
    EXPECT_FALSE(UpdateCheckPolicy::isSuppressed(environment, false));
    EXPECT_TRUE(UpdateCheckPolicy::isSuppressed(environment, true));
    for (const auto &[value, suppressed] : {std::pair{"1", true}, std::pair{"true", false}, std::pair{"01", false}}) {
        environment.insert(QStringLiteral("TESSEL_NO_UPDATE_CHECK"), QString::fromUtf8(value));
        EXPECT_EQ(UpdateCheckPolicy::isSuppressed(environment, false), suppressed) << value;
    }

    using UpdateCheckPolicy::Outcome;
    struct Case
    {
        const char *running;
        const char *latest;
        const char *skipped; // null: none
        bool manual;
        Outcome outcome;
    };
    // A skip holds for one version, compared by value: "V2.1" hides 2.1.0, but neither 2.2 nor the
    // lower 2.0.5. A skipped text that does not parse hides nothing, and a manual check ignores
    // the skip. An empty running version gives upToDate, so nothing is offered to a build that
    // does not know its own version.
    const Case cases[] = {
        {"2.0", "2.1", nullptr, false, Outcome::newer},
        {"2.0", "2.1", "2.1", false, Outcome::skipped},
        {"2.0", "2.1", "2.1", true, Outcome::newer},
        {"2.0", "2.1.0", "V2.1", false, Outcome::skipped},
        {"2.0", "2.2", "2.1", false, Outcome::newer},
        {"2.0", "2.0.5", "2.1", false, Outcome::newer},
        {"2.0", "2.1", "garbage", false, Outcome::newer},
        {"2.1", "2.1", nullptr, true, Outcome::upToDate},
        {"2.2", "2.1", nullptr, true, Outcome::upToDate},
        {"", "2.1", nullptr, true, Outcome::upToDate},
    };
    for (const Case &c : cases) {
        const std::optional<QString> skipped
            = c.skipped ? std::optional<QString>(QString::fromUtf8(c.skipped)) : std::nullopt;
        EXPECT_EQ(
            UpdateCheckPolicy::outcome(QString::fromUtf8(c.running), QString::fromUtf8(c.latest), skipped, c.manual),
            c.outcome)
            << c.running << " " << c.latest << " " << (c.skipped ? c.skipped : "-") << " " << c.manual;
    }
    EXPECT_EQ(UpdateCheckPolicy::word(Outcome::upToDate), QStringLiteral("upToDate"));
}
