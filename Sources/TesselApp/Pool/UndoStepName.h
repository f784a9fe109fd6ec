#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class TesselDocument;

/// The deletes, restores and reorders an undo step runs name the step after themselves. One of
/// these handlers at each end of the step, registering itself again whenever it runs, gives the
/// step its own name back whichever way it runs, since the handler registered first runs last.
/// The handlers are registered with `name`'s address as their target, so that
/// `removeAllActionsWithTarget(name.get())` takes them out of a group that made nothing else.
void registerUndoStepName(const QPointer<TesselDocument> &document, const std::shared_ptr<const QString> &name);
