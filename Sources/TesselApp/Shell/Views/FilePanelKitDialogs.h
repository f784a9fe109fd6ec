#pragma once

#include <Windows/KitDialogs.h>

/// The kit's questions as the application asks them: files through the installed file panels (so
/// scripting can answer them), alerts in a window-modal message box.
class FilePanelKitDialogs final : public KitDialogs
{
public:
    std::optional<QString> chooseFile(QWidget *parent, const QString &message) override;
    int alert(
        QWidget *parent, const QString &message, const QString &informativeText, const QStringList &buttons) override;
    /// A window-modal box that answers when it closes, so no event loop of its own runs under the
    /// caller (which may be gone by then).
    void ask(QWidget *parent, const QString &message, const QString &informativeText, const QStringList &buttons,
        std::function<void(int)> answered) override;
};
