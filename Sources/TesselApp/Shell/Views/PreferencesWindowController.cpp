/*
 * Creates the preferences window on demand and fills it from a hook the first time the hook
 * delivers a widget. Window and content are tracked separately, so the window can exist empty
 * until a later show finds content.
 */
#include "TesselApp/Shell/Views/PreferencesWindowController.h"

#include "TesselApp/Shell/Views/ApplicationHooks.h"
#include "TesselApp/Shell/Views/CentreOnScreen.h"

#include <TesselCore/TCNotificationCenter.h>

#include <Windows/WindowFrameAutosave.h>

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

PreferencesWindowController &PreferencesWindowController::shared()
{
    static PreferencesWindowController controller;
    return controller;
}

QWidget *PreferencesWindowController::window()
{
    if (!m_window) {
        // A window built anew has an empty layout, so the flag must fall with the old window or
        // the new one would stay blank.
        m_hasContent = false;
        m_window = new QWidget(nullptr, Qt::Window);
        m_window->setObjectName(QStringLiteral("PreferencesWindow"));
        m_window->setWindowTitle(QStringLiteral("Preferences"));
        m_window->setMinimumSize(620, 380);
        m_window->setMaximumSize(900, 800);
        m_window->resize(680, 440);
        centreOnPrimaryScreen(*m_window);
        auto *layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        windowFrameAutosave(m_window, QStringLiteral("Preferences"));
    }
    return m_window;
}

void PreferencesWindowController::show()
{
    QWidget *shown = window();
    if (!m_hasContent) {
        const auto &content = ApplicationHooks::shared().settingsContent;
        // With no hook set, or a hook that returns null, the flag stays false and the next show
        // asks again.
        if (QWidget *settings = content ? content() : nullptr) {
            shown->layout()->addWidget(settings);
            m_hasContent = true;
        }
    }
    TCNotificationCenter::defaultCenter().post(QString::fromLatin1(willShowName), nullptr);
    shown->show();
    shown->raise();
    shown->activateWindow();
}
