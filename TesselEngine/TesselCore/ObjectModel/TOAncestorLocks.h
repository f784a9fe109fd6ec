#pragma once

#include "TesselCore/ObjectModel/TesselObject.h"

#include <memory>

/// Whether a parent or an ancestor above it is locked, asked for many siblings in a row: each
/// parent's chain is walked once per run of its children, not once per child. Parents are told
/// apart by address, so one instance serves one pass over a tree that stands meanwhile.
class TOAncestorLocks
{
public:
    bool above(const TesselObject *parent)
    {
        if (parent != m_parent) {
            m_parent = parent;
            m_locked = parent && parent->isEffectivelyLocked();
        }
        return m_locked;
    }

    /// `object.isEffectivelyLocked()`. A sibling of the object asked before is told apart without
    /// taking a reference to the parent: the counts that would change are shared by every sibling,
    /// on whichever thread asks.
    bool isEffectivelyLocked(const TesselObject &object)
    {
        if (object.isLocked())
            return true;
        if (object.isSubObjectOf(m_lastParent))
            return m_lastParentLocked;
        const TesselObjectPtr parent = object.superObject();
        m_lastParent = parent;
        m_lastParentLocked = above(parent.get());
        return m_lastParentLocked;
    }

private:
    const TesselObject *m_parent = nullptr;
    bool m_locked = false;
    /// The parent `isEffectivelyLocked` found last, and its answer.
    std::weak_ptr<const TesselObject> m_lastParent;
    bool m_lastParentLocked = false;
};
