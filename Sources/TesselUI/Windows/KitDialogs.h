#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

/// The modal questions kit views ask: pick one file, or an alert with buttons. The kit cannot reach
/// the application's file panels, so the application installs one over them; until then every
/// question is answered as cancelled. Main thread only.
class KitDialogs
{
public:
    virtual ~KitDialogs() = default;

    /// One existing file (no folders), or none when cancelled.
    virtual std::optional<QString> chooseFile(QWidget *parent, const QString &message) = 0;
    /// The index of the button that ended the alert (the first is the default), or -1.
    virtual int alert(
        QWidget *parent, const QString &message, const QString &informativeText, const QStringList &buttons)
        = 0;

    /// The same alert without waiting for it: `answered` gets the index once a button ended it (-1
    /// for none), and never when the parent went away first. The waiting form (`alert`) answers at
    /// once where nothing else is given.
    virtual void ask(QWidget *parent, const QString &message, const QString &informativeText,
        const QStringList &buttons, std::function<void(int)> answered)
    {
        answered(alert(parent, message, informativeText, buttons));
    }

    static KitDialogs &installed();
    /// Replaces the installed dialogs; null restores the cancelling ones.
    static void install(std::shared_ptr<KitDialogs> dialogs);
};
