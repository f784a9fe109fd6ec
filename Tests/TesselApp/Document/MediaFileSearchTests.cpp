/*
 * Checks the search for a media file by name and the choice of a replacement among the hits. The
 * search cases create real files, folders and links in a temporary folder, then compare the result
 * with the system's find tool or with lists written out by hand. Those runs need a find that knows
 * -xtype. The replacement cases work on path texts alone and touch no disk.
 */
#include "TesselApp/Document/MediaFileSearch.h"

#include "TesselTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

using namespace TesselTest;
using namespace Qt::StringLiterals;

namespace {

// Creates an empty file with its parent folders. A failed ASSERT leaves just this helper and not
// the calling test, which goes on with an incomplete tree.
void makeFile(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// The target does not have to exist, which is how the dangling link is made.
void makeLink(const QString &target, const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0)
        << path.toStdString();
}

// Takes the list by value, so the caller's order is kept for checks that depend on it.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

/// What find answers for the same search: regular files, also through a link, no hidden part.
QStringList findReference(const QString &root, int maximumDepth, const QString &name)
{
    // -iname ignores case, and -xtype looks at what a link leads to. The last pattern drops any
    // path with a hidden part, the root included, so the temporary folder must not lie below a
    // hidden one.
    const ProgramResult found = runProgram(QStringLiteral("find"),
        {root, QStringLiteral("-maxdepth"), QString::number(maximumDepth), QStringLiteral("-iname"), name,
            QStringLiteral("-xtype"), QStringLiteral("f"), QStringLiteral("-not"), QStringLiteral("-path"),
            QStringLiteral("*/.*")});
    EXPECT_TRUE(found.succeeded()) << found.describe();
    return QString::fromUtf8(found.standardOutput).split(u'\n', Qt::SkipEmptyParts);
}

class MediaFileSearchTest : public ::testing::Test
{
protected:
    QString at(const QString &relative) const { return m_folder.filePath(relative); }

    /// A tree with matches at every level from 1 to 6, decoys and links.
    void makeTree()
    {
        // The entry with a trailing space is a near miss. The last two entries make x/take.wav a
        // folder, which must not be a hit itself although a file inside it is.
        for (const char *file :
            {"TAKE.wav", "take.wav ", ".take.wav", ".hidden/take.wav", "a/take.wav", "a/b/c/take.wav",
                "a/b/c/d/take.wav", "a/b/c/d/e/take.wav", "x/take.wav/take.wav", "x/take.wav/other.wav"})
            makeFile(at(QString::fromUtf8(file)));
        makeLink(at(QStringLiteral("a/take.wav")), at(QStringLiteral("links/take.wav")));
        makeLink(at(QStringLiteral("nowhere.wav")), at(QStringLiteral("dangling/take.wav")));
        // A link to a folder is not followed, otherwise a/take.wav would turn up a second time as
        // folderlink/take.wav.
        makeLink(at(QStringLiteral("a")), at(QStringLiteral("folderlink")));
    }

    TemporaryFolder m_folder;
};

} // namespace

