#pragma once

#include <QtCore/QHash>
#include <QtCore/QPointer>

class PoolConnectionGraphView;
class QWidget;
class TesselDocument;

/// The "Connections" window of each open document: one per document, closed with it.
class PoolConnectionGraphWindowController
{
public:
    /// Opens the document's window, or brings the open one forward; returns it.
    static QWidget *show(TesselDocument &document);
    /// The document's open window, if any.
    static QWidget *window(const TesselDocument &document);
    static PoolConnectionGraphView *view(const TesselDocument &document);

private:
    static QHash<const TesselDocument *, QPointer<QWidget>> &openWindows();
};
