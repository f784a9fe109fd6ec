#pragma once

#include "TesselApp/Functions/FunctionInputChoice.h"
#include "Values/MenuEntry.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <utility>

class TesselDocument;

/// The canvas's names of the shared menu entry tree.
using EventMenuEntry = MenuEntry;
using EventMenu = QList<MenuEntry>;

/// The registered functions offered on a selection of events, and the run of one of them. The
/// application's lists the function catalog's selection functions in the menu bar's groups; its
/// runs go through the document's function runs. Tests put in one of their own.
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
    /// Replaces it; none puts the application's back.
    static void setShared(std::shared_ptr<SelectionFunctionCatalog> catalog);
};