TEST_F(MediaFileSearchTest, FindsWhatFindFindsWithinTheDepth)
{
    makeTree();
    const QString name = QStringLiteral("take.wav");
    for (int depth : {4, 5}) {
        const QStringList found = MediaFileSearch::searchForFile(name, {m_folder.path()}, depth, 20000);
        // Sorted on both sides, because the order of find's output is not what is being tested.
        EXPECT_EQ(sorted(found).join(u'\n').toStdString(),
            sorted(findReference(m_folder.path(), depth, name)).join(u'\n').toStdString())
            << depth;
        EXPECT_TRUE(found.contains(at(QStringLiteral("TAKE.wav"))));
        EXPECT_TRUE(found.contains(at(QStringLiteral("links/take.wav"))));
        EXPECT_TRUE(found.contains(at(QStringLiteral("a/b/c/take.wav"))));
        EXPECT_TRUE(found.contains(at(QStringLiteral("x/take.wav/take.wav"))));
        EXPECT_FALSE(found.contains(at(QStringLiteral("x/take.wav"))));
        EXPECT_EQ(found.contains(at(QStringLiteral("a/b/c/d/take.wav"))), depth == 5);
        EXPECT_FALSE(found.contains(at(QStringLiteral("a/b/c/d/e/take.wav"))));
        // At depth 4 the hits are TAKE.wav, a/take.wav, links/take.wav, x/take.wav/take.wav and
        // a/b/c/take.wav. Depth 5 adds a/b/c/d/take.wav.
        EXPECT_EQ(found.size(), depth == 4 ? 5 : 6);
    }

    // A folder inside another: what is met through both is listed once, where first met. Depths count
    // from each folder, so the inner folder reaches one level further.
    const QString fifth = at(QStringLiteral("a/b/c/d/take.wav"));
    // The added file is five levels below the outer folder but four below a, so only the search
    // from a reaches it. The other two hits in a are already listed and do not appear again.
    const QStringList outer = MediaFileSearch::searchForFile(name, {m_folder.path()}, 4, 20000);
    const QStringList outerFirst
        = MediaFileSearch::searchForFile(name, {m_folder.path(), at(QStringLiteral("a"))}, 4, 20000);
    EXPECT_EQ(outerFirst.join(u'\n').toStdString(), (outer + QStringList{fifth}).join(u'\n').toStdString());
    const QStringList inner = MediaFileSearch::searchForFile(name, {at(QStringLiteral("a"))}, 4, 20000);
    EXPECT_EQ(sorted(inner), sorted({at(QStringLiteral("a/take.wav")), at(QStringLiteral("a/b/c/take.wav")), fifth}));
    const QStringList innerFirst
        = MediaFileSearch::searchForFile(name, {at(QStringLiteral("a")), m_folder.path()}, 4, 20000);
    // With a first, its three hits lead. The outer folder then adds its remaining three, still in
    // their own order.
    QStringList rest = outer;
    rest.removeIf([&inner](const QString &path) { return inner.contains(path); });
    EXPECT_EQ(innerFirst.join(u'\n').toStdString(), (inner + rest).join(u'\n').toStdString());

    EXPECT_TRUE(MediaFileSearch::searchForFile(QString(), {m_folder.path()}, 4, 20000).isEmpty());
    EXPECT_TRUE(MediaFileSearch::searchForFile(name, {}, 4, 20000).isEmpty());
    // A folder that does not exist is passed over and the next one is still searched. Counted from
    // a/b, the file in e is at level 4 and just within reach.
    const QStringList afterMissing
        = MediaFileSearch::searchForFile(name, {at(QStringLiteral("missing")), at(QStringLiteral("a/b"))}, 4, 20000);
    EXPECT_EQ(sorted(afterMissing).join(u'\n').toStdString(),
        sorted({at(QStringLiteral("a/b/c/take.wav")), fifth, at(QStringLiteral("a/b/c/d/e/take.wav"))})
            .join(u'\n')
            .toStdString());
}

