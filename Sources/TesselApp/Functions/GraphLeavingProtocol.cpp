/*
 * Decides whether leaving the edited graph goes ahead, saves first or waits for an answer. The
 * state from asking or done is passed to attempt, which parks the target in m_leaving when it has
 * to ask; one of the answer methods then takes it out again.
 */
#include "TesselApp/Functions/GraphLeavingProtocol.h"

#include "TesselApp/Functions/FunctionGraphEditor.h"

GraphLeavingProtocol::Leaving GraphLeavingProtocol::asking(const FunctionGraphEditor &editor)
{
    if (!editor.hasUnsavedEdits())
        return {};
    return {Leaving::Kind::askFirst, editor.whyNotSavable()};
}

GraphLeavingProtocol::Leaving GraphLeavingProtocol::done(const FunctionGraphEditor &editor)
{
    if (!editor.hasUnsavedEdits())
        return {};
    // Unlike asking, this saves savable edits without a question; the alert appears only when a
    // reason prevents saving.
    if (const std::optional<QString> reason = editor.whyNotSavable())
        return {Leaving::Kind::askFirst, reason};
    return {Leaving::Kind::saveFirst, std::nullopt};
}

bool GraphLeavingProtocol::attempt(const LeavingFor &target, const Leaving &state)
{
    switch (state.kind) {
    case Leaving::Kind::saveFirst:
        if (!m_editor.save())
            return false;
        break;
    case Leaving::Kind::askFirst:
        // Both members are set before the alert is shown, because alertMessage reads the reason
        // and an answer needs the target.
        m_leavingWhyNotSavable = state.whyNotSavable;
        m_leaving = target;
        if (hooks.showAlert)
            hooks.showAlert();
        return false;
    case Leaving::Kind::proceed:
        break;
    }
    // A close is left to the caller, who learns from true that it may go on; hooks.close serves a
    // close resumed after the alert.
    if (target.kind != LeavingFor::Kind::close)
        perform(target);
    return true;
}

void GraphLeavingProtocol::perform(const LeavingFor &target)
{
    switch (target.kind) {
    case LeavingFor::Kind::open:
        m_editor.load(target.id);
        break;
    case LeavingFor::Kind::importDropped:
        m_editor.importFrom(target.paths);
        break;
    case LeavingFor::Kind::close:
        if (hooks.close)
            hooks.close();
        break;
    case LeavingFor::Kind::newGraph:
        m_editor.newGraph();
        break;
    case LeavingFor::Kind::importFile:
        if (hooks.importFile)
            hooks.importFile();
        break;
    }
}

void GraphLeavingProtocol::answerSave()
{
    // Emptied before perform runs, so a second answer finds no target. If the save fails, the
    // target is dropped and leaving has to be attempted anew.
    const std::optional<LeavingFor> target = std::exchange(m_leaving, std::nullopt);
    m_leavingWhyNotSavable.reset();
    if (target && m_editor.save())
        perform(*target);
}

void GraphLeavingProtocol::answerDontSave()
{
    const std::optional<LeavingFor> target = std::exchange(m_leaving, std::nullopt);
    m_leavingWhyNotSavable.reset();
    // Records the abandoned draft as the unchanged one before perform moves on.
    m_editor.setUnchangedDraft(m_editor.draft());
    if (target)
        perform(*target);
}

void GraphLeavingProtocol::answerCancel()
{
    m_leaving.reset();
    m_leavingWhyNotSavable.reset();
}

QString GraphLeavingProtocol::alertTitle() const
{
    return QStringLiteral("Save the changes to \"%1\"?").arg(m_editor.graphName());
}

QString GraphLeavingProtocol::alertMessage() const
{
    return m_leavingWhyNotSavable ? QStringLiteral("It can't be saved as it is. ") + *m_leavingWhyNotSavable
                                  : QStringLiteral("If you don't save them, they are lost.");
}
