/*
 * Ties a widget's place on screen to a drop target by registering itself in the shared registry,
 * and takes itself out again when cleared or destroyed.
 */
#include "Pool/StripDropTargetReporter.h"

#include "Pool/StripDropTargetRegistry.h"

StripDropTargetReporter::StripDropTargetReporter(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

StripDropTargetReporter::StripDropTargetReporter(const StripDropTarget &target, QWidget *parent)
    : StripDropTargetReporter(parent)
{
    setTarget(target);
}

StripDropTargetReporter::~StripDropTargetReporter()
{
    StripDropTargetRegistry::shared().remove(this);
}

void StripDropTargetReporter::setTarget(const StripDropTarget &target)
{
    // After clearTarget() the stored target is empty, so setting the former one again does
    // register.
    if (m_target == target)
        return;
    m_target = target;
    StripDropTargetRegistry::shared().setTarget(this, target);
}

void StripDropTargetReporter::clearTarget()
{
    m_target.reset();
    StripDropTargetRegistry::shared().remove(this);
}
