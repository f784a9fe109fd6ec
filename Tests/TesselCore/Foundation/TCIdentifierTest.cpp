/*
 * Checks UUID text in one canonical form: upper case, hyphenated, without braces. The generator is
 * sampled in bulk on one thread and then on four at once, and the two text functions run over a
 * table of spellings. The checker accepts the canonical form alone, while the canonicaliser also
 * takes lower case and a matched pair of braces, and answers an empty string for the other
 * spellings tried.
 */
#include <TesselCore/TCIdentifier.h>

#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(TCIdentifier, MakesCanonicalUpperCaseVersion4Identifiers)
{
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString id = TCMakeIdentifier();
        // A fatal check, because a shorter string would put the fixed indexes below out of range.
        ASSERT_TRUE(TCIsIdentifier(id)) << id.toStdString();
        // In the 8-4-4-4-12 layout, index 14 opens the third group and holds the version digit,
        // and index 19 opens the fourth and holds the variant.
        EXPECT_EQ(id[14], QLatin1Char('4')) << "random (version 4) UUIDs";
        EXPECT_TRUE(QStringLiteral("89AB").contains(id[19])) << "the RFC 4122 variant: " << id.toStdString();
        EXPECT_EQ(QUuid::fromString(id).variant(), QUuid::DCE);
        EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
        // QUuid prints lower case, so its text is raised before the comparison.
        EXPECT_EQ(QUuid::fromString(id).toString(QUuid::WithoutBraces).toUpper(), id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000);
}

TEST(TCIdentifier, ThreadsMakeDistinctIdentifiers)
{
    // Each thread draws from a generator of its own: seeded alike, they would repeat each other.
    std::vector<QStringList> made(4);
    std::vector<std::thread> threads;
    for (QStringList &list : made)
        threads.emplace_back([&list] {
            for (int i = 0; i < 500; ++i)
                list.append(TCMakeIdentifier());
        });
    // Each thread appends to its own list, so no lock is needed; the lists may be read once the
    // joins are done.
    for (std::thread &thread : threads)
        thread.join();
    QSet<QString> seen;
    for (const QStringList &list : made)
        for (const QString &id : list)
            seen.insert(id);
    // Four threads times 500; a single repeat between or within threads would make the set
    // smaller.
    EXPECT_EQ(seen.size(), 2000);
}

TEST(TCIdentifier, ChecksAndCanonicalisesTheTextForm)
{
    const QString canonical = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const struct
    {
        QString text;
        bool isIdentifier;
        QString canonicalForm; // empty: no UUID at all
    } cases[] = {
        {canonical, true, canonical},
        {canonical.toLower(), false, canonical},
        {QStringLiteral("{") + canonical + QStringLiteral("}"), false, canonical},
        {QStringLiteral("{") + canonical.toLower() + QStringLiteral("}"), false, canonical},
        {QStringLiteral("E621E1F8C36C495A93FC0C247A3E6E5F"), false, {}},
        {QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5"), false, {}},
        {QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5FF"), false, {}},
        {QStringLiteral("E621E1F-8C36C-495A-93FC-0C247A3E6E5F"), false, {}},
        {QStringLiteral("G621E1F8-C36C-495A-93FC-0C247A3E6E5F"), false, {}},
        {QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), false, {}},
        {QString(), false, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TCIsIdentifier(c.text), c.isIdentifier) << c.text.toStdString();
        EXPECT_EQ(TCCanonicalIdentifier(c.text), c.canonicalForm) << c.text.toStdString();
    }
}

} // namespace
