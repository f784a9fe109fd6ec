/*
 * Builds the pane's two sections: one with key fields for the built-in commands, one with a row
 * per function shortcut. Controls write straight to the preferences store, and callbacks
 * registered through `follow` bring the widgets back in line with it. Function rows find their
 * shortcut by id, so an edit reads the list, changes the matching entry and writes the list back.
 * A field that has focus is left alone on the way back, because `keyField` has already put the
 * accepted text into it.
 */
#include "TesselApp/Preferences/Views/ShortcutsPane.h"

#include "TesselApp/Preferences/ShortcutFunctions.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Preferences/Views/PaneSections.h"
#include "TesselApp/Preferences/Views/PreferenceBindings.h"
#include "TesselApp/Preferences/Views/SettingsRules.h"

#include <Controls/TesselTooltips.h>
#include <Menus/NativeMenuPicker.h>

#include <QtCore/QUuid>
#include <QtGui/QIcon>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// The label has no parent; the layout or row it is put into takes it over. The placeholder role
// dims the text through the palette, so it follows the theme.
QLabel *smallText(const QString &text, int pointSize)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

/// The function shortcut rows; rebuilt only when shortcuts come or go, so typing in a key field
/// keeps its focus.
class FunctionShortcutRows : public QWidget
{
public:
    explicit FunctionShortcutRows(PreferenceBindings &bind)
        : m_prefs(bind.prefs())
    {
        setObjectName(QStringLiteral("functionShortcutRows"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        // The constructor adds no rows itself: the first fill, like each later one, comes through
        // this callback.
        bind.follow({QStringLiteral("pref.functionShortcuts")}, [this] { update(); });
    }

private:
    // The widgets one shortcut's row needs again after it is built. The widget tree owns them, so
    // the pointers hold only until the next `rebuild`.
    struct Row
    {
        QUuid id;
        QLineEdit *key = nullptr;
        NativeMenuPicker *function = nullptr;
        QLabel *warning = nullptr;
    };

    void update()
    {
        // Ids are compared in order, so adding, removing or reordering shortcuts rebuilds the
        // rows, while a changed key or function does not. Going from ids A, B to A, C rebuilds;
        // giving B another key only refreshes B's row.
        const QList<FunctionShortcut> shortcuts = m_prefs.functionShortcuts();
        QList<QUuid> ids;
        for (const FunctionShortcut &shortcut : shortcuts)
            ids.append(shortcut.id);
        QList<QUuid> shown;
        for (const Row &row : m_rows)
            shown.append(row.id);
        // The count test is for the first run with no shortcuts: both id lists are then empty and
        // equal, yet the "No shortcuts" label and the add button still have to be made.
        if (ids != shown || m_layout->count() == 0)
            rebuild(shortcuts);
        const QSet<QString> duplicates = SettingsRules::duplicateShortcutKeys(shortcuts);
        // Indexing both lists alike relies on `rebuild` adding one row per shortcut in list order,
        // and on the id check above having just confirmed that order.
        for (qsizetype index = 0; index < m_rows.size(); ++index) {
            const FunctionShortcut &shortcut = shortcuts[index];
            Row &row = m_rows[index];
            // `setText` would move the cursor to the end, so a field in use is skipped and an
            // unchanged text is not set again.
            if (!row.key->hasFocus() && row.key->text() != shortcut.key)
                row.key->setText(shortcut.key);
            row.function->setInputs(entries(), shortcut.function);
            row.warning->setVisible(duplicates.contains(shortcut.key));
            row.warning->setText(SettingsRules::duplicateWarning(shortcut.key));
        }
    }

    static QList<NativeMenuEntry> entries()
    {
        QList<NativeMenuEntry> list;
        const QStringList names = ShortcutFunctions::names();
        // One name serves as both arguments, so the name the picker hands back can be stored as
        // the shortcut's function unchanged.
        for (const QString &name : names)
            list.append(NativeMenuEntry::item(name, name));
        return list;
    }

    void edit(const QUuid &id, const std::function<void(FunctionShortcut &)> &change)
    {
        // Starts from the store's current list rather than a copy kept by the row, so changes made
        // through other rows survive. If no entry has the id, the list is written back as it was.
        QList<FunctionShortcut> shortcuts = m_prefs.functionShortcuts();
        for (FunctionShortcut &shortcut : shortcuts)
            if (shortcut.id == id)
                change(shortcut);
        m_prefs.setFunctionShortcuts(shortcuts);
    }

    void rebuild(const QList<FunctionShortcut> &shortcuts)
    {
        // `takeAt` returns null once the layout is empty, which ends the loop. A taken item
        // belongs to the caller and does not own its widget, so the two are released separately.
        while (QLayoutItem *item = m_layout->takeAt(0)) {
            // Out of the tree at once; deleted later, since a click inside it may have led here.
            if (QWidget *widget = item->widget()) {
                widget->hide();
                widget->setParent(nullptr);
                widget->deleteLater();
            }
            delete item;
        }
        // The old rows point at widgets that are now due for deletion, so they must go before
        // `makeRow` appends new ones.
        m_rows.clear();
        if (shortcuts.isEmpty()) {
            QLabel *empty = smallText(QStringLiteral("No shortcuts"), 11);
            empty->setObjectName(QStringLiteral("noShortcuts"));
            empty->setContentsMargins(10, 6, 10, 6);
            m_layout->addWidget(empty);
        }
        for (const FunctionShortcut &shortcut : shortcuts)
            m_layout->addWidget(makeRow(shortcut));
        auto *add
            = new QPushButton(QIcon(QStringLiteral(":/TesselUI/symbols/plus.svg")), QStringLiteral("Add shortcut"));
        add->setObjectName(QStringLiteral("addShortcut"));
        tesselTooltip(add, QStringLiteral("Bind a key to a function"));
        // A new shortcut gets a fresh id, no key and the first function name, or an empty one if
        // there are none. Only the store is changed here; the new id is what makes `update`
        // rebuild the rows.
        QObject::connect(add, &QPushButton::clicked, this, [this] {
            QList<FunctionShortcut> list = m_prefs.functionShortcuts();
            const QStringList names = ShortcutFunctions::names();
            list.append(FunctionShortcut{QUuid::createUuid(), QString(), names.isEmpty() ? QString() : names.first()});
            m_prefs.setFunctionShortcuts(list);
        });
        auto *addRow = new QWidget;
        auto *addLayout = new QHBoxLayout(addRow);
        addLayout->setContentsMargins(10, 6, 10, 6);
        addLayout->addWidget(add);
        addLayout->addStretch(1);
        m_layout->addWidget(addRow);
    }

    QWidget *makeRow(const FunctionShortcut &shortcut)
    {
        Row row;
        row.id = shortcut.id;
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("functionShortcutRow"));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(10, 5, 10, 5);
        column->setSpacing(3);
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        // The callbacks below run long after this call, when the list element behind `shortcut`
        // may be gone, so they capture a copy of the id.
        const QUuid id = shortcut.id;
        row.key = ShortcutsPane::keyField([this, id](const QString &typed) {
            // The normalised key is both stored and returned, so the field shows exactly what was
            // saved. Capturing `key` by reference works because `edit` runs the change before it
            // returns.
            const QString key = SettingsRules::normalisedShortcutKey(typed);
            edit(id, [&key](FunctionShortcut &entry) { entry.key = key; });
            return key;
        });
        row.function = new NativeMenuPicker;
        row.function->setFixedSize(200, 20);
        row.function->setOnSelect(
            [this, id](const QString &name) { edit(id, [&name](FunctionShortcut &entry) { entry.function = name; }); });
        auto *remove = new QToolButton;
        remove->setObjectName(QStringLiteral("removeShortcut"));
        remove->setIcon(QIcon(QStringLiteral(":/TesselUI/symbols/minus.circle.svg")));
        remove->setAutoRaise(true);
        tesselTooltip(remove, QStringLiteral("Remove this shortcut"));
        // Removes by id, not by position, so the button still hits its own shortcut after others
        // have gone. Removing the last one leaves an empty list, and `rebuild` then shows "No
        // shortcuts".
        QObject::connect(remove, &QToolButton::clicked, this, [this, id] {
            QList<FunctionShortcut> list = m_prefs.functionShortcuts();
            list.removeIf([&id](const FunctionShortcut &entry) { return entry.id == id; });
            m_prefs.setFunctionShortcuts(list);
        });
        line->addWidget(row.key);
        line->addWidget(smallText(QStringLiteral("→"), 10));
        line->addWidget(row.function);
        line->addStretch(1);
        line->addWidget(remove);
        column->addLayout(line);
        row.warning = new QLabel;
        row.warning->setObjectName(QStringLiteral("duplicateWarning"));
        QFont font = row.warning->font();
        font.setPointSize(10);
        row.warning->setFont(font);
        row.warning->setStyleSheet(QStringLiteral("color: red;"));
        // Stays hidden until `update` has looked for duplicates across the whole list; a single
        // row cannot tell.
        row.warning->setVisible(false);
        column->addWidget(row.warning);
        m_rows.append(row);
        return box;
    }

    TesselPreferences &m_prefs;
    QVBoxLayout *m_layout = nullptr;
    // One entry per shortcut, in the order shown; `update` depends on this matching the stored
    // list.
    QList<Row> m_rows;
};

/// A built-in command's key field: empty means its default key.
QLineEdit *builtInKey(PreferenceBindings &bind, const QString &key, const QString &defaultKey,
    std::function<QString()> get, std::function<void(const QString &)> set)
{
    // The store is written only when the normalised key differs from the current one, so retyping
    // the same key causes no change there. The normalised text is returned either way, so the
    // field drops whatever was not accepted.
    QLineEdit *field = ShortcutsPane::keyField([get, set, defaultKey](const QString &typed) {
        const QString normalised = SettingsRules::normalisedBuiltInKey(typed, defaultKey);
        if (normalised != get())
            set(normalised);
        return normalised;
    });
    // Picks up changes made elsewhere, but not while the user is typing in this field.
    bind.follow({key}, [field, get] {
        if (!field->hasFocus() && field->text() != get())
            field->setText(get());
    });
    return field;
}

} // namespace

