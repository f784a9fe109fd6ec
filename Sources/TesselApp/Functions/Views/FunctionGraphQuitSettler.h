#pragma once

#include "TesselApp/Shell/SettlesBeforeDocumentClose.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <optional>

class FunctionGraphEditor;
class QWidget;

/// A graph editor window's part at quit: asks Save, Cancel, Don't Save about unsaved edits (only
/// Cancel and Don't Save when the graph cannot be saved). A closed window, or one whose editor is
/// gone, has nothing to settle. Main thread.
class FunctionGraphQuitSettler final : public SettlesBeforeDocumentClose
{
public:
    enum class Answer { save, dontSave, cancel };
    using Asker = std::function<Answer(const QString &name, const std::optional<QString> &whyNotSavable)>;

    QPointer<FunctionGraphEditor> editor;
    QPointer<QWidget> window;

    bool needsSettling() const override;
    bool settleBeforeDocumentClose() override;

    /// The modal alert; tests put in their own answers.
    static Answer ask(const QString &name, const std::optional<QString> &whyNotSavable);
    static Asker &asker();
};
