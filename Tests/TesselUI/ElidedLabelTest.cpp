// A label elided to the width its layout gives it, measured again whenever that width changes.
#include "Text/ElidedLabel.h"

#include <QtTest/QTest>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

TEST(ElidedLabel, ShowsAsMuchOfThePathAsItsSpaceHoldsInTheMiddleOrAtTheEnd)
{
    const QString path = QStringLiteral("/usr/local/share/tessel/instruments/strings/violin-ensemble.orc");
    const struct
    {
        Qt::TextElideMode mode;
        bool keepsTheEnd;
    } modes[] = {{Qt::ElideMiddle, true}, {Qt::ElideRight, false}};
    for (const auto &elision : modes) {
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        auto *label = new ElidedLabel(elision.mode);
        label->setFullText(path);
        layout->addWidget(label, 1);
        layout->addWidget(new QPushButton(QStringLiteral("Choose\u2026")));
        row.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
        // The widths go up and down in turn, so the label must cut the full path afresh each time:
        // text once shortened for 260 could not grow back at 900.
        for (const int width : {260, 900, 180, 700}) {
            row.resize(width, 40);
            // Gives pending layout and resize events time to run before the label is read.
            QTest::qWait(10);
            const QString shown = label->text();
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width())
                << width << ": " << shown.toStdString();
            if (label->fontMetrics().horizontalAdvance(path) <= label->contentsRect().width()) {
                EXPECT_EQ(shown, path) << width;
            } else {
                EXPECT_TRUE(shown.contains(QStringLiteral("\u2026"))) << width;
                EXPECT_TRUE(shown.startsWith(QStringLiteral("/u"))) << width << ": " << shown.toStdString();
                // The path ends in .orc. Elided in the middle it keeps that c; elided on the right
                // it ends in the ellipsis instead.
                EXPECT_EQ(shown.endsWith(QStringLiteral("c")), elision.keepsTheEnd)
                    << width << ": " << shown.toStdString();
                EXPECT_GT(shown.size(), 8) << "the label gets the row's room, not a sliver: " << shown.toStdString();
            }
        }
        // Eliding changes what is shown and not what is stored: after four resizes the method and
        // the property still give the whole path.
        EXPECT_EQ(label->fullText(), path);
        EXPECT_EQ(label->property("fullText").toString(), path);
    }
}
