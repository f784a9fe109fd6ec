#pragma once

#include <QtCore/QList>

#include <functional>

class QAction;
class QWidget;
class TesselAudioHost;
class TesselDocument;

/// One pane of a document window and how it lets go of its document before the document goes.
struct MainWindowPane
{
    QWidget *widget = nullptr;
    std::function<void()> detachDocument;
    /// The pane's own toolbar items, placed after the navigation group's.
    QList<QAction *> toolbarItems;
};

/// What fills the slots of every document window: one factory per pane and the toolbar items the
/// panes add to the navigation group. Each pane's own issue replaces its stand-in here.
struct MainWindowPanes
{
    using Factory = std::function<MainWindowPane(TesselDocument &document, TesselAudioHost *host)>;
    /// Toolbar items for the navigation group, after the column toggle; owned by `owner`.
    using ToolbarItems = std::function<QList<QAction *>(TesselDocument &document, QWidget *owner)>;

    Factory pool;
    Factory timeline;
    Factory inspector;
    ToolbarItems navigationItems;

    /// The factories the windows use; the stand-ins unless replaced.
    static MainWindowPanes &shared();
    /// The panes: the pool pane, the timeline pane and the inspector column.
    static MainWindowPanes standIns();
    /// The timeline slot: the timeline pane.
    static MainWindowPane makeTimeline(TesselDocument &document, TesselAudioHost *host);
};
