// The help hooks the shell calls: the About panel.
#include "TesselTestSupport.h"

#include <TesselApp/Help/Views/HelpHooks.h>
#include <TesselApp/Shell/HelpTopicPresenter.h>
#include <TesselApp/Shell/TesselVersion.h>
#include <TesselApp/Shell/Views/ApplicationHooks.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

// Installs the help hooks into the shared application hooks, gives the About command twice while
// counting the visible panels, then asks for the function reference's contents. The title and text
// are copied out first, so that the panel is closed and the hooks and the presenter are put back
// before the last expectations run.
TEST(HelpHooks, AboutPanelShowsTheFullVersion)
{
    ApplicationHooks &hooks = ApplicationHooks::shared();
    // A copy, not a second reference, so that the assignment further down can put back the hooks
    // as they were before the install.
    const ApplicationHooks saved = hooks;
    HelpHooks::install();
    ASSERT_TRUE(hooks.about);
    ASSERT_TRUE(hooks.videoTutorials);

    // The command returns while the panel shows (an accessible press gets its answer), and a second
    // one brings the same panel forward.
    hooks.about();
    const auto shown = [] {
        QList<QMessageBox *> boxes;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->objectName() == u"aboutPanel" && box->isVisible())
                boxes.append(box);
        return boxes;
    };
    EXPECT_TRUE(TesselTest::waitUntil([&] { return shown().size() == 1; }));
    hooks.about();
    // Gives a second panel, had one been queued, the chance to come up before the count.
    QApplication::processEvents();
    const QList<QMessageBox *> boxes = shown();
    ASSERT_EQ(boxes.size(), 1) << "one About panel";
    const QString title = boxes.first()->windowTitle();
    const QString text = boxes.first()->text();
    boxes.first()->accept();
    QWidget *help = hooks.windowContents(QStringLiteral("functionReference"));
    EXPECT_EQ(help ? help->objectName() : QString(), QStringLiteral("functionReferenceHelp"));
    // The contents belong to the test; deleting a null pointer does nothing.
    delete help;
    EXPECT_NE(HelpTopicPresenter::installed(), nullptr);
    HelpTopicPresenter::install(nullptr);
    hooks = saved;
    EXPECT_EQ(title, QStringLiteral("About Tessel"));
    EXPECT_TRUE(text.contains(QStringLiteral("Version ") + TesselVersion::full())) << text.toStdString();
    EXPECT_TRUE(TesselVersion::full().contains(QStringLiteral(" (build "))) << TesselVersion::full().toStdString();
}
