/*
 * Keeps undo and redo steps as two stacks of handler groups and tracks how many steps the current
 * state lies from the clean state and from each marked state. Registered handlers go into the
 * innermost open group, and a group that closes as the outermost one becomes a step. Undoing or
 * redoing pops a step, runs its handlers backwards and collects what they register into a step for
 * the opposite stack. Signals go out in the middle of these sequences and observers may call back
 * in or delete the manager, so state is settled before a signal or checked again after it.
 */
#include "TCUndoManager.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

namespace {
Q_LOGGING_CATEGORY(lcUndo, "de.dravolt.tessel.undo")
}

template <typename F> void TCUndoManager::forEachFollowedState(F &&f)
{
    // The clean state's own pair is passed by reference like those of the marks, which lets
    // applyChange() recognise it by address. Marks that nobody holds any more are passed over.
    f(m_changeCount, m_cleanReachable);
    for (const std::weak_ptr<StateMark> &held : m_marks) {
        if (const std::shared_ptr<StateMark> mark = held.lock())
            f(mark->m_changeCount, mark->m_reachable);
    }
}

TCUndoManager::TCUndoManager(QObject *parent)
    : QObject(parent)
    , m_eventTimer(this)
{
    m_eventTimer.setSingleShot(true);
    // With a zero interval the timer fires once control is back in the event loop, so everything
    // registered while one event is handled lands in the same implicit group.
    m_eventTimer.setInterval(0);
    connect(&m_eventTimer, &QTimer::timeout, this, &TCUndoManager::implicitGroupTimeout);
}

TCUndoManager::~TCUndoManager()
{
    m_eventTimer.stop();
    // Handlers' captures may reach back into the manager while they are destroyed; by then it is empty.
    Stack undoStack = std::move(m_undoStack);
    Stack redoStack = std::move(m_redoStack);
    auto openGroups = std::move(m_openGroups);
    auto running = std::move(m_running);
    // A moved-from container is valid but not guaranteed to be empty, hence the explicit clears.
    // They come before the locals, and with them the handlers, are destroyed at the end of the
    // body.
    m_undoStack.clear();
    m_redoStack.clear();
    m_openGroups.clear();
}

bool TCUndoManager::registerUndo(const void *target, std::function<void()> handler)
{
    if (!handler) {
        qCWarning(lcUndo) << "An empty undo handler was not registered.";
        return false;
    }
    // Nothing else changes while registration is disabled: the redo steps stay and the change
    // count does not move.
    if (m_disableCount > 0)
        return false;

    Group *standalone = nullptr;
    if (m_openGroups.empty()) {
        if (m_groupsByEvent) {
            m_implicitGroupOpen = true;
            m_eventTimer.start();
        } else {
            qCWarning(lcUndo) << "An undo action was registered outside any group while grouping by event is off;"
                                 " it is kept as a step of its own.";
        }
        openGroup(false);
        // Observers of the opening may have closed it again.
        if (m_openGroups.empty())
            return false;
        if (!m_groupsByEvent)
            standalone = m_openGroups.front().get();
    }

    // Handlers registered during an undo or redo form the opposite step, so only a registration
    // outside of both discards the redo steps. These are swapped into a local, which destroys
    // their captures when the function returns, after the new item is in place.
    const bool newEdit = !m_undoing && !m_redoing;
    Stack discardedRedo;
    if (newEdit)
        discardedRedo.swap(m_redoStack);

    m_openGroups.back()->items.push_back(Item{target, std::move(handler), nullptr});

    Group &top = *m_openGroups.front();
    // A top-level group counts as one change however many actions it gets. The flag is set before
    // applyChange() because that emits signals, and an observer registering another action would
    // otherwise count the group twice. Example: after two undos from the clean state the count is
    // -2; a new edit makes it -1 and the clean state unreachable.
    if (newEdit && !top.counted) {
        top.counted = true;
        // A new step after undoing past the clean state replaces the redo steps that led back to it.
        applyChange(+1, Breaks::thoseBehind, false);
    }
    // Observers may have opened or closed groups meanwhile, so the group is closed only if it is
    // still the innermost one.
    if (standalone != nullptr && !m_openGroups.empty() && m_openGroups.back().get() == standalone)
        closeInnermostGroup();
    return true;
}

