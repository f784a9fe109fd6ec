#include "TesselTestSupport.h"

#include <TesselApp/Shell/TesselApplicationInfo.h>
#include <TesselApp/Shell/TesselVersion.h>

#include <QtCore/QProcess>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <csignal>

TEST(ApplicationStart, RunsOffscreenAndQuitsCleanlyOnSigterm)
{
    TesselTest::TemporaryFolder home;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(TESSEL_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    EXPECT_FALSE(app.waitForFinished(2000))
        << "Tessel ended during start-up: " << app.readAllStandardError().toStdString();
    ASSERT_EQ(app.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.readAllStandardError().toStdString();
    EXPECT_EQ(app.exitCode(), 0);
}

TEST(ApplicationInfo, DescribesVersionBuildAndCommit)
{
    EXPECT_EQ(TesselApplicationInfo::applicationName(), QStringLiteral("Tessel"));
    const QString description = TesselVersion::full();
    EXPECT_TRUE(description.startsWith(TesselApplicationInfo::version() + QStringLiteral(" (build ")));
    EXPECT_TRUE(description.contains(TesselApplicationInfo::gitCommit()));
}
