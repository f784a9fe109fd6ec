#pragma once

#include "TesselCore/ObjectModel/TesselObject.h"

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

    /// `object.isEffectivelyLocked()`.
    bool isEffectivelyLocked(const TesselObject &object)
    {
        return object.isLocked() || above(object.superObject().get());
    }

private:
    const TesselObject *m_parent = nullptr;
    bool m_locked = false;
};
