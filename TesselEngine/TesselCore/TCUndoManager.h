#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

/// The undo manager of a document window, with the semantics of the platform's undo manager.
///
/// Edits register handlers that reverse them. A handler that runs while undoing registers the redo,
/// and one that runs while redoing registers the undo again, so undo and redo alternate without limit.
/// Registrations are collected into groups; one top-level group is one undo step with one action name.
///
/// Group by event: with `groupsByEvent()` on (the default), the first registration made outside any
/// group opens an implicit top-level group, and that group closes when the event loop next becomes idle,
/// so everything one event does is one step. The close is driven by a zero-interval single-shot timer
/// started when the group opens: Qt fires zero timers once the events already queued have been handled,
/// and also under a bare `QCoreApplication::processEvents()`, where the dispatcher's aboutToBlock signal
/// is not emitted (it needs a loop that may wait). Without an event loop, `undo()` and `redo()` close a
/// pending implicit group first, so nothing depends on the loop turning.
///
/// The change count follows the document's edited state: a new step counts as one change done, undoing
/// one as a change undone and redoing one as a change redone; `markClean()` (after a save) sets it to zero
/// and `isEdited()` answers whether the state differs from the clean one. Edits made outside undo report
/// themselves with `updateChangeCount(ChangeDone)`. A `StateMark` follows one earlier state the same way,
/// so that a save that finishes later can make the state it wrote the clean one (`markClean(mark)`).
///
/// Main thread only (the thread the manager lives in); handlers run on it. Handlers must not throw.
/// A handler may re-enter the manager: register, open and close groups, set the action name, remove
/// actions (also of the group being run), change the levels, even delete the manager.
class TCUndoManager : public QObject
{
    Q_OBJECT

public:
    enum ChangeKind {
        /// One change made: a new undo step, or an edit made outside undo.
        ChangeDone,
        /// One change reverted by undo.
        ChangeUndone,
        /// One change made again by redo.
        ChangeRedone,
        /// The state is clean again (saved or reverted): the count becomes zero.
        ChangeCleared,
    };
    Q_ENUM(ChangeKind)

    /// One state of the manager's line of steps, followed through later changes as the clean state is:
    /// how many steps were done since it, and whether undo and redo can still reach it.
    class StateMark
    {
    public:
        int changeCount() const { return m_changeCount; }
        bool isReachable() const { return m_reachable; }

    private:
        friend class TCUndoManager;
        int m_changeCount = 0;
        bool m_reachable = true;
    };

    explicit TCUndoManager(QObject *parent = nullptr);
    ~TCUndoManager() override;

    /// Registers `handler` as the inverse of an edit just made on `target` (an identity only, never
    /// dereferenced; `removeAllActionsWithTarget` uses it). Returns false when nothing was registered:
    /// registration disabled, or an empty handler. A registration outside undo and redo clears the redo stack.
    bool registerUndo(const void *target, std::function<void()> handler);

    /// Opens a group; a group opened inside another becomes one child of it.
    void beginUndoGrouping();
    /// Closes the innermost open group. A group that holds no action is dropped. Returns false (and logs)
    /// when no group opened by the caller is open.
    bool endUndoGrouping();
    /// The number of open groups, the implicit group of the current event and the group collecting the
    /// registrations of a running undo or redo included.
    int groupingLevel() const;

    bool groupsByEvent() const { return m_groupsByEvent; }
    /// Turning it off leaves an implicit group that is already open to close as planned. With it off, a
    /// registration outside any group is logged and kept as a step of its own.
    void setGroupsByEvent(bool groupsByEvent);

    /// The maximum number of steps kept on each stack; 0 (the default) keeps all. The oldest steps go
    /// first, also at once when the limit is lowered.
    int levelsOfUndo() const { return m_levelsOfUndo; }
    void setLevelsOfUndo(int levels);

    /// Registration is off while disable calls outnumber enable calls; groups still open and close.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disableCount == 0; }

