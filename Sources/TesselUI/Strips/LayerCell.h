#pragma once

#include "Text/ElidedLabel.h"
#include "Values/LayerRow.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QLayout;
class ReorderGrip;
class SnapButton;
class StripView;
class TesselButton;
class TesselSmallMenu;
class TesselTooltipHost;

/// What a layer cell shows, besides its row: compared as a whole, so a cell repaints only when it changed.
struct LayerCellLook
{
    LayerRow row;
    int number = 1;
    bool canDrag = false;
    bool active = false;
    bool dragged = false;
    bool poolDropHighlight = false;
    QStringList containerTypes;
    bool showLoadButton = false;
    bool canLoadSelection = false;
    QString loadButtonHelp;
    QColor selectionColour;

    friend bool operator==(const LayerCellLook &, const LayerCellLook &) = default;

    /// 0.4 while dragged, else 0.55 while hidden, else 1.
    double dimming() const { return dragged ? 0.4 : (row.hidden ? 0.55 : 1.0); }
};

/// One layer in a strip's header: number, grip, name and remove button, and the type row under
/// them (container type, Hide/Show, snap, Load). A click activates the layer; the cell is a drop
/// target of the live layer reorder. Kept per layer id by its strip.
class LayerCell : public QWidget
{
    Q_OBJECT

public:
    static constexpr int marginX = 6;
    static constexpr int marginY = 4;
    static constexpr int lineSpacing = 3;

    LayerCell(StripView *strip, QWidget *parent = nullptr);

    void setLook(const LayerCellLook &look);
    const LayerCellLook &look() const { return m_look; }
    QString layerID() const { return m_look.row.id; }

    /// The width the type row needs, with the cell's margins.
    double typeRowWidth() const;
    /// The least height of the remove symbol: the 9-point font's line height, halves rounded away from zero.
    static int removeSymbolMinimumHeight();

    QWidget *body() const { return m_body; }
    QGraphicsOpacityEffect *dimmingEffect() const { return m_dimming; }
    ReorderGrip *grip() const { return m_grip; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *numberLabel() const { return m_number; }
    TesselButton *removeButton() const { return m_remove; }
    TesselSmallMenu *typeMenu() const { return m_typeMenu; }
    TesselButton *hideButton() const { return m_hide; }
    SnapButton *snapButton() const { return m_snap; }
    TesselButton *loadButton() const { return m_load; }
    QWidget *typeRow() const { return m_typeRow; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeBorder();
    bool takesDrag(QDropEvent *event) const;

    QPointer<StripView> m_strip;
    LayerCellLook m_look;
    bool m_configured = false;
    QWidget *m_body = nullptr;
    QWidget *m_border = nullptr;
    QWidget *m_highlight = nullptr;
    QGraphicsOpacityEffect *m_dimming = nullptr;
    QLabel *m_number = nullptr;
    ReorderGrip *m_grip = nullptr;
    ElidedLabel *m_name = nullptr;
    TesselButton *m_remove = nullptr;
    QWidget *m_typeRow = nullptr;
    QLayout *m_typeGroup = nullptr;
    TesselSmallMenu *m_typeMenu = nullptr;
    TesselButton *m_hide = nullptr;
    TesselTooltipHost *m_hideTip = nullptr;
    SnapButton *m_snap = nullptr;
    QWidget *m_loadSpacer = nullptr;
    TesselButton *m_load = nullptr;
    mutable std::optional<double> m_typeRowWidth;
};
