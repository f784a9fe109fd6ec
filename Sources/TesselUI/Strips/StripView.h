#pragma once

#include "Layout/KeyedChildren.h"
#include "Strips/CopiedCall.h"
#include "Strips/LayerCell.h"
#include "Strips/StripDropDelegate.h"
#include "Strips/StripViewInputs.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <optional>
#include <utility>

class LayerCell;
class QGraphicsOpacityEffect;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class ReorderGrip;
class TesselHorizontalDivider;
class TesselSymbolButton;

/// One strip of the timeline: the header column (title, playback row, layer cells, toolbar) and the
/// caller's content right of it, with the rules at its top and bottom and the height handle at its
/// bottom edge. It never reaches the document: every value is handed in through `setInputs`, and
/// every edit leaves through exactly one callback. What is placed in the three slots is the strip's:
/// it goes with the strip, and a slot given another widget hands the one it held back to no parent.
class StripView : public QWidget
{
    Q_OBJECT

public:
    explicit StripView(QWidget *parent = nullptr);
    ~StripView() override;

    /// Replaces the callbacks always; repaints or relays out only where the inputs changed.
    void setInputs(const StripViewInputs &inputs, StripViewCallbacks callbacks);
    const StripViewInputs &inputs() const { return m_inputs; }
    const StripViewCallbacks &callbacks() const { return m_callbacks; }

    void setContent(QWidget *content);
    void setPlayerRow(QWidget *playerRow);
    void setOptionsButton(QWidget *optionsButton);

    /// The pane's strip reorder: a strip drag entering this strip moves the dragged one at once.
    void setStripDropDelegate(std::optional<StripDropDelegate> delegate);

    /// The pool object dragged over a drop target now, or none; the layer cells' border follows it.
    void setPoolHover(const std::optional<StripPoolHover> &hover);
    /// Whether the layer would take the pool object dragged over it.
    bool poolDropHighlights(const QString &layerID) const;

    /// The widest of the playback row, the toolbar and every layer type row, with their margins.
    double controlsMinimumWidth() const { return m_controlsMinimumWidth; }

    QStringList layerIDs() const;
    const std::optional<QString> &draggingLayerID() const { return m_draggingLayerID; }
    /// A layer grip's drag begins: the cell is dimmed until the drag ends.
    void beginLayerDrag(const QString &layerID);
    /// The drag was dropped or `QDrag::exec` returned.
    void endLayerDrag();
    /// The live reorder step when a layer drag enters the row `targetID`.
    void layerDragEntered(const QString &targetID);

    bool isEditingTitle() const { return m_editingTitle; }
    /// Opens the title editor as a double click on the title does.
    void beginTitleEdit();
    QString draftTitle() const { return m_draftTitle; }
    /// The title as shown: "Strip" while it is empty.
    QString shownTitle() const { return m_inputs.title.isEmpty() ? QStringLiteral("Strip") : m_inputs.title; }

    // The parts, for the pane's tests and the gallery.
    LayerCell *cell(const QString &layerID) const { return m_cells.find(layerID); }
    int cellsMade() const { return m_cells.madeCount(); }
    QWidget *header() const { return m_header; }
    QWidget *contentFrame() const { return m_contentFrame; }
    QWidget *titleLabel() const { return m_titleLabel; }
    QLineEdit *titleEditor() const { return m_titleEditor; }
    ReorderGrip *stripGrip() const { return m_stripGrip; }
    TesselSymbolButton *addLayerButton() const { return m_addLayer; }
    TesselSymbolButton *removeStripButton() const { return m_removeStrip; }
    TesselSymbolButton *zoomOutButton() const { return m_zoomOut; }
    TesselSymbolButton *zoomInButton() const { return m_zoomIn; }
    TesselSymbolButton *resetButton() const { return m_reset; }
    TesselSymbolButton *birdsEyeButton() const { return m_birdsEye; }
    TesselSymbolButton *gridButton() const { return m_grid; }
    QWidget *toolbar() const { return m_toolbar; }
    QWidget *resizeHandle() const { return m_handle; }
    QScrollArea *layerList() const { return m_layerScroll; }
    TesselHorizontalDivider *topDivider() const { return m_topDivider; }
    TesselHorizontalDivider *bottomDivider() const { return m_bottomDivider; }

    QSize sizeHint() const override;
    /// The height the header needs to show its title, player row, one whole layer cell and toolbar.
    int headerMinimumHeight() const;

signals:
    /// The strip took a new height of its own: whoever places it reads it again.
    void heightApplied();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class StripResizeHandle;

    void buildHeader();
    void syncCells();
    /// The first and last page of layer rows within a view's height of the list's view.
    std::pair<qsizetype, qsizetype> pagesNearView(qsizetype pageCount) const;
    void fillPagesNearView();
    void refreshLooks();
    void refreshLook(int index);
    void refreshToolbar();
    void placeChildren();
    void updateMinimumWidth();
    /// The strip's height: the document's, or the header's minimum where that is more.
    void applyHeight();
    void setSlot(QPointer<QWidget> &slot, QWidget *widget, QWidget *holder);
    void commitTitle();
    void cancelTitle();
    void heightDragChanged(double translation);
    void heightDragEnded(double translation);

    StripViewInputs m_inputs;
    StripViewCallbacks m_callbacks;
    bool m_configured = false;
    std::optional<StripPoolHover> m_poolHover;
    std::optional<StripDropDelegate> m_stripDrop;
    std::optional<QString> m_draggingLayerID;
    std::optional<double> m_dragStartHeight;
    bool m_editingTitle = false;
    QString m_draftTitle;
    double m_controlsMinimumWidth = -1;

    QWidget *m_header = nullptr;
    QWidget *m_contentFrame = nullptr;
    QGraphicsOpacityEffect *m_headerDimming = nullptr;
    QWidget *m_contentDimming = nullptr;
    ReorderGrip *m_stripGrip = nullptr;
    QWidget *m_titleLabel = nullptr;
    QLineEdit *m_titleEditor = nullptr;
    TesselSymbolButton *m_addLayer = nullptr;
    TesselSymbolButton *m_removeStrip = nullptr;
    QWidget *m_playerBlock = nullptr;
    QScrollArea *m_layerScroll = nullptr;
    QWidget *m_layerListBody = nullptr;
    QVBoxLayout *m_layerListLayout = nullptr;
    QWidget *m_toolbar = nullptr;
    TesselSymbolButton *m_zoomOut = nullptr;
    TesselSymbolButton *m_zoomIn = nullptr;
    TesselSymbolButton *m_reset = nullptr;
    TesselSymbolButton *m_birdsEye = nullptr;
    TesselSymbolButton *m_grid = nullptr;
    QWidget *m_optionsHolder = nullptr;
    TesselHorizontalDivider *m_topDivider = nullptr;
    TesselHorizontalDivider *m_bottomDivider = nullptr;
    QWidget *m_handle = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_playerRow;
    QPointer<QWidget> m_optionsButton;
    KeyedChildren<QString, LayerCell> m_cells;
    static constexpr qsizetype cellsPerPage = 32;
    QList<QWidget *> m_cellPages;
    QList<bool> m_pageFilled;
    /// A made cell's height, the room each row of a page without cells holds.
    int m_rowHeight = 24;
    QStringList m_cellOrder;
};
