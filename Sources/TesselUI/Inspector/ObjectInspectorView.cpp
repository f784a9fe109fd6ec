/*
 * Shows an object's parameters as a scrolled column of rows, with the link lines drawn on an
 * overlay above them. setInputs matches row views to the new rows by key and asks for a
 * measurement; updateFramesNow takes the frames of the laid-out rows, stores them in the shared
 * drag state and has updateGutter draw from them. The gutter's width narrows the rows, which can
 * move them and call for another measurement, until the frames come out unchanged. Drag changes
 * enter through the callback set in the constructor.
 */
#include "Inspector/ObjectInspectorView.h"

#include "Inspector/AddKeyRow.h"
#include "Inspector/InspectorRowDiagnostics.h"
#include "Menus/NativeMenuPresenter.h"
#include "PoolGraph/PoolGraphColours.h"
#include "Text/TesselFont.h"
#include "Texture/TesselNoiseTexture.h"

#include "Text/ElidedLabel.h"

#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

ObjectInspectorView::ObjectInspectorView(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    // A bar that came and went would change the viewport's width, and with it rowWidth and the
    // layout of the rows.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_scroll);

    // Made without a parent: setWidget below hands it to the scroll area, which then owns it.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("inspectorContent"));
    m_content->setBackgroundRole(QPalette::Window);
    m_content->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    m_title = new ElidedLabel(Qt::ElideMiddle, m_content);
    applyTesselFont(m_title, TesselFontRole::title);
    m_title->setForegroundRole(QPalette::PlaceholderText);
    m_title->installEventFilter(this);
    column->addWidget(m_title);
    m_rowContainer = new QWidget(m_content);
    // Its font changes with the window's text size, and the rows, inheriting it, measure again.
    applyTesselFont(m_rowContainer, TesselFontRole::label);
    m_rowContainer->installEventFilter(this);
    m_rowLayout = new QVBoxLayout(m_rowContainer);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    column->addWidget(m_rowContainer);
    m_empty = new QLabel(m_content);
    applyTesselFont(m_empty, TesselFontRole::label, QFont::Normal);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setWordWrap(true);
    column->addWidget(m_empty);
    m_addKeyRow = new AddKeyRow(m_content);
    column->addWidget(m_addKeyRow);
    column->addStretch(1);
    // The overlay is in no layout; updateFramesNow gives it the content's size.
    m_overlay = new InspectorGutterOverlay(m_content);
    m_content->installEventFilter(this);
    m_scroll->setWidget(m_content);
    // The paper texture lies under the overlay's lines.
    tesselNoiseTexture(m_content);
    m_overlay->raise();
    m_drag.changed = [this] { dragChanged(); };
}

double ObjectInspectorView::rowWidth() const
{
    // The 20 is the column's left and right margin of 10 each: a viewport of 300 with a gutter of
    // 14 leaves 266. The floor at 0 covers a viewport narrower than that.
    return std::max(0.0, double(m_scroll->viewport()->width()) - 20 - m_gutterWidth);
}

InspectorRowInputs ObjectInspectorView::rowInputs(const InspectorRow &row) const
{
    InspectorRowInputs made;
    made.row = row;
    made.editable = m_inputs.editable;
    made.inspectedObjectID = m_inputs.inspectedObjectID;
    made.linkColour = m_inputs.linkColour;
    made.availableWidth = rowWidth();
    made.automationCandidates = m_inputs.automationCandidates;
    made.parameterLinkCandidates = m_inputs.parameterLinkCandidates;
    made.currentAudioFileName = m_inputs.currentAudioFileName;
    made.currentVideoFileName = m_inputs.currentVideoFileName;
    made.audioFileCandidates = m_inputs.audioFileCandidates;
    made.videoFileCandidates = m_inputs.videoFileCandidates;
    // The rows share this view's one drag state through a pointer, so a drag begun in one is known
    // to the others. The cast is needed because this method is const.
    made.drag = const_cast<InspectorDragState *>(&m_drag);
    return made;
}

