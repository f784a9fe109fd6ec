#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

/// What one input purpose of a run is bound to: a document object, or the selected events of the
/// edited sequence.
struct FunctionInputChoice
{
    enum class Kind { object, selection };
    Kind kind = Kind::selection;
    /// The object's id for `object`.
    QString id;

    static FunctionInputChoice object(const QString &id) { return {Kind::object, id}; }
    static FunctionInputChoice selection() { return {Kind::selection, {}}; }
    bool isObject() const { return kind == Kind::object; }
    friend bool operator==(const FunctionInputChoice &, const FunctionInputChoice &) = default;
};

/// Input purpose -> choice; a purpose left out takes the selection.
using FunctionInputs = QHash<QString, FunctionInputChoice>;
