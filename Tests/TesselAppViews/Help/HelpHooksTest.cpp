// The help hooks the shell calls: the About panel.
#include <TesselApp/Help/Views/HelpHooks.h>
#include <TesselApp/Shell/HelpTopicPresenter.h>
#include <TesselApp/Shell/TesselVersion.h>
#include <TesselApp/Shell/Views/ApplicationHooks.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

TEST(HelpHooks, AboutPanelShowsTheFullVersion)
{
    ApplicationHooks &hooks = ApplicationHooks::shared();
    const ApplicationHooks saved = hooks;
    HelpHooks::install();
    ASSERT_TRUE(hooks.about);
    ASSERT_TRUE(hooks.videoTutorials);

    QString title;
    QString text;
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; });
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    hooks.about();
    QWidget *help = hooks.windowContents(QStringLiteral("functionReference"));
    EXPECT_EQ(help ? help->objectName() : QString(), QStringLiteral("functionReferenceHelp"));
    delete help;
    EXPECT_NE(HelpTopicPresenter::installed(), nullptr);
    HelpTopicPresenter::install(nullptr);
    hooks = saved;
    EXPECT_EQ(title, QStringLiteral("About Tessel"));
    EXPECT_TRUE(text.contains(QStringLiteral("Version ") + TesselVersion::full())) << text.toStdString();
    EXPECT_TRUE(TesselVersion::full().contains(QStringLiteral(" (build "))) << TesselVersion::full().toStdString();
}
