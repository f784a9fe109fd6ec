#pragma once

// Test-only: the keys a window answers to, for suites of windows with menus.

#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <set>

namespace TesselTest {

/// Every key of the window's menus (walked down from its menu bar), its other actions and its
/// shortcuts, each with the name of what it triggers.
inline std::multimap<QString, QString> windowShortcuts(QWidget &window)
{
    std::multimap<QString, QString> keys;
    std::set<const QObject *> seen;
    const auto add = [&](const QObject *owner, const QList<QKeySequence> &sequences, const QString &name) {
        if (!seen.insert(owner).second)
            return;
        for (const QKeySequence &sequence : sequences)
            if (!sequence.isEmpty())
                keys.emplace(sequence.toString(QKeySequence::PortableText), name);
    };
    std::function<void(const QList<QAction *> &, const QString &)> walk
        = [&](const QList<QAction *> &actions, const QString &path) {
              for (QAction *action : actions) {
                  const QString name = path + action->text().remove(u'&');
                  add(action, action->shortcuts(), name);
                  if (QMenu *menu = action->menu())
                      walk(menu->actions(), name + QStringLiteral(" > "));
              }
          };
    for (QMenuBar *bar : window.findChildren<QMenuBar *>())
        walk(bar->actions(), QString());
    walk(window.findChildren<QAction *>(), QString());
    for (QShortcut *shortcut : window.findChildren<QShortcut *>())
        add(shortcut, shortcut->keys(),
            shortcut->objectName().isEmpty() ? QStringLiteral("a shortcut") : shortcut->objectName());
    return keys;
}

/// No key of the window needs Super, and no two things in it share a key; `applicationKeys` are
/// the keys the application takes before any window (they count as the window's too).
inline void expectDistinctKeysWithoutSuper(QWidget &window, const QList<QKeySequence> &applicationKeys)
{
    std::multimap<QString, QString> keys = windowShortcuts(window);
    for (const QKeySequence &key : applicationKeys)
        keys.emplace(key.toString(QKeySequence::PortableText), QStringLiteral("the application's key"));
    EXPECT_GT(keys.size(), applicationKeys.size()) << "the window has keys of its own";
    for (auto it = keys.begin(); it != keys.end(); it = keys.upper_bound(it->first)) {
        EXPECT_FALSE(it->first.contains(QStringLiteral("Meta")))
            << it->first.toStdString() << ": " << it->second.toStdString();
        const auto [from, to] = keys.equal_range(it->first);
        if (std::distance(from, to) > 1) {
            QStringList names;
            for (auto same = from; same != to; ++same)
                names.append(same->second);
            ADD_FAILURE() << it->first.toStdString() << " is taken by "
                          << names.join(QStringLiteral(", ")).toStdString();
        }
    }
}

} // namespace TesselTest
