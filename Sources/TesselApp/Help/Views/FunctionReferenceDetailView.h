#pragma once

#include "TesselApp/Help/FunctionReferenceEntry.h"

#include <QtWidgets/QScrollArea>

#include <functional>

/// One function's reference page: heading, facts, description, inputs, parameters, See Also
/// links and example pictures.
class FunctionReferenceDetailView : public QScrollArea
{
    Q_OBJECT
public:
    /// `onSelectFunction` follows a See Also link; `stacksExamples` stacks the pictures whatever
    /// the entry asks.
    FunctionReferenceDetailView(const FunctionReferenceEntry &entry,
        std::function<void(const QString &)> onSelectFunction, bool stacksExamples, QWidget *parent = nullptr);

    const FunctionReferenceEntry &entry() const { return m_entry; }

private:
    FunctionReferenceEntry m_entry;
};
