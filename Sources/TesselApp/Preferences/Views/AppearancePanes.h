#pragma once

#include <QtCore/QList>

class PreferenceBindings;
class QWidget;

/// The Appearance, Timeline and Updates panes' sections.
class AppearancePanes
{
public:
    static QList<QWidget *> appearance(PreferenceBindings &bind);
    static QList<QWidget *> timeline(PreferenceBindings &bind);
    static QList<QWidget *> updates(PreferenceBindings &bind);
};
