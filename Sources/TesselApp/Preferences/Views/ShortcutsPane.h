#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class PreferenceBindings;
class QLineEdit;
class QWidget;

/// The Shortcuts pane: the two changeable built-in keys and the list of function shortcuts.
class ShortcutsPane
{
public:
    static QList<QWidget *> sections(PreferenceBindings &bind);

    /// A one-key field ("key", centred, 40 wide) that hands every edit to `edited`, which returns
    /// the text the field is to show.
    static QLineEdit *keyField(std::function<QString(const QString &typed)> edited);
};
