#pragma once

#include "TesselApp/MainWindow/NotationPreviewResize.h"
#include "TesselApp/MainWindow/Views/MainWindowPanes.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class ContentViewEffects;
class MainWindowPreferenceSync;
class NotationPreview;
class NotationPreviewResizeHandle;
class NotationPreviewStateSync;
class QAction;
class QHBoxLayout;
class QSplitter;
class TCUndoManager;
class TesselAudioHost;
class TesselDocument;
class TesselPreferences;
class WindowMinimumWidthProbe;

/// The content of a document window: the pool column, the timeline and the inspector column in two
/// splitters, then, when asked, the notation pane behind its resize handle. It holds the three
/// visibilities that the View menu and the toolbar switch, writes them back into the document, and
/// on show points the document at the window and copies the preferences in.
class ContentView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int timelineMinimumHeight = 300;
    static constexpr int previewHandleWidth = 8;
    static constexpr double poolMinimum = 220, poolIdeal = 300, poolMaximum = 460;
    static constexpr double inspectorMinimum = 200, inspectorIdeal = 250, inspectorMaximum = 360;

    ContentView(TesselDocument &document, TesselAudioHost *host, TCUndoManager *undoManager,
        TesselPreferences *preferences, QWidget *parent = nullptr);
    ~ContentView() override;

    TesselDocument *document() const;
    /// [pool, detail]; the detail splitter holds [timeline, inspector].
    QSplitter &columns() const { return *m_columns; }
    QSplitter &detail() const { return *m_detail; }
    QWidget &poolPane() const { return *m_pool.widget; }
    QWidget &timelinePane() const { return *m_timeline.widget; }
    QWidget &inspectorPane() const { return *m_inspector.widget; }
    NotationPreviewResizeHandle &previewHandle() const { return *m_handle; }
    /// The attached notation pane's place (fixed at the preview width).
    QWidget &notationSlot() const { return *m_notationSlot; }
    NotationPreview &notationPreview() const { return *m_preview; }
    WindowMinimumWidthProbe &minimumWidthProbe() const { return *m_probe; }
    ContentViewEffects &effects() const { return *m_effects; }
    MainWindowPreferenceSync *preferenceSync() const { return m_preferenceSync; }

    bool showPool() const { return m_showPool; }
    void setShowPool(bool shown);
    bool showInspector() const { return m_showInspector; }
    void setShowInspector(bool shown);
    bool showNotationPreview() const { return m_notation.shown; }
    void setShowNotationPreview(bool shown);
    double notationPreviewWidth() const { return m_notation.width; }
    /// Width beside the columns: the attached notation pane and its handle, or 0.
    double besidesWidth() const;

    void setPoolAuxiliaryMinimumWidth(double width);
    void setInspectorAuxiliaryMinimumWidth(double width);

    /// Toolbar items the panes added for the navigation group.
    const QList<QAction *> &paneNavigationItems() const { return m_paneItems; }

    /// The handle's drag, in screen coordinates: `translation` since the press.
    void notationDragChanged(double translation);
    void notationDragEnded(double translation);

    /// The window came on screen or left it.
    void windowShown();
    void windowHidden();
    /// Lets go of the document before it is released.
    void detachDocument();

signals:
    void visibilitiesChanged();
    /// The minimum width may need measuring again.
    void paneWidthsChanged();

private:
    void applyColumnBounds();
    void applyNotationPane();
    void columnsMoved();

    QPointer<TesselDocument> m_document;
    TesselAudioHost *m_host = nullptr;
    QPointer<TCUndoManager> m_undoManager;
    MainWindowPane m_pool;
    MainWindowPane m_timeline;
    MainWindowPane m_inspector;
    QSplitter *m_columns = nullptr;
    QSplitter *m_detail = nullptr;
    NotationPreviewResizeHandle *m_handle = nullptr;
    QWidget *m_notationSlot = nullptr;
    QWidget *m_notationPane = nullptr;
    NotationPreview *m_preview = nullptr;
    NotationPreviewStateSync *m_previewSync = nullptr;
    MainWindowPreferenceSync *m_preferenceSync = nullptr;
    WindowMinimumWidthProbe *m_probe = nullptr;
    ContentViewEffects *m_effects = nullptr;
    QList<QAction *> m_paneItems;
    bool m_showPool = true;
    bool m_showInspector = true;
    NotationPreviewResize::State m_notation;
    double m_poolAuxiliary = 0;
    double m_inspectorAuxiliary = 0;
};
