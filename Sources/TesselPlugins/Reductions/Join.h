#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Merges every event of the sequence into its first one, which then lasts until the latest end.
class Join : public Function
{
    TESSEL_FUNCTION(Join)

    QString resultSuffix() const override;
    void perform() override;

    /// True after a run that found fewer than two events: the host then adds nothing.
    bool nothingToJoin() const { return m_nothingToJoin; }

private:
    bool m_nothingToJoin = false;
};
