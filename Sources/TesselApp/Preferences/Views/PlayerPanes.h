#pragma once

#include <QtCore/QList>
#include <QtCore/QStringList>

class PreferenceBindings;
class QWidget;

/// The OSC / Shell, Video and DMX panes' sections.
class PlayerPanes
{
public:
    static QList<QWidget *> oscShell(PreferenceBindings &bind);
    static QList<QWidget *> video(PreferenceBindings &bind);
    static QList<QWidget *> dmx(PreferenceBindings &bind);

    /// The shell kinds offered: those of bash, zsh and csh that are installed, in that order.
    static QStringList installedShellKinds();
};