void TCUndoManager::beginUndoGrouping()
{
    openGroup(false);
}

bool TCUndoManager::endUndoGrouping()
{
    // The implicit group belongs to the event and the collecting group to undo()/redo(): callers that
    // end more groups than they began must not close those.
    std::size_t reserved = 0;
    if (m_undoing || m_redoing)
        reserved = static_cast<std::size_t>(m_runningBaseLevel);
    else if (m_implicitGroupOpen)
        reserved = 1;
    if (m_openGroups.size() <= reserved) {
        qCWarning(lcUndo) << "endUndoGrouping() without a matching beginUndoGrouping() was ignored.";
        return false;
    }
    closeInnermostGroup();
    // The single-shot timer may have run out while explicit groups were open, in which case the
    // timeout did nothing. Without a restart the implicit group would stay open until something
    // else closed it.
    if (m_implicitGroupOpen && m_openGroups.size() == 1 && !m_eventTimer.isActive())
        m_eventTimer.start();
    return true;
}

int TCUndoManager::groupingLevel() const
{
    return static_cast<int>(m_openGroups.size());
}

void TCUndoManager::setGroupsByEvent(bool groupsByEvent)
{
    // Affects later registrations only; an implicit group already open still closes with its
    // timer.
    m_groupsByEvent = groupsByEvent;
}

void TCUndoManager::setLevelsOfUndo(int levels)
{
    // Zero means no limit, and negative values are treated as zero.
    m_levelsOfUndo = std::max(0, levels);
    trim(m_undoStack);
    trim(m_redoStack);
}

void TCUndoManager::disableUndoRegistration()
{
    ++m_disableCount;
}

void TCUndoManager::enableUndoRegistration()
{
    if (m_disableCount == 0) {
        qCWarning(lcUndo) << "enableUndoRegistration() without a matching disableUndoRegistration() was ignored.";
        return;
    }
    --m_disableCount;
}

bool TCUndoManager::onlyImplicitGroupOpen() const
{
    return m_implicitGroupOpen && m_openGroups.size() == 1;
}

bool TCUndoManager::canUndo() const
{
    if (m_undoing || m_redoing || (!m_openGroups.empty() && !onlyImplicitGroupOpen()))
        return false;
    // A pending implicit group counts as undoable because perform() closes it first, which makes
    // it the newest undo step.
    return !m_undoStack.empty() || (m_implicitGroupOpen && !isEmpty(*m_openGroups.front()));
}

bool TCUndoManager::canRedo() const
{
    if (m_undoing || m_redoing || (!m_openGroups.empty() && !onlyImplicitGroupOpen()))
        return false;
    if (m_implicitGroupOpen && !isEmpty(*m_openGroups.front()))
        return false;
    return !m_redoStack.empty();
}

bool TCUndoManager::undo()
{
    return perform(Direction::Undo);
}

bool TCUndoManager::redo()
{
    return perform(Direction::Redo);
}

bool TCUndoManager::refuseWhileBusy(const char *operation) const
{
    if (m_undoing || m_redoing) {
        qCWarning(lcUndo) << operation << "was refused: an undo or redo is running.";
        return true;
    }
    if (!m_openGroups.empty() && !onlyImplicitGroupOpen()) {
        qCWarning(lcUndo) << operation << "was refused: an undo group is open.";
        return true;
    }
    return false;
}

