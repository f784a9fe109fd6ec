#pragma once

#include <QtCore/QList>

class PreferenceBindings;
class QWidget;
class SettingsView;

/// The Transport, Audio and MIDI panes' sections; the device menus come from the view's cached lists.
class PlaybackPanes
{
public:
    static QList<QWidget *> transport(PreferenceBindings &bind);
    static QList<QWidget *> audio(SettingsView &view, PreferenceBindings &bind);
    static QList<QWidget *> midi(SettingsView &view, PreferenceBindings &bind);
};