void ObjectInspectorView::setInputs(ObjectInspectorInputs inputs, ObjectInspectorCallbacks callbacks)
{
    m_inputs = std::move(inputs);
    m_callbacks = std::move(callbacks);
    updateTitle();
    m_empty->setText(m_inputs.emptyMessage);
    m_empty->setVisible(m_inputs.rows.isEmpty() && !m_inputs.emptyMessage.isEmpty());
    m_addKeyRow->setVisible(m_inputs.editable);
    m_addKeyRow->setInputs(m_callbacks.onEdit, m_callbacks.onAddParameters, m_inputs.keySuggestionGroups);

    // The gutter first: its width decides the rows' width.
    updateGutter();
    QHash<QString, InspectorRowView *> kept;
    m_reused = 0;
    const InspectorRowCallbacks &rowCallbacks = m_callbacks;
    for (qsizetype index = 0; index < m_inputs.rows.size(); ++index) {
        const InspectorRow &row = m_inputs.rows.at(index);
        // Taking a view out of m_rows leaves there, after the loop, just the views whose keys are
        // gone. A reused view keeps its state, such as the draft of an open field.
        InspectorRowView *view = m_rows.take(row.key);
        if (view != nullptr) {
            ++m_reused;
        } else {
            view = new InspectorRowView(m_rowContainer);
            view->installEventFilter(this);
        }
        // A view already in its place is left alone. When A, B, C becomes B, C, B is put before A,
        // then C before A, and A, now last, is removed below.
        const QLayoutItem *placed = m_rowLayout->itemAt(int(index));
        if (placed == nullptr || placed->widget() != view) {
            m_rowLayout->removeWidget(view);
            m_rowLayout->insertWidget(int(index), view);
        }
        view->setInputs(rowInputs(row), rowCallbacks);
        // isHidden asks for the row's own flag, not whether it can be seen, so rows in a still
        // hidden container are not shown again on each call.
        if (view->isHidden())
            view->show();
        kept.insert(row.key, view);
    }
    // These rows leave the layout and the screen now but are destroyed only from the event loop,
    // so a row whose own callback led here still exists when that call returns to it.
    for (InspectorRowView *gone : std::as_const(m_rows)) {
        m_rowLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_rows = std::move(kept);
    m_rowContainer->setVisible(!m_rows.isEmpty());
    scheduleFrames();
}

void ObjectInspectorView::updateGutter()
{
    using namespace InspectorSelfLinkGutter;
    // This works from the last measured frames, which may be older than the rows; updateFramesNow
    // calls here again once they differ.
    const std::optional<QString> source
        = dragSourceKey(m_drag.draggingParameterKey, m_drag.dragCursorPoint, m_drag.rowFrames);
    m_lanes = laneAssignments(connectors(m_inputs.rows, m_drag.draggingParameterKey, source));
    const double width = InspectorSelfLinkGutter::gutterWidth(laneCount(m_lanes));
    // The overlay is updated before the early return, since lines can move while the number of
    // lanes, and so the width, stays the same.
    m_overlay->setDrawing({m_lanes, m_drag.rowFrames, m_drag.draggingParameterKey, m_drag.dragCursorPoint,
        tesselDimmedLinkColour(m_inputs.linkColour)});
    if (width == m_gutterWidth)
        return;
    // Must be set before rowWidth is asked, which subtracts it.
    m_gutterWidth = width;
    m_rowLayout->setContentsMargins(int(std::ceil(width)), 0, 0, 0);
    const double available = rowWidth();
    for (InspectorRowView *view : std::as_const(m_rows)) {
        // Only the width is changed in a copy of each row's own inputs, so this can run before
        // setInputs has handed out the new rows.
        InspectorRowInputs inputs = view->inputs();
        inputs.availableWidth = available;
        view->setInputs(std::move(inputs), m_callbacks);
    }
}

void ObjectInspectorView::dragChanged()
{
    updateGutter();
    // updateGutter touches the rows only when its width changes, so they are asked to repaint here
    // for each change of the drag.
    for (InspectorRowView *view : std::as_const(m_rows))
        view->update();
}

void ObjectInspectorView::scheduleFrames()
{
    m_frames.request();
}

void ObjectInspectorView::updateFramesNow()
{
    // Pending layout work is done first, or the frames would be read from old positions. The outer
    // layout goes first because it sizes the container that the row layout fills.
    if (QLayout *layout = m_content->layout())
        layout->activate();
    m_rowLayout->activate();
    m_overlay->setGeometry(m_content->rect());
    InspectorRowDiagnostics::Frames rows;
    InspectorRowDiagnostics::Frames labels;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        // Frames are in the content's coordinates, which the overlay shares as it covers the
        // content from its origin.
        const QPointF origin = it.value()->mapTo(m_content, QPoint(0, 0));
        rows.insert(it.key(), QRectF(origin, QSizeF(it.value()->size())));
        labels.insert(it.key(), it.value()->labelFrame().translated(origin));
    }
    const bool rowsChanged = rows != m_drag.rowFrames;
    const bool labelsChanged = labels != InspectorRowDiagnostics::lastLabelFrames();
    // This return ends the cycle: a new gutter width moves the rows, their events ask for another
    // measurement, and one that finds nothing moved stops here.
    if (!rowsChanged && !labelsChanged)
        return;
    // Stored before updateGutter, which reads the frames from the drag state.
    m_drag.rowFrames = rows;
    InspectorRowDiagnostics::lastLabelFrames() = labels;
    InspectorRowDiagnostics::logIfAsked(rows, labels);
    updateGutter();
}

