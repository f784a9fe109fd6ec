// The help browser's search and its See Also links.
#include <TesselApp/Help/HelpSearch.h>

#include <gtest/gtest.h>

namespace {

// Apart from id and category all entries are alike. Each text field has a word of its own, such as
// "minuend" in the input items, so a hit tells which field was searched.
FunctionReferenceEntry entry(const char *id, const char *category)
{
    FunctionReferenceEntry result;
    result.id = QString::fromUtf8(id);
    result.category = QString::fromUtf8(category);
    result.summary = QStringLiteral("Moves the events.");
    result.factLines = {QStringLiteral("**Input:** one sequence")};
    result.parameterLines = {QStringLiteral("`factor` \u2014 Factor (number)")};
    result.inputLines = {QStringLiteral("`minuend`: sequence")};
    result.seeAlsoLines = {QStringLiteral("Legato \u2014 glides")};
    return result;
}

} // namespace

TEST(HelpSearch, SearchesIdSummaryFactsAndParametersOnly)
{
    const FunctionReferenceEntry transpose = entry("Transpose", "Pitch");
    struct Case
    {
        const char *search;
        bool found;
    };
    // The search is trimmed, ignores case and is looked for as one piece: "  pose " is found
    // inside "Transpose", but "trans pose" is not split into two words. A blank search matches
    // everything.
    const Case cases[] = {
        {"", true},
        {"  \t ", true},
        {"TRANSPOSE", true},
        {"  pose ", true},
        {"the events", true},
        {"one sequence", true},
        {"factor", true},
        {"pitch", false}, // the category
        {"legato", false}, // a See Also item
        {"minuend", false}, // an input item
        {"trans pose", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HelpSearch::matches(QString::fromUtf8(c.search), HelpSearch::searchedTexts(transpose)), c.found)
            << c.search;
}

TEST(HelpSearch, FilteringDropsGroupsLeftEmpty)
{
    const QList<FunctionReferenceLibrary::CategoryGroup> groups{
        {QStringLiteral("Pitch"), {entry("Transpose", "Pitch")}},
        {QStringLiteral("Time"), {entry("Legato", "Time"), entry("Shuffle", "Time")}},
    };
    // Only the id Shuffle contains "shuf". Legato leaves the Time group, and the Pitch group goes
    // because nothing in it is left.
    auto kept = HelpSearch::filtered(groups, QStringLiteral("shuf"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].first, QStringLiteral("Time"));
    ASSERT_EQ(kept[0].second.size(), 1);
    EXPECT_EQ(kept[0].second[0].id, QStringLiteral("Shuffle"));
    EXPECT_TRUE(HelpSearch::filtered(groups, QStringLiteral("xyz")).isEmpty());
    EXPECT_EQ(HelpSearch::filtered(groups, QString()).size(), 2);
    // The overview's title goes through the same match, and the blank inside the search counts.
    EXPECT_TRUE(HelpSearch::matches(QStringLiteral("running a"), {QString::fromLatin1(HelpSearch::overviewTitle)}));
}

TEST(HelpSearch, SeeAlsoItemsLinkOnlyPlainKnownNames)
{
    QHash<QString, FunctionReferenceEntry> known;
    known.insert(QStringLiteral("Legato"), entry("Legato", "Time"));
    known.insert(QStringLiteral("Sets_Union"), entry("Sets_Union", "Sets"));
    struct Case
    {
        const char *item;
        const char *name; // null: plain text
        const char *rest;
    };
    // A link needs a known name at the start, followed by a blank or the end of the item; a colon
    // or Markdown stars prevent it. The rest keeps its leading blank, so name and rest together
    // give back the trimmed item.
    const Case cases[] = {
        {"Legato \xE2\x80\x94 glides", "Legato", " \xE2\x80\x94 glides"},
        {"  Legato  ", "Legato", ""},
        {"Legato", "Legato", ""},
        {"Sets_Union and more", "Sets_Union", " and more"},
        {"Legato: glides", nullptr, nullptr},
        {"**Legato** glides", nullptr, nullptr},
        {"Unknown \xE2\x80\x94 text", nullptr, nullptr},
        {"   ", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const auto link = HelpSearch::seeAlsoLink(QString::fromUtf8(c.item), known);
        // A null name must be caught before the comparisons below, where there would be no link to
        // read.
        if (c.name == nullptr) {
            EXPECT_FALSE(link) << c.item;
            continue;
        }
        // Stops the test here, since reading an empty link is not allowed.
        ASSERT_TRUE(link) << c.item;
        EXPECT_EQ(link->name, QString::fromUtf8(c.name)) << c.item;
        EXPECT_EQ(link->rest, QString::fromUtf8(c.rest)) << c.item;
    }
}