QLineEdit *ShortcutsPane::keyField(std::function<QString(const QString &typed)> edited)
{
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("keyField"));
    field->setPlaceholderText(QStringLiteral("key"));
    field->setAccessibleName(QStringLiteral("Shortcut key"));
    field->setAlignment(Qt::AlignCenter);
    field->setFixedWidth(40);
    // `textEdited` fires for the user's typing and not for `setText`, so correcting the text
    // cannot call `edited` again. If "ab" is typed and `edited` returns "b", the field is set to
    // "b" once and the exchange ends there.
    QObject::connect(field, &QLineEdit::textEdited, field, [field, edited](const QString &typed) {
        const QString shown = edited(typed);
        if (shown != field->text())
            field->setText(shown);
    });
    return field;
}

QList<QWidget *> ShortcutsPane::sections(PreferenceBindings &bind)
{
    // `prefs` refers to the store itself, so the lambdas that capture it by reference stay valid
    // after this function returns.
    TesselPreferences &prefs = bind.prefs();
    QLineEdit *mute = builtInKey(
        bind, QStringLiteral("pref.muteShortcutKey"), QStringLiteral("m"), [&prefs] { return prefs.muteShortcutKey(); },
        [&prefs](const QString &key) { prefs.setMuteShortcutKey(key); });
    // Replaces the shared "keyField" name, so that the two built-in fields can be told apart.
    mute->setObjectName(QStringLiteral("muteKey"));
    QLineEdit *jump = builtInKey(
        bind, QStringLiteral("pref.jumpToStartShortcutKey"), QStringLiteral("w"),
        [&prefs] { return prefs.jumpToStartShortcutKey(); },
        [&prefs](const QString &key) { prefs.setJumpToStartShortcutKey(key); });
    jump->setObjectName(QStringLiteral("jumpKey"));
    auto *functions = new PrefSection(QStringLiteral("A key runs a function on the selected events"),
        QStringLiteral(
            "Only functions that support the Selection menu (one plain sequence input) can be bound here. If "
            "the function has parameters, the key opens its sheet, as the Selection menu does."));
    functions->addRow(new FunctionShortcutRows(bind));
    return {paneSection(QStringLiteral("Built-in shortcuts"),
                QStringLiteral("Fold/Unfold's key is fixed and can't be changed here."),
                {paneRow(QStringLiteral("Mute / Unmute"), mute), paneRow(QStringLiteral("Jump to 00:00"), jump),
                    paneRow(QStringLiteral("Fold / Unfold"), smallText(QStringLiteral("F  /  ⇧F"), 11))}),
        functions};
}