    /// Whether `undo()` / `redo()` would run a step now (false while a group other than the implicit one
    /// is open, and while an undo or redo is running).
    bool canUndo() const;
    bool canRedo() const;
    /// Closes a pending implicit group, then reverts the newest step: its actions run in reverse order
    /// and what they register forms the one redo step, named like the undone step unless a handler names
    /// it. Refused (false, logged) while an explicit group is open or an undo or redo is running.
    bool undo();
    /// The mirror of `undo()`: the step's registrations go to the undo stack without clearing the redo stack.
    bool redo();
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }

    /// Names the current top-level step: the open top-level group (during an undo, the redo step being
    /// collected), else the newest step on the undo stack. An empty name removes it.
    void setActionName(const QString &name);
    /// The name of the step `undo()` would revert (a pending implicit group included), or empty.
    QString undoActionName() const;
    QString redoActionName() const;

    /// Forgets every step on both stacks, the contents of open groups and the actions of a running step
    /// that have not run yet. The disable count is kept, so balanced disable/enable pairs stay balanced.
    void removeAllActions();
    /// Removes every action registered with `target`, wherever it is, including the actions of a running
    /// step that have not run yet (the target may be going away). Closed groups left empty are dropped.
    void removeAllActionsWithTarget(const void *target);

    /// Steps done minus steps undone since the clean state (negative after undoing past it).
    int changeCount() const { return m_changeCount; }
    /// True when the state differs from the clean one: a non-zero count, or a clean state no longer
    /// reachable by undo and redo (an edit made after undoing past it, an edit outside undo, steps removed).
    bool isEdited() const { return m_changeCount != 0 || !m_cleanReachable; }
    void updateChangeCount(ChangeKind kind);
    void markClean() { updateChangeCount(ChangeCleared); }
    /// The current state, followed while the answer is held.
    std::shared_ptr<const StateMark> markCurrentState();
    /// Makes the marked state the clean one: edited when changes were made since it, and for good when
    /// it can no longer be reached.
    void markClean(const StateMark &mark);

signals:
    /// A group opens (other than a top-level one) or closes, or undo or redo is about to run.
    void checkpoint();
    void willUndoChange();
    void didUndoChange();
    void willRedoChange();
    void didRedoChange();
    void didOpenUndoGroup();
    /// After any group closed, also when it was dropped as empty.
    void didCloseUndoGroup();
    void changeCountChanged(int changeCount);
    void editedChanged(bool edited);

private:
    struct Group;
    struct Item
    {
        const void *target = nullptr;
        std::function<void()> handler;
        std::shared_ptr<Group> group;
    };
    struct Group
    {
        std::vector<Item> items;
        QString actionName;
        /// Whether the group, once closed at top level, goes to the redo stack.
        bool toRedoStack = false;
        /// Top-level groups made by a new edit count one change done at their first registration.
        bool counted = false;
    };
    enum class Direction { Undo, Redo };
    using Stack = std::deque<std::shared_ptr<Group>>;

    bool perform(Direction direction);
    bool runGroup(Group &group);
    void openGroup(bool toRedoStack);
    void closeInnermostGroup();
    void push(Stack &stack, std::shared_ptr<Group> group);
    void trim(Stack &stack);
    void closeImplicitGroup();
    void implicitGroupTimeout();
    bool refuseWhileBusy(const char *operation) const;
    bool onlyImplicitGroupOpen() const;
    /// Which followed states a change leaves out of reach.
    enum class Breaks { none, all, thoseBehind };
    void applyChange(int delta, Breaks breaks, bool clear);
    /// Runs `f(changeCount, reachable)` for the clean state and every held mark.
    template <typename F> void forEachFollowedState(F &&f);
    void removeActions(const void *target, bool all);
    static bool removeTarget(
        Group &group, const void *target, bool all, bool keepSlots, std::vector<std::function<void()>> &removed);
    static bool isEmpty(const Group &group);

    Stack m_undoStack;
    Stack m_redoStack;
    /// Open groups, outermost first.
    std::vector<std::shared_ptr<Group>> m_openGroups;
    /// The step being run by undo() or redo(); its actions are cleared, not erased, by removals.
    std::shared_ptr<Group> m_running;
    /// Open groups at the start of a running undo or redo; a handler may not close those.
    int m_runningBaseLevel = 0;
    bool m_implicitGroupOpen = false;
    bool m_groupsByEvent = true;
    bool m_undoing = false;
    bool m_redoing = false;
    int m_levelsOfUndo = 0;
    int m_disableCount = 0;
    int m_changeCount = 0;
    bool m_cleanReachable = true;
    std::vector<std::weak_ptr<StateMark>> m_marks;
    QTimer m_eventTimer;
};