bool TCUndoManager::perform(Direction direction)
{
    const bool undoing = direction == Direction::Undo;
    const char *operation = undoing ? "undo()" : "redo()";
    if (refuseWhileBusy(operation))
        return false;
    if (m_implicitGroupOpen)
        closeImplicitGroup();
    // A reference rather than a copy, so the second emptiness check sees what observers did to the
    // stack.
    Stack &from = undoing ? m_undoStack : m_redoStack;
    if (from.empty())
        return false;

    // Becomes null if an observer deletes the manager; from then on no member may be touched.
    QPointer<TCUndoManager> alive(this);
    emit checkpoint();
    if (undoing)
        emit willUndoChange();
    else
        emit willRedoChange();
    if (!alive)
        return false;
    // Observers of the announcement may have finished a pending edit of their own.
    if (refuseWhileBusy(operation))
        return false;
    if (m_implicitGroupOpen)
        closeImplicitGroup();
    if (from.empty())
        return false;

    std::shared_ptr<Group> group = std::move(from.back());
    from.pop_back();

    (undoing ? m_undoing : m_redoing) = true;
    // Lets removeActions() reach the actions of this step that have not run yet, although the step
    // is no longer on a stack.
    m_running = group;
    m_runningBaseLevel = static_cast<int>(m_openGroups.size()) + 1;
    // The collecting group goes to the opposite stack: what an undo registers becomes a redo step,
    // and the other way round. It takes over the action name, so the step is called the same in
    // both directions.
    openGroup(undoing);
    m_openGroups.front()->actionName = group->actionName;

    // False means that a handler destroyed the manager. The step was still performed, so the
    // answer is true, but the cleanup below must not run.
    if (!runGroup(*group))
        return true;

    while (m_openGroups.size() > static_cast<std::size_t>(m_runningBaseLevel)) {
        qCWarning(lcUndo) << "An undo handler left a group open; it was closed.";
        closeInnermostGroup();
    }
    // The running flag is still set here, so an observer of this closing that calls undo() or
    // redo() is refused. It is cleared before the count changes and the final signals go out.
    closeInnermostGroup();
    m_running.reset();
    m_runningBaseLevel = 0;
    (undoing ? m_undoing : m_redoing) = false;

    applyChange(undoing ? -1 : +1, Breaks::none, false);
    if (undoing)
        emit didUndoChange();
    else
        emit didRedoChange();
    return true;
}

bool TCUndoManager::runGroup(Group &group)
{
    // Removals during the run clear slots instead of erasing them, so the indices stay valid.
    for (std::size_t index = group.items.size(); index-- > 0;) {
        // Actions run last registered first, and a nested group runs completely at its place in
        // that order.
        Item &item = group.items[index];
        if (item.group) {
            std::shared_ptr<Group> child = item.group;
            if (!runGroup(*child))
                return false;
        } else if (item.handler) {
            // Moved to a local so that the function stays alive while it runs, even if it removes
            // actions from this manager. The emptied slot also keeps the action from being found
            // again.
            std::function<void()> handler = std::move(item.handler);
            item.handler = nullptr;
            item.target = nullptr;
            QPointer<TCUndoManager> alive(this);
            handler();
            if (!alive)
                return false;
        }
    }
    return true;
}

void TCUndoManager::openGroup(bool toRedoStack)
{
    const bool topLevel = m_openGroups.empty();
    if (!topLevel)
        emit checkpoint();
    auto group = std::make_shared<Group>();
    // Nested groups take the destination of the outermost group, the only one that is pushed onto
    // a stack.
    group->toRedoStack = topLevel ? toRedoStack : m_openGroups.front()->toRedoStack;
    m_openGroups.push_back(std::move(group));
    emit didOpenUndoGroup();
}

void TCUndoManager::closeInnermostGroup()
{
    // Taken off the list before any signal, so observers see the new grouping level. A group
    // without a handler left in it is discarded and leaves no step behind.
    std::shared_ptr<Group> group = std::move(m_openGroups.back());
    m_openGroups.pop_back();
    if (!isEmpty(*group)) {
        if (m_openGroups.empty()) {
            Stack &stack = group->toRedoStack ? m_redoStack : m_undoStack;
            push(stack, std::move(group));
        } else {
            m_openGroups.back()->items.push_back(Item{nullptr, {}, std::move(group)});
        }
    }
    emit checkpoint();
    emit didCloseUndoGroup();
}

void TCUndoManager::closeImplicitGroup()
{
    // Cleared before the closing signals: an observer that registers an action may open a new
    // implicit group, and clearing the flag afterwards would lose track of it.
    m_implicitGroupOpen = false;
    m_eventTimer.stop();
    closeInnermostGroup();
}

void TCUndoManager::implicitGroupTimeout()
{
    // With explicit groups still open inside it, endUndoGrouping() restarts the timer once they close.
    if (onlyImplicitGroupOpen() && !m_undoing && !m_redoing)
        closeImplicitGroup();
}

void TCUndoManager::push(Stack &stack, std::shared_ptr<Group> group)
{
    stack.push_back(std::move(group));
    trim(stack);
}

