#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class InstallationCheckView;
class QWidget;

/// The "Check Installation" window: at most one at a time, made by the first `show` and released
/// when it closes (the next one checks again). Main thread.
class InstallationCheckWindowController : public QObject
{
    Q_OBJECT

public:
    /// The controller whose window is open, or none.
    static InstallationCheckWindowController *current();
    /// Opens the window, or brings the open one forward without a new check.
    static void show();
    /// Checks on a worker; opens the window when something is missing and this version has not been
    /// checked automatically before. Returns at once.
    static void showIfNeeded();
    /// What `showIfNeeded` opens; `show` unless a test puts in its own.
    static std::function<void()> &opener();

    QWidget *window() const { return m_window; }
    InstallationCheckView *view() const { return m_view; }

private:
    InstallationCheckWindowController();
    ~InstallationCheckWindowController() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<QWidget> m_window;
    InstallationCheckView *m_view = nullptr;
};
