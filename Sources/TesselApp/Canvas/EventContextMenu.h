#pragma once

#include "TesselApp/Functions/FunctionInputChoice.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <utility>

class TesselDocument;

/// One entry of a context menu as the model builds it: a titled item (with an optional check mark
/// and what choosing it does), a separator, or a submenu of further entries. The window layer turns
/// the tree into platform menu items; the model never sees them.
struct EventMenuEntry
{
    enum class Kind { item, separator, submenu };

    Kind kind = Kind::item;
    QString title;
    bool checked = false;
    /// Items only. Holds the document weakly: chosen after it closed, it does nothing.
    std::function<void()> action;
    /// Submenus only.
    QList<EventMenuEntry> entries;

    static EventMenuEntry item(const QString &title, std::function<void()> action, bool checked = false);
    static EventMenuEntry separator();
    static EventMenuEntry submenu(const QString &title, QList<EventMenuEntry> entries);
    /// A submenu of the titles in order; choosing one calls `action` with it.
    static EventMenuEntry submenu(
        const QString &title, const QStringList &itemTitles, const std::function<void(const QString &)> &action);
    /// A submenu holding one submenu per group that has at least one title.
    static EventMenuEntry submenuOfSubmenus(const QString &title, const QList<std::pair<QString, QStringList>> &groups,
        const std::function<void(const QString &)> &action);

    bool isSeparator() const { return kind == Kind::separator; }
    bool isSubmenu() const { return kind == Kind::submenu; }
};

using EventMenu = QList<EventMenuEntry>;

/// The registered functions offered on a selection of events, and the run of one of them. What the
/// application's catalog lists comes with the function menus (until then it lists none); its runs
/// go through the document's function runs. Tests put in one of their own.
class SelectionFunctionCatalog
{
public:
    using Group = std::pair<QString, QStringList>;

    virtual ~SelectionFunctionCatalog() = default;

    /// The functions that need input, work on a selection and take exactly one plain object input,
    /// grouped into named menu groups.
    virtual QList<Group> groupedSelectionFunctions() const = 0;
    /// Whether the function has parameters (its sheet opens instead of a run).
    virtual bool hasParameters(const QString &name) const = 0;
    /// Runs the function on the document's selected events; failures are reported by the run.
    virtual void runFunction(
        TesselDocument &document, const QString &name, const TCDictionary &parameters, const FunctionInputs &inputs);

    /// The application-wide catalog; main thread.
    static std::shared_ptr<SelectionFunctionCatalog> shared();
    /// Replaces it; none puts the empty catalog back.
    static void setShared(std::shared_ptr<SelectionFunctionCatalog> catalog);
};
