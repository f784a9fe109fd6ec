#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>

#include <functional>

/// Child widgets kept per key across new inputs, so that a child keeps its state (a drag, an open
/// editor) while the list around it changes. Children of keys that went away are deleted.
template <typename Key, typename Widget> class KeyedChildren
{
public:
    /// The children for `keys` in that order, made with `make` for keys not seen before.
    QList<Widget *> sync(const QList<Key> &keys, const std::function<Widget *(const Key &)> &make)
    {
        QHash<Key, QPointer<Widget>> kept;
        QList<Widget *> ordered;
        ordered.reserve(keys.size());
        for (const Key &key : keys) {
            if (kept.contains(key))
                continue;
            QPointer<Widget> widget = m_children.take(key);
            if (!widget) {
                widget = make(key);
                ++m_made;
            }
            kept.insert(key, widget);
            ordered.append(widget.data());
        }
        for (auto it = m_children.begin(); it != m_children.end(); ++it)
            if (it.value())
                delete it.value().data();
        m_children = std::move(kept);
        return ordered;
    }

    /// The child for `key`, made with `make` if it has none; the others are left as they are.
    Widget *add(const Key &key, const std::function<Widget *(const Key &)> &make)
    {
        QPointer<Widget> &widget = m_children[key];
        if (!widget) {
            widget = make(key);
            ++m_made;
        }
        return widget.data();
    }

    Widget *find(const Key &key) const { return m_children.value(key).data(); }
    /// Every living child, in no particular order.
    template <typename Visit> void forEach(Visit visit) const
    {
        for (const QPointer<Widget> &child : m_children)
            if (child)
                visit(child.data());
    }
    /// How many children were ever made (tests: a new row must not rebuild the others).
    int madeCount() const { return m_made; }

private:
    QHash<Key, QPointer<Widget>> m_children;
    int m_made = 0;
};
