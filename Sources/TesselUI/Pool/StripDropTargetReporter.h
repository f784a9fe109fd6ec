#pragma once

#include "Values/StripDropTarget.h"

#include <QtWidgets/QWidget>

#include <optional>

/// An invisible widget that a strip or layer row lays behind itself, so that pool drags find the
/// row: it registers its target with `StripDropTargetRegistry` while it lives and lets every click
/// and drag through to the row's own controls.
class StripDropTargetReporter : public QWidget
{
    Q_OBJECT

public:
    explicit StripDropTargetReporter(QWidget *parent = nullptr);
    StripDropTargetReporter(const StripDropTarget &target, QWidget *parent = nullptr);
    ~StripDropTargetReporter() override;

    const std::optional<StripDropTarget> &target() const { return m_target; }
    /// Registers under the new target; the same one changes nothing.
    void setTarget(const StripDropTarget &target);
    /// Leaves the registry until a target is set again.
    void clearTarget();

private:
    std::optional<StripDropTarget> m_target;
};
