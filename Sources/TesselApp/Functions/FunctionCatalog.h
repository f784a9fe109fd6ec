#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <utility>

/// The application's list of functions, for the function sheet, the function menus and scripts:
/// every registered function the registry can make, and the lists drawn from them, each ascending.
/// Computed once, at first use (after plug-ins have loaded), and never refreshed. Main thread.
class FunctionCatalog
{
public:
    /// The process's catalog, computed on the first call.
    static const FunctionCatalog &shared();
    /// A catalog of what the registry holds now.
    static FunctionCatalog computed();
    /// Makes the shared catalog's selection functions what the shortcuts pane offers.
    static void installShortcutFunctions();

    /// Every registered name the registry can make a function of.
    QStringList allFunctions;
    /// Those that need input, work on the selection and take exactly one "TesselObject".
    QStringList selectionFunctions;
    /// Those with a non-empty parameter schema.
    QSet<QString> functionsWithParameters;
    /// Those that need input and declare at least one input.
    QStringList inputFunctions;

    /// A titled group of function names.
    using Group = std::pair<QString, QStringList>;
    /// The nine fixed groups and their members, in stored order.
    static const QList<Group> &categories();
    /// Every member of the fixed groups.
    static const QSet<QString> &categorized();
    /// The names (as a set) sorted into the fixed groups, groups by title, then "Other" for the
    /// names in none; empty groups left out.
    static QList<Group> groupedMenus(const QStringList &names);
};
