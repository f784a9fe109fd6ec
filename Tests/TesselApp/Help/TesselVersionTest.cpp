/*
 * Checks how a version record becomes the short detail and the full text, and which video page a
 * version leads to. Tables of records cover absent entries, then the running build is held to the
 * same format.
 */
#include <TesselApp/Help/VideoTutorialsLink.h>

#include <gtest/gtest.h>

TEST(TesselVersion, DetailAndFullTextsFollowTheEntriesPresent)
{
    struct Case
    {
        TesselVersionRecord record;
        const char *detail;
        const char *full;
    };
    // The build is left out when the version already ends in a hyphen and that build: "2.1-412"
    // with build "412" shows only the revision. Brackets appear only around a detail that is not
    // empty, and no space leads when the version is missing.
    const Case cases[] = {
        {{"2.1", "412", "9f3c2ab"}, "build 412, 9f3c2ab", "2.1 (build 412, 9f3c2ab)"},
        {{"2.1-412", "412", ""}, "", "2.1-412"},
        {{"2.1-412", "412", "9f3c2ab"}, "9f3c2ab", "2.1-412 (9f3c2ab)"},
        {{"2.1", "", "9f3c2ab"}, "9f3c2ab", "2.1 (9f3c2ab)"},
        {{"2.1", "", ""}, "", "2.1"},
        {{"", "412", ""}, "build 412", "(build 412)"},
        {{"", "", ""}, "", ""},
        // A build that only resembles the version's tail keeps its part.
        {{"2.1-1412", "412", ""}, "build 412", "2.1-1412 (build 412)"},
    };
    for (const Case &c : cases) {
        const QString label = c.record.shortVersion + u'|' + c.record.build + u'|' + c.record.revision;
        EXPECT_EQ(TesselVersion::detail(c.record), QString::fromUtf8(c.detail)) << label.toStdString();
        EXPECT_EQ(TesselVersion::full(c.record), QString::fromUtf8(c.full)) << label.toStdString();
    }
}

TEST(TesselVersion, RunningBuildShowsBuildAndRevision)
{
    const TesselVersionRecord running = TesselVersionRecord::running();
    ASSERT_FALSE(running.build.isEmpty());
    // The expected text always holds a revision, so the running build must have one too.
    EXPECT_EQ(TesselVersion::full(),
        running.shortVersion + QStringLiteral(" (build ") + running.build + QStringLiteral(", ") + running.revision
            + u')');
}

TEST(VideoTutorialsLink, PreReleasesGetTheBetaPage)
{
    const QString beta = QStringLiteral("https://tessel.dravolt.de/beta/videos.html");
    const QString publicPage = QStringLiteral("https://tessel.dravolt.de/videos/");
    // The part after the hyphen, "rc1", makes this a pre-release; an empty version gets the public
    // page.
    EXPECT_EQ(VideoTutorialsLink::url({"2.1-rc1", "1", ""}).toString(), beta);
    EXPECT_EQ(VideoTutorialsLink::url({"2.1", "1", ""}).toString(), publicPage);
    EXPECT_EQ(VideoTutorialsLink::url({"", "", ""}).toString(), publicPage);
}
