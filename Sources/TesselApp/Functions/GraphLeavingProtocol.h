#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

class FunctionGraphEditor;

/// The graph editor window's guard before it replaces or closes the graph: whether edits would
/// be lost, the unsaved-changes question while one waits, and carrying out the action once
/// answered. The window supplies the panels, the alert and the closing. Main thread.
class GraphLeavingProtocol
{
public:
    /// The action that leaves the current graph.
    struct LeavingFor
    {
        enum class Kind { open, importDropped, close, newGraph, importFile };
        Kind kind = Kind::close;
        /// `open`: the saved graph's id.
        QString id;
        /// `importDropped`: the files.
        QStringList paths;

        static LeavingFor open(const QString &id) { return {Kind::open, id, {}}; }
        static LeavingFor importDropped(const QStringList &paths) { return {Kind::importDropped, {}, paths}; }
        static LeavingFor close() { return {Kind::close, {}, {}}; }
        static LeavingFor newGraph() { return {Kind::newGraph, {}, {}}; }
        static LeavingFor importFile() { return {Kind::importFile, {}, {}}; }
        friend bool operator==(const LeavingFor &, const LeavingFor &) = default;
    };

    /// Whether the graph may be left.
    struct Leaving
    {
        enum class Kind { proceed, askFirst, saveFirst };
        Kind kind = Kind::proceed;
        /// `askFirst`: why the graph cannot be saved, none when it can.
        std::optional<QString> whyNotSavable;
        friend bool operator==(const Leaving &, const Leaving &) = default;
    };

    struct Hooks
    {
        /// Shows the unsaved-changes alert for `leaving`; its answer comes back through
        /// `answerSave`, `answerDontSave` or `answerCancel`.
        std::function<void()> showAlert;
        /// The open panel and the import of the chosen file.
        std::function<void()> importFile;
        /// Closes the window (later, so a running alert has finished).
        std::function<void()> close;
    };

    explicit GraphLeavingProtocol(FunctionGraphEditor &editor)
        : m_editor(editor)
    { }

    /// The version the palette, "Open…", "New", drops and the close button use: ask about any edit.
    static Leaving asking(const FunctionGraphEditor &editor);
    /// The version of "Done": save a savable graph without asking.
    static Leaving done(const FunctionGraphEditor &editor);

    /// Saves first or asks first where the leaving state says so; performs the target at once
    /// when nothing stands in the way (never `close`, which the caller does). True when the
    /// target may go ahead now.
    bool attempt(const LeavingFor &target, const Leaving &state);
    void perform(const LeavingFor &target);

    /// The alert's buttons; each ends the wait.
    void answerSave();
    void answerDontSave();
    void answerCancel();

    /// The action waiting for the alert, and why the graph cannot be saved (none: "Save" is offered).
    const std::optional<LeavingFor> &leaving() const { return m_leaving; }
    const std::optional<QString> &leavingWhyNotSavable() const { return m_leavingWhyNotSavable; }
    /// "Save the changes to \"name\"?".
    QString alertTitle() const;
    /// "It can't be saved as it is. " + the reason, or "If you don't save them, they are lost.".
    QString alertMessage() const;

    Hooks hooks;

private:
    FunctionGraphEditor &m_editor;
    std::optional<LeavingFor> m_leaving;
    std::optional<QString> m_leavingWhyNotSavable;
};
