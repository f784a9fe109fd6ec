#pragma once

// Test-only: the application's document windows over a scratch defaults file and scripted file
// panels, for suites that open documents in real windows.

#include "ScriptedFilePanels.h"
#include "TesselTestSupport.h"

#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/MainWindow/Views/DocumentWindows.h>
#include <TesselApp/Shell/DocumentController.h>
#include <TesselApp/Shell/FilePanelService.h>
#include <TesselApp/Shell/OneDocument.h>
#include <TesselApp/Shell/Views/DocumentLoadingGate.h>
#include <TesselApp/Spectral/DocumentSpectral.h>
#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <memory>

/// The windows, their controller and the one-document rule, torn down windows last, after any open
/// menu or message box is closed. Suites add their own set-up and clean-up around these.
class DocumentWindowsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_defaults = TesselUserDefaults::redirectStandardToSuite(m_folder.filePath(QStringLiteral("defaults.plist")));
        FilePanelService::install(&panels);
        windows = std::make_unique<DocumentWindows>();
        controller = std::make_unique<DocumentController>(*windows);
        DocumentSpectral::followSaveAs(*controller);
        one = std::make_unique<OneDocument>(*controller);
        windows->setOneDocument(one.get());
    }
    void TearDown() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *menu = qobject_cast<QMenu *>(widget))
                menu->close();
            else if (auto *box = qobject_cast<QMessageBox *>(widget))
                box->close();
        }
        one.reset();
        controller.reset();
        windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FilePanelService::install(nullptr);
        TesselUserDefaults::setStandard(nullptr);
    }

    /// The one document window once it is shown, past its loading view and the open is over; none
    /// when that does not come within the wait.
    DocumentWindow *shownWindow()
    {
        DocumentWindow *window = nullptr;
        const bool found = TesselTest::waitUntil([&] {
            const QList<DocumentWindow *> all = windows->windows();
            window = all.size() == 1 ? all.first() : nullptr;
            return window && window->isVisible() && window->loadingGate().isHydrated() && !one->isRequestRunning();
        });
        return found ? window : nullptr;
    }

    /// Writes `name` in the scratch folder with the python `script` (given the path), opens it as
    /// the user does, and answers its shown window.
    DocumentWindow *openMadeBy(const char *script, const QString &name)
    {
        return openMadeBy(QString::fromLatin1(script), name);
    }
    DocumentWindow *openMadeBy(const QString &script, const QString &name)
    {
        const QString path = m_folder.filePath(name);
        const auto made = TesselTest::runPython(script, {path});
        EXPECT_TRUE(made.succeeded()) << made.describe();
        one->open(path);
        return shownWindow();
    }

    TesselTest::TemporaryFolder m_folder;
    std::shared_ptr<TesselUserDefaults> m_defaults;
    ScriptedPanels panels;
    std::unique_ptr<DocumentWindows> windows;
    std::unique_ptr<DocumentController> controller;
    std::unique_ptr<OneDocument> one;
};