void TCUndoManager::trim(Stack &stack)
{
    if (m_levelsOfUndo <= 0)
        return;
    // Holds the dropped steps until the loop is done, so captures are destroyed only when the
    // stack is within its limit.
    Stack dropped;
    while (stack.size() > static_cast<std::size_t>(m_levelsOfUndo)) {
        // Number of steps lying above the oldest one. With a limit of 3 and 4 undo steps it is 3:
        // a state 4 undos back needs the dropped step and becomes unreachable, while one 3 undos
        // back does not. Negative counts lie on the redo side.
        const int fromTop = static_cast<int>(stack.size()) - 1;
        forEachFollowedState([&](int count, bool &reachable) {
            if (&stack == &m_undoStack ? fromTop < count : fromTop < -count)
                reachable = false;
        });
        dropped.push_back(std::move(stack.front()));
        stack.pop_front();
    }
}

void TCUndoManager::setActionName(const QString &name)
{
    // Names the whole step even when called inside a nested group, since only the outermost
    // group's name is shown.
    if (!m_openGroups.empty())
        m_openGroups.front()->actionName = name;
    else if (!m_undoStack.empty())
        m_undoStack.back()->actionName = name;
}

QString TCUndoManager::undoActionName() const
{
    if (m_implicitGroupOpen && !isEmpty(*m_openGroups.front()))
        return m_openGroups.front()->actionName;
    return m_undoStack.empty() ? QString() : m_undoStack.back()->actionName;
}

QString TCUndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back()->actionName;
}

bool TCUndoManager::isEmpty(const Group &group)
{
    // Slots whose handler was taken out count as nothing, so a group can be empty while it still
    // has items.
    for (const Item &item : group.items) {
        if (item.handler || (item.group && !isEmpty(*item.group)))
            return false;
    }
    return true;
}

bool TCUndoManager::removeTarget(
    Group &group, const void *target, bool all, bool keepSlots, std::vector<std::function<void()>> &removed)
{
    bool touched = false;
    for (Item &item : group.items) {
        if (item.group) {
            touched |= removeTarget(*item.group, target, all, keepSlots, removed);
        } else if (item.handler && (all || item.target == target)) {
            removed.push_back(std::move(item.handler));
            item.handler = nullptr;
            touched = true;
        }
    }
    // The running step keeps its emptied slots because runGroup() walks it by index; in other
    // groups they are erased, along with nested groups that became empty.
    if (touched && !keepSlots) {
        std::erase_if(group.items, [](const Item &item) { return item.group ? isEmpty(*item.group) : !item.handler; });
    }
    return touched;
}

void TCUndoManager::removeActions(const void *target, bool all)
{
    // Handlers are destroyed only once the manager is consistent again: their captures may own objects
    // whose destruction calls back in.
    std::vector<std::function<void()>> removed;
    Stack droppedGroups;

    // A step changed behind the count's back leaves the clean state out of reach when the way back to
    // it passes through that step: within the newest `changeCount` undo steps, or `-changeCount` redo steps.
    auto sweep = [&](Stack &stack, bool undoSide) {
        // Distances are measured against the size before anything is erased, which is why emptied
        // steps are removed in a separate pass. With 5 undo steps and a count of 2, touching index
        // 4 or 3 breaks the way back and touching index 2 does not.
        const int size = static_cast<int>(stack.size());
        for (int index = size - 1; index >= 0; --index) {
            Group &group = *stack[static_cast<std::size_t>(index)];
            if (!removeTarget(group, target, all, false, removed))
                continue;
            forEachFollowedState([&](int count, bool &reachable) {
                if (size - 1 - index < (undoSide ? count : -count))
                    reachable = false;
            });
        }
        for (auto it = stack.begin(); it != stack.end();) {
            if (isEmpty(**it)) {
                droppedGroups.push_back(std::move(*it));
                it = stack.erase(it);
            } else {
                ++it;
            }
        }
    };
    sweep(m_undoStack, true);
    sweep(m_redoStack, false);

    bool openTouched = false;
    // An open nested group joins its parent's items only when it closes, so each open group has to
    // be searched by itself.
    for (const auto &group : m_openGroups)
        openTouched |= removeTarget(*group, target, all, false, removed);
    if (openTouched && !m_openGroups.empty()) {
        // The open top-level group becomes the newest step of its stack with the count it will then have.
        const bool toRedoStack = m_openGroups.front()->toRedoStack;
        forEachFollowedState([&](int count, bool &reachable) {
            // The count moves only after the running step has finished, so that move is added in
            // advance. During an undo at count 0 the clean state will lie one redo ahead (-1), and
            // losing part of the collected redo step breaks the way to it.
            const int countAfter = count + (m_undoing ? -1 : m_redoing ? 1 : 0);
            if (toRedoStack ? countAfter < 0 : countAfter > 0)
                reachable = false;
        });
    }
    // Actions of the running step that will not run leave the state off the line of steps altogether.
    if (m_running && removeTarget(*m_running, target, all, true, removed))
        forEachFollowedState([](int, bool &reachable) { reachable = false; });
}

