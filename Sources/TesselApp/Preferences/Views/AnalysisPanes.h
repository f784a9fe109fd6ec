#pragma once

#include <QtCore/QList>

class PreferenceBindings;
class QWidget;

/// The Analysis and Notation panes' sections.
class AnalysisPanes
{
public:
    static QList<QWidget *> analysis(PreferenceBindings &bind);
    static QList<QWidget *> notation(PreferenceBindings &bind);
};
