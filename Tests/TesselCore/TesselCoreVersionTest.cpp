/*
 * Checks the format of the library's version string, build number and commit text.
 */
#include <TesselCore/TesselCoreVersion.h>

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

TEST(TesselCoreVersion, GeneratedInformationIsWellFormed)
{
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(TesselCoreVersionString()).hasMatch())
        << TesselCoreVersionString().toStdString();
    // toInt returns 0 on failure, so only this flag tells a build number "0" from text like "12a".
    bool isNumber = false;
    TesselCoreBuildNumber().toInt(&isNumber);
    EXPECT_TRUE(isNumber) << TesselCoreBuildNumber().toStdString();
    EXPECT_FALSE(TesselCoreGitCommit().isEmpty());
}
