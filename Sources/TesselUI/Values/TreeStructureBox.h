#pragma once

#include <QtCore/QtGlobal>

/// One descendant in the structure view: its time span on the layer's time line and its nesting
/// depth (0 for the loaded object's direct children), which is its row.
struct TreeStructureBox
{
    double start = 0;
    double duration = 0;
    qint64 foldLevel = 0;

    friend bool operator==(const TreeStructureBox &, const TreeStructureBox &) = default;
};

/// The value at the centre of a level's row, −(level + 1): deeper levels lie lower.
inline double treeStructureValue(qint64 foldLevel)
{
    return double(~foldLevel);
}
