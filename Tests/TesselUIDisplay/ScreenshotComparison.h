#pragma once

// Screenshots of the Xvfb display compared with reviewed golden images under Tests/Fixtures
// (set TESSEL_UPDATE_GOLDEN=1 to write new ones for review).

#include "TesselTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRect>
#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

namespace ScreenshotComparison {

/// Whether the display, import and compare are there; the tests skip otherwise.
inline bool available()
{
    return QGuiApplication::platformName() == QStringLiteral("xcb") && TesselTest::hasProgram(QStringLiteral("import"))
        && TesselTest::hasProgram(QStringLiteral("compare"));
}

inline const char *skipReason()
{
    return "needs the Xvfb display of the test fixture, import and compare";
}

/// Photographs `area` of the root window (open lists and menus are windows of their own) and
/// expects at most 0.5 % of its pixels to differ from the golden image `name`.png by more than 2 %.
inline void expectMatchesGolden(const QRect &area, const QString &name)
{
    const QString artifacts
        = QDir(TesselTest::servicesDirectory()).absoluteFilePath(QStringLiteral("../test-artifacts"));
    QDir().mkpath(artifacts);
    const QString shot = artifacts + u'/' + name + QStringLiteral(".png");
    QFile::remove(shot);
    const TesselTest::ProgramResult import = TesselTest::runProgram(QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
            QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
            QStringLiteral("+repage"), shot});
    ASSERT_TRUE(import.succeeded()) << import.describe();

    const QString golden = TesselTest::fixturePath(QStringLiteral("TesselUI/") + name + QStringLiteral(".png"));
    if (qEnvironmentVariableIsSet("TESSEL_UPDATE_GOLDEN")) {
        QFile::remove(golden);
        ASSERT_TRUE(QFile::copy(shot, golden));
    }
    ASSERT_TRUE(QFile::exists(golden)) << "no golden image at " << golden.toStdString();
    const TesselTest::ProgramResult compared = TesselTest::runProgram(QStringLiteral("compare"),
        {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"), QStringLiteral("2%"), shot, golden,
            artifacts + u'/' + name + QStringLiteral("-difference.png")});
    // compare prints the count of differing pixels on standard error; exit 1 only means "differs".
    bool read = false;
    const double differing = QString::fromUtf8(compared.standardError).trimmed().split(u' ').first().toDouble(&read);
    ASSERT_TRUE(read && compared.exitCode <= 1) << compared.describe();
    EXPECT_LE(differing, 0.005 * area.width() * area.height()) << "pixels differing from the golden image";
}

} // namespace ScreenshotComparison
