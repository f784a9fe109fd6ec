#include "Menus/MenuMnemonics.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <functional>

namespace MenuMnemonics {

namespace {

/// The text a mnemonic was given in: an entry still showing it holds a chosen, not a written one.
constexpr const char *givenProperty = "tesselMnemonicGiven";

/// Where the mark stands in the text (the index of the marked character), or -1.
qsizetype markedIndex(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        if (text.at(i + 1).isPrint())
            return i + 1;
    }
    return -1;
}

/// The letters of the title in the order they are tried.
QList<qsizetype> candidates(const QString &title)
{
    QList<qsizetype> order;
    const auto usable = [&title](qsizetype i) { return title.at(i).isLetterOrNumber(); };
    for (qsizetype i = 0; i < title.size(); ++i)
        if (usable(i) && (i == 0 || !title.at(i - 1).isLetterOrNumber()))
            order.append(i);
    for (qsizetype i = 0; i < title.size(); ++i)
        if (usable(i) && !order.contains(i))
            order.append(i);
    return order;
}

QList<QAction *> entries(QWidget &widget)
{
    QList<QAction *> shown;
    for (QAction *action : widget.actions())
        if (!action->isSeparator() && action->isVisible() && !action->text().isEmpty())
            shown.append(action);
    return shown;
}

/// Marks the character at `index` of the title (none when negative) as the entry's given mnemonic.
void mark(QAction &action, const QString &title, qsizetype index)
{
    if (index < 0) {
        // Every letter of the title is taken: it is reached by the arrow keys only.
        if (of(action.text()).isNull())
            return;
        action.setProperty(givenProperty, escaped(title));
        action.setText(escaped(title));
        return;
    }
    const QString text = escaped(title.left(index)) + u'&' + escaped(title.mid(index));
    action.setProperty(givenProperty, text);
    action.setText(text);
}

/// One free letter for each entry where the titles allow it (a matching that lets an earlier entry
/// move to its next letter so that a later one finds any); each keeps the first it can.
void give(const QList<QAction *> &pending, const QSet<QChar> &taken)
{
    QList<QString> titles;
    QList<QList<qsizetype>> wants;
    for (QAction *action : pending) {
        titles.append(plain(action->text()));
        QList<qsizetype> free;
        QSet<QChar> seen;
        for (const qsizetype index : candidates(titles.last())) {
            const QChar letter = titles.last().at(index).toLower();
            if (!taken.contains(letter) && !seen.contains(letter)) {
                seen.insert(letter);
                free.append(index);
            }
        }
        wants.append(free);
    }
    QHash<QChar, qsizetype> holder;
    const std::function<bool(qsizetype, QSet<QChar> &)> reach = [&](qsizetype entry, QSet<QChar> &visited) {
        for (const qsizetype index : std::as_const(wants[entry])) {
            const QChar letter = titles[entry].at(index).toLower();
            if (visited.contains(letter))
                continue;
            visited.insert(letter);
            const auto held = holder.constFind(letter);
            if (held == holder.cend() || reach(*held, visited)) {
                holder.insert(letter, entry);
                return true;
            }
        }
        return false;
    };
    for (qsizetype entry = 0; entry < pending.size(); ++entry) {
        const auto free = std::find_if(wants[entry].cbegin(), wants[entry].cend(),
            [&](qsizetype index) { return !holder.contains(titles[entry].at(index).toLower()); });
        if (free != wants[entry].cend()) {
            holder.insert(titles[entry].at(*free).toLower(), entry);
            continue;
        }
        QSet<QChar> visited;
        reach(entry, visited);
    }
    for (qsizetype entry = 0; entry < pending.size(); ++entry) {
        qsizetype chosen = -1;
        for (const qsizetype index : std::as_const(wants[entry]))
            if (holder.value(titles[entry].at(index).toLower(), -1) == entry)
                chosen = index;
        mark(*pending[entry], titles[entry], chosen);
    }
}

class Follower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // A menu about to open has its letters before it is drawn, so that none changes under the eye
        // (or under an assistive tool reading it).
        if (type == QEvent::Show)
            if (auto *menu = qobject_cast<QMenu *>(watched))
                assign(*menu);
        if (type == QEvent::ActionAdded || type == QEvent::ActionChanged || type == QEvent::ActionRemoved)
            if (qobject_cast<QMenu *>(watched) || qobject_cast<QMenuBar *>(watched))
                schedule(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void schedule(QWidget *widget)
    {
        // One pass per menu and turn, however many entries a rebuild adds.
        if (widget->property("tesselMnemonicsQueued").toBool())
            return;
        widget->setProperty("tesselMnemonicsQueued", true);
        QTimer::singleShot(0, this, [guarded = QPointer<QWidget>(widget)] {
            if (!guarded)
                return;
            guarded->setProperty("tesselMnemonicsQueued", false);
            assign(*guarded);
        });
    }
};

} // namespace

QString plain(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&') {
            if (i + 1 < text.size())
                result.append(text.at(++i));
            continue;
        }
        result.append(text.at(i));
    }
    return result;
}

QChar of(const QString &text)
{
    const qsizetype index = markedIndex(text);
    return index < 0 ? QChar() : text.at(index).toLower();
}

QString escaped(const QString &title)
{
    QString result = title;
    return result.replace(u'&', QStringLiteral("&&"));
}

void assign(QWidget &menuOrBar)
{
    const QList<QAction *> shown = entries(menuOrBar);
    const auto given = [](const QAction *action) {
        const QVariant text = action->property(givenProperty);
        return text.isValid() && text.toString() == action->text();
    };
    // Written mnemonics first; then those given before, where still free; then the rest.
    QSet<QChar> taken;
    for (QAction *action : shown)
        if (!given(action))
            if (const QChar letter = of(action->text()); !letter.isNull())
                taken.insert(letter);
    QList<QAction *> pending;
    for (QAction *action : shown) {
        const QChar letter = of(action->text());
        if (given(action) && !letter.isNull() && !taken.contains(letter))
            taken.insert(letter);
        else if (letter.isNull() || given(action))
            pending.append(action);
    }
    give(pending, taken);
    for (QAction *action : shown)
        if (QMenu *submenu = action->menu())
            assign(*submenu);
}

void follow()
{
    static Follower *installed = nullptr;
    if (installed != nullptr || QCoreApplication::instance() == nullptr)
        return;
    installed = new Follower(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

} // namespace MenuMnemonics