void TCUndoManager::removeAllActions()
{
    const bool wasEdited = isEdited();
    // With every step gone no other state can be reached, so only states at distance 0, the
    // current one, keep their flag.
    forEachFollowedState([](int count, bool &reachable) {
        if (count != 0)
            reachable = false;
    });
    removeActions(nullptr, true);
    if (isEdited() != wasEdited)
        emit editedChanged(isEdited());
}

void TCUndoManager::removeAllActionsWithTarget(const void *target)
{
    // removeActions() emits nothing itself, so the edited state is compared before and after it.
    const bool wasEdited = isEdited();
    removeActions(target, false);
    if (isEdited() != wasEdited)
        emit editedChanged(isEdited());
}

void TCUndoManager::updateChangeCount(ChangeKind kind)
{
    switch (kind) {
    case ChangeDone:
        // An edit that no undo step reverts keeps the state away from the clean one for good.
        applyChange(+1, Breaks::all, false);
        break;
    case ChangeUndone:
        applyChange(-1, Breaks::none, false);
        break;
    case ChangeRedone:
        applyChange(+1, Breaks::none, false);
        break;
    case ChangeCleared:
        applyChange(0, Breaks::none, true);
        break;
    }
}

void TCUndoManager::applyChange(int delta, Breaks breaks, bool clear)
{
    const int oldCount = m_changeCount;
    const bool wasEdited = isEdited();
    // Clearing moves only the clean state; marks keep following the states they were taken at.
    forEachFollowedState([&](int &count, bool &reachable) {
        // The address singles out the clean state's pair, so with `clear` set the marks fall
        // through and get a delta of 0.
        if (clear && &count == &m_changeCount) {
            count = 0;
            reachable = true;
            return;
        }
        // A negative count means the state lies ahead, on the redo side, and is lost when a new
        // edit discards those steps.
        if (breaks == Breaks::all || (breaks == Breaks::thoseBehind && count < 0))
            reachable = false;
        count += delta;
    });
    // Signals wait until all the counts have moved, so an observer never sees some of them updated
    // and others not.
    if (m_changeCount != oldCount)
        emit changeCountChanged(m_changeCount);
    if (isEdited() != wasEdited)
        emit editedChanged(isEdited());
}

std::shared_ptr<const TCUndoManager::StateMark> TCUndoManager::markCurrentState()
{
    // Marks are held weakly and followed only as long as their holder keeps them; expired entries
    // are swept out here so the list does not grow with each call.
    std::erase_if(m_marks, [](const std::weak_ptr<StateMark> &held) { return held.expired(); });
    auto mark = std::make_shared<StateMark>();
    m_marks.push_back(mark);
    return mark;
}

void TCUndoManager::markClean(const StateMark &mark)
{
    const int oldCount = m_changeCount;
    const bool wasEdited = isEdited();
    // The clean state takes over the mark's distance instead of 0. If two steps were added since
    // the mark was taken, the count becomes 2 and two undos lead back to clean. The mark must come
    // from this manager, since its count is kept relative to this history.
    m_changeCount = mark.m_changeCount;
    m_cleanReachable = mark.m_reachable;
    if (m_changeCount != oldCount)
        emit changeCountChanged(m_changeCount);
    if (isEdited() != wasEdited)
        emit editedChanged(isEdited());
}
