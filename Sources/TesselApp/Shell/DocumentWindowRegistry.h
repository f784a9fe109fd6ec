#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>

#include <functional>

class QObject;
class TesselDocument;

/// The secondary windows that belong to a document (kitchens and the like): they close when the
/// document closes. Main thread only.
class DocumentWindowRegistry
{
public:
    DocumentWindowRegistry() = delete;

    /// Runs before the window is asked to close, so it can settle what it holds.
    using Settler = std::function<void()>;

    /// `window` is any object with a "close" slot; a window that goes first is forgotten.
    static void registerWindow(QObject *window, TesselDocument &document, Settler settler = {});
    /// Settles and closes every live window registered for the document, newest first.
    static void closeWindows(TesselDocument &document);
    /// The live windows registered for the document, oldest first.
    static QList<QObject *> windows(TesselDocument &document);
};
