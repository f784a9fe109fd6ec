/*
 * Checks how a BatchExports turns object names into paths for a batch. The current object's name
 * is cleaned and cut to a file stem, numbered until it is free, and placed in a folder that the
 * callback is asked for once. Callers set object before each request, and given() keeps a record
 * of what was handed out. The last test goes through the function context, which has to pass its
 * requests on to the batch.
 */
#include "TesselApp/Functions/BatchExports.h"
#include "TesselApp/Functions/TesselAppFunctionContext.h"

#include "TesselTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace {

TEST(BatchExportNamingTest, StemsAreSafe)
{
    // The 199 x's test the cut and the trimming together: a cut at 200 leaves them with one space,
    // and that trailing space goes too.
    const struct
    {
        QString item, stem;
    } cases[] = {
        {QStringLiteral("Take 1/2: A"), QStringLiteral("Take 1-2- A")},
        {QStringLiteral("..hidden"), QStringLiteral("hidden")},
        {QStringLiteral("   "), QStringLiteral("untitled")},
        {QStringLiteral("..."), QStringLiteral("untitled")},
        {QStringLiteral("\x01\x02\t"), QStringLiteral("untitled")},
        {QStringLiteral("a\nb\u200Bc"), QStringLiteral("abc")},
        {QString(199, u'x') + QStringLiteral("  tail"), QString(199, u'x')},
        {QString(), QStringLiteral("untitled")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BatchExports::safeFileStem(c.item), c.stem) << c.item.toStdString();
}

TEST(BatchExportNamingTest, LongNamesFitALinuxFileNameInBytes)
{
    // 200 CJK characters are 600 bytes of UTF-8: the stem stops at 66 of them.
    const QString stem = BatchExports::safeFileStem(QString(200, QChar(0x6F22)));
    // Each of these characters takes three bytes, and 66 * 3 = 198; a 67th would make 201 and pass
    // the limit of 200.
    EXPECT_EQ(stem, QString(66, QChar(0x6F22)));
    EXPECT_LE(stem.toUtf8().size(), 200);
    // A character of four bytes is never split.
    QString emoji;
    for (int i = 0; i < 60; ++i)
        emoji += QString::fromUcs4(U"\U0001F3B5", 1);
    // 60 characters of four bytes are 240 bytes; exactly 50 of them fill the 200.
    EXPECT_EQ(BatchExports::safeFileStem(emoji).toUtf8().size(), 200);

    TesselTest::TemporaryFolder folder;
    BatchExports exports([&] { return std::optional<QString>(folder.path()); });
    exports.object = QString(200, QChar(0x6F22));
    const std::optional<QString> path = exports.file(QStringLiteral("wav"));
    ASSERT_TRUE(path);
    QFile file(*path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << "the name is one a Linux folder takes";
}

TEST(BatchExportNamingTest, NamesAreUniqueWithinTheBatchAndTheFolder)
{
    TesselTest::TemporaryFolder folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("tone")));
    int asked = 0;
    BatchExports exports([&] {
        ++asked;
        return std::optional<QString>(folder.path());
    });
    // A refused request yields an empty name here, which matches none of the expected ones.
    const auto file = [&](const char *item, const QString &extension) {
        exports.object = QString::fromUtf8(item);
        return QFileInfo(exports.file(extension).value_or(QString())).fileName();
    };
    // The existing folder "tone" does not get in the way, because the whole name with its
    // extension is compared.
    EXPECT_EQ(file("tone", "wav"), u"tone.wav");
    // Nothing has been written to disk, so the number comes from the names this batch has already
    // handed out.
    EXPECT_EQ(file("tone", "wav"), u"tone 2.wav");
    EXPECT_EQ(file("Tone", "wav"), u"Tone 3.wav") << "letter case does not make names different";
    EXPECT_EQ(file("bare", QString()), u"bare");
    exports.object = QStringLiteral("tone");
    const std::optional<QString> made = exports.subfolder();
    ASSERT_TRUE(made);
    EXPECT_EQ(QFileInfo(*made).fileName(), u"tone 2") << "a folder tone is there already";
    // A subfolder is created on request, whereas file() only hands out a path.
    EXPECT_TRUE(QFileInfo(*made).isDir());
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(exports.given().size(), 5);
    EXPECT_TRUE(exports.given()[4].isFolder);
    // The record keeps the object's own name, without the number added to the file.
    EXPECT_EQ(exports.given()[2].object, u"Tone");
}

TEST(BatchExportNamingTest, ACancelledFolderQuestionAnswersNothingFromThenOn)
{
    int asked = 0;
    BatchExports exports([&] {
        ++asked;
        return std::optional<QString>();
    });
    // asked() puts the question itself; the two requests after it reuse the refusal, which keeps
    // the count at one.
    EXPECT_FALSE(exports.asked());
    EXPECT_FALSE(exports.file(QStringLiteral("wav")));
    EXPECT_FALSE(exports.subfolder());
    EXPECT_TRUE(exports.cancelled());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(exports.given().isEmpty());
}

TEST(BatchExportNamingTest, ABatchContextAsksTheExportsNotAPanel)
{
    TesselTest::TemporaryFolder folder;
    TesselAppFunctionContext context;
    context.batchExports = std::make_shared<BatchExports>([&] { return std::optional<QString>(folder.path()); });
    context.batchExports->object = QStringLiteral("Voice");
    EXPECT_EQ(context.requestOutputFileOfType(QStringLiteral("mid")), folder.filePath(QStringLiteral("Voice.mid")));
    // "Voice" stays free after "Voice.mid", since the two names differ as a whole.
    EXPECT_EQ(context.requestOutputDirectory(), folder.filePath(QStringLiteral("Voice")));
}

} // namespace