MenuEntries ObjectInspectorView::titleMenuEntries(
    const ObjectInspectorInputs &inputs, const ObjectInspectorCallbacks &callbacks)
{
    MenuEntries entries;
    // An empty list tells eventFilter to open no menu.
    if (!inputs.inspectedObjectID || (inputs.audioFileCandidates.isEmpty() && inputs.videoFileCandidates.isEmpty()))
        return entries;
    // The separator cannot end the menu: the check above made sure that at least one file section
    // follows.
    if (callbacks.onRevealInPool) {
        entries.append(MenuEntry::item(QStringLiteral("Reveal in Pool"), callbacks.onRevealInPool));
        entries.append(MenuEntry::separator());
    }
    // Entries are appended by reference while this method runs, but the handlers copy their
    // callbacks, as they are called after it has returned. For a current file a.wav the audio
    // section reads "Audio File: a.wav" (disabled), "Link Audio File", "Unlink Audio File";
    // without a current file only the link submenu remains.
    const auto section = [&entries](const QStringList &candidates, const std::optional<QString> &current,
                             const QString &kind, const std::function<void(const QString &)> &onLink,
                             const std::function<void()> &onUnlink) {
        if (current) {
            MenuEntry shown = MenuEntry::item(kind + QStringLiteral(" File: ") + *current, {});
            shown.enabled = false;
            entries.append(shown);
        }
        entries.append(MenuEntry::submenu(
            QStringLiteral("Link ") + kind + QStringLiteral(" File"), candidates, [onLink](const QString &name) {
                if (onLink)
                    onLink(name);
            }));
        if (current)
            entries.append(MenuEntry::item(QStringLiteral("Unlink ") + kind + QStringLiteral(" File"), [onUnlink] {
                if (onUnlink)
                    onUnlink();
            }));
    };
    // The candidates decide whether a kind has a section; a current file alone does not bring one
    // up.
    if (!inputs.audioFileCandidates.isEmpty()) {
        section(inputs.audioFileCandidates, inputs.currentAudioFileName, QStringLiteral("Audio"),
            callbacks.onLinkAudioFile, callbacks.onUnlinkAudioFile);
        if (!inputs.videoFileCandidates.isEmpty())
            entries.append(MenuEntry::separator());
    }
    if (!inputs.videoFileCandidates.isEmpty())
        section(inputs.videoFileCandidates, inputs.currentVideoFileName, QStringLiteral("Video"),
            callbacks.onLinkVideoFile, callbacks.onUnlinkVideoFile);
    return entries;
}

void ObjectInspectorView::updateTitle()
{
    // Elided against the width the column gives it, whenever that changes.
    m_title->setFullText(m_inputs.title);
    // The tool tip holds the whole title for when the label elides it.
    m_title->setToolTip(m_inputs.title);
}

bool ObjectInspectorView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::ContextMenu) {
        const MenuEntries entries = titleMenuEntries(m_inputs, m_callbacks);
        // With no entries the event is not consumed and goes on to the title.
        if (entries.isEmpty())
            return false;
        QMenu *menu = NativeMenuPresenter::makeMenu(entries, this);
        InspectorRowView::menuRunner()(*menu, static_cast<QContextMenuEvent *>(event)->globalPos());
        // The menu is a child of this view, so without this each right-click would leave one
        // behind until the view goes.
        menu->deleteLater();
        return true;
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        // The title has no measured frame. For the content, the container and the rows, any of
        // these events can mean that frames have moved.
        if (watched != m_title)
            scheduleFrames();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ObjectInspectorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateTitle();
    const double width = rowWidth();
    for (InspectorRowView *view : std::as_const(m_rows)) {
        // With the scroll bar always on, a change of height alone keeps the width, and the rows
        // are not given their inputs again.
        if (view->inputs().availableWidth != width) {
            InspectorRowInputs inputs = view->inputs();
            inputs.availableWidth = width;
            view->setInputs(std::move(inputs), m_callbacks);
        }
    }
    scheduleFrames();
}
