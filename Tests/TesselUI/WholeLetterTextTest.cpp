// Labels that show the whole title, the short form or a whole-letter beginning, never a cut letter.
#include "Text/WholeLetterText.h"

#include <QtGui/QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// With a short form the candidates are the title, the short form and the empty text. Without one,
// the title loses one perceived character at a time until it is empty. Cutting by code unit would
// separate a letter from its accent, or leave half a flag.
TEST(WholeLetterText, CandidatesSplitAtUserPerceivedCharacters)
{
    struct Case
    {
        QString title;
        std::optional<QString> shortForm;
        QStringList candidates;
    };
    const QString accented = QStringLiteral("e\u0301a\u0308"); // two letters with combining marks
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD!"); // an emoji with its skin tone, then "!"
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA"); // one flag of two regional indicators
    // Duplicates are kept: an empty title with an empty short form gives three empty candidates,
    // but a single one when no short form is given.
    const Case cases[] = {
        {QStringLiteral("Pool"), QStringLiteral("P"), {QStringLiteral("Pool"), QStringLiteral("P"), QString()}},
        {QStringLiteral("Abc"), std::nullopt,
            {QStringLiteral("Abc"), QStringLiteral("Ab"), QStringLiteral("A"), QString()}},
        {QString(), std::nullopt, {QString()}},
        {QString(), QString(), {QString(), QString(), QString()}},
        {accented, std::nullopt, {accented, QStringLiteral("e\u0301"), QString()}},
        {thumbs, std::nullopt, {thumbs, QStringLiteral("\U0001F44D\U0001F3FD"), QString()}},
        {flag, std::nullopt, {flag, QString()}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WholeLetterText::candidates(c.title, c.shortForm), c.candidates) << c.title.toStdString();
}

TEST(WholeLetterText, ShowsTheFirstCandidateThatFitsAndNamesTheWholeTitle)
{
    WholeLetterText label(QStringLiteral("Duration"));
    const QFontMetricsF metrics(label.font());
    // Widget widths are whole numbers, so the measured width is rounded up; rounded down, the text
    // might not fit the width made for it.
    const auto widthOf = [&metrics](const QString &text) { return int(std::ceil(metrics.horizontalAdvance(text))); };
    EXPECT_EQ(label.sizeHint().width(), widthOf(QStringLiteral("Duration")));
    // A minimum of 0 lets a layout shrink the label to nothing, where the empty candidate is
    // shown.
    EXPECT_EQ(label.minimumSizeHint().width(), 0);

    label.resize(widthOf(QStringLiteral("Duration")), 20);
    EXPECT_EQ(label.shownText(), QStringLiteral("Duration"));
    label.resize(widthOf(QStringLiteral("Durat")), 20);
    EXPECT_EQ(label.shownText(), QStringLiteral("Durat")) << "five whole letters, no ellipsis";
    label.resize(0, 20);
    EXPECT_EQ(label.shownText(), QString());
    EXPECT_EQ(label.accessibleName(), QStringLiteral("Duration"));

    // With a short form set, the prefixes are no longer tried. One point less than Duration needs
    // goes straight to Dur, and one point less than Dur needs shows nothing, while the accessible
    // name remains the full title.
    label.setTitle(QStringLiteral("Duration"), QStringLiteral("Dur"));
    label.resize(widthOf(QStringLiteral("Duration")) - 1, 20);
    EXPECT_EQ(label.shownText(), QStringLiteral("Dur"));
    label.resize(widthOf(QStringLiteral("Dur")) - 1, 20);
    EXPECT_EQ(label.shownText(), QString()) << "the short form is never shortened";
    EXPECT_EQ(label.accessibleName(), QStringLiteral("Duration"));
}

} // namespace