TEST_F(MediaFileSearchTest, OneVisitLimitForAllFolders)
{
    makeFile(at(QStringLiteral("one/.unseen")));
    makeFile(at(QStringLiteral("hidden/.unseen/take.wav")));
    makeFile(at(QStringLiteral("hidden/.unseen/other.wav")));
    makeFile(at(QStringLiteral("one/take.wav")));
    makeFile(at(QStringLiteral("two/take.wav")));
    // Each folder in this chain holds only the next, so the number of visits it costs is known
    // exactly.
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("deep/d1/d2/d3/d4/d5/d6/d7"))));
    makeFile(at(QStringLiteral("last/take.wav")));
    const QString one = at(QStringLiteral("one/take.wav"));
    const QString two = at(QStringLiteral("two/take.wav"));
    const QString last = at(QStringLiteral("last/take.wav"));

    const struct
    {
        QStringList folders;
        // The limit is one budget spent over the folders in the given order. At 1, the hit in the
        // first folder uses it up and the second folder adds nothing.
        std::int64_t limit;
        QStringList expected;
    } cases[] = {
        {{at(QStringLiteral("one")), at(QStringLiteral("two"))}, 0, {}},
        // The hidden entry is never met, so it does not use up the single visit.
        {{at(QStringLiteral("one")), at(QStringLiteral("two"))}, 1, {one}},
        {{at(QStringLiteral("two")), at(QStringLiteral("one"))}, 1, {two}},
        // Nor is anything inside a hidden folder.
        {{at(QStringLiteral("hidden")), at(QStringLiteral("two"))}, 1, {two}},
        {{at(QStringLiteral("one")), at(QStringLiteral("two"))}, 2, {one, two}},
        // d1 to d4 are compared, d5 is met and counted but not entered: d6 and d7 are never met.
        {{at(QStringLiteral("deep")), at(QStringLiteral("last"))}, 5, {}},
        {{at(QStringLiteral("deep")), at(QStringLiteral("last"))}, 6, {last}},
    };
    for (const auto &c : cases) {
        // Not sorted here: the order of the hits has to follow the order of the folders.
        EXPECT_EQ(
            MediaFileSearch::searchForFile(QStringLiteral("take.wav"), c.folders, 4, c.limit).join(u' ').toStdString(),
            c.expected.join(u' ').toStdString())
            << c.limit << " " << c.folders.join(u' ').toStdString();
    }
}

// Candidates must have the missing file's name, ignoring case. The one sharing more parent folders
// wins: /Volumes/B/Project/Audio matches two and beats /Users/x/Audio with one, though it is
// deeper. Then the shorter path wins, then the one that sorts first, so /f/Take.wav comes before
// /f/take.wav.
TEST(MediaFileReplacementTest, ChoosesBySurroundingsThenDepthThenOrder)
{
    const struct
    {
        QString missing;
        QStringList candidates;
        // Empty when no candidate has the right name, or when the only one is the missing path
        // itself.
        std::optional<QString> expected;
    } cases[] = {
        {"/z/take.wav", {}, std::nullopt},
        {"/z/take.wav", {"/z/take.wav"}, std::nullopt},
        {"/z/take.wav", {"/z/take.wav.bak", "/z/take"}, std::nullopt},
        {"/Users/y/Project/Audio/take.wav", {"/Users/x/Audio/take.wav", "/Volumes/B/Project/Audio/take.wav"},
            "/Volumes/B/Project/Audio/take.wav"},
        {"/z/take.wav", {"/a/b/take.wav", "/c/take.wav"}, "/c/take.wav"},
        {"/z/take.wav", {"/b/take.wav", "/a/take.wav"}, "/a/take.wav"},
        {"/z/take.wav", {"/q/other.wav", "/q/Take.WAV"}, "/q/Take.WAV"},
        {"/z/take.wav", {"/f/take.wav", "/f/Take.wav"}, "/f/Take.wav"},
        {"/z/Audio/take.wav", {"/z/take.wav", "/m/AUDIO/take.wav"}, "/m/AUDIO/take.wav"},
        // Scalar values, not UTF-16 units: U+E000 sorts before U+1F3B5.
        {"/z/take.wav", {QString::fromUtf8("/\U0001F3B5/take.wav"), QString::fromUtf8("/\uE000/take.wav")},
            QString::fromUtf8("/\uE000/take.wav")},
        // Canonically equal texts tie, and the earlier stays.
        {"/z/take.wav", {QString::fromUtf8("/e\u0301/take.wav"), QString::fromUtf8("/\u00E9/take.wav")},
            QString::fromUtf8("/e\u0301/take.wav")},
    };
    for (const auto &c : cases) {
        // The text "(none)" makes an empty answer readable in a failure message, and no candidate
        // has that text.
        EXPECT_EQ(MediaFileSearch::bestReplacement(c.missing, c.candidates).value_or(u"(none)"_s).toStdString(),
            c.expected.value_or(u"(none)"_s).toStdString())
            << c.missing.toStdString() << " " << c.candidates.join(u' ').toStdString();
    }
    // The root counts as a component of its own, so this path has four.
    EXPECT_EQ(MediaFileSearch::pathComponents(QStringLiteral("/Users/x/take.wav")),
        (QStringList{"/", "Users", "x", "take.wav"}));
}
