#include "Inspector/ObjectInspectorView.h"

#include "Text/TesselFont.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

ObjectInspectorView::ObjectInspectorView(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_scroll);

    auto *content = new QWidget;
    content->setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    m_title = new QLabel(content);
    m_title->setFont(tesselFont(TesselFontRole::title));
    m_title->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_title);
    m_rowContainer = new QWidget(content);
    m_rowLayout = new QVBoxLayout(m_rowContainer);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    column->addWidget(m_rowContainer);
    m_empty = new QLabel(content);
    m_empty->setFont(tesselFont(TesselFontRole::label, 0, QFont::Normal));
    m_empty->setWordWrap(true);
    column->addWidget(m_empty);
    column->addStretch(1);
    m_scroll->setWidget(content);
}

double ObjectInspectorView::rowWidth() const
{
    return std::max(0.0, double(m_scroll->viewport()->width()) - 20);
}

void ObjectInspectorView::setInputs(ObjectInspectorInputs inputs, ObjectInspectorCallbacks callbacks)
{
    m_inputs = std::move(inputs);
    m_callbacks = std::move(callbacks);
    updateTitle();
    m_empty->setText(m_inputs.emptyMessage);
    m_empty->setVisible(m_inputs.rows.isEmpty() && !m_inputs.emptyMessage.isEmpty());

    QHash<QString, InspectorRowView *> kept;
    m_reused = 0;
    const double width = rowWidth();
    for (qsizetype index = 0; index < m_inputs.rows.size(); ++index) {
        const InspectorRow &row = m_inputs.rows.at(index);
        InspectorRowView *view = m_rows.take(row.key);
        if (view != nullptr)
            ++m_reused;
        else
            view = new InspectorRowView(m_rowContainer);
        if (m_rowLayout->indexOf(view) != index) {
            m_rowLayout->removeWidget(view);
            m_rowLayout->insertWidget(int(index), view);
        }
        InspectorRowInputs rowInputs{row, m_inputs.editable, m_inputs.inspectedObjectID, m_inputs.linkColour, width};
        InspectorRowCallbacks rowCallbacks{m_callbacks.onEdit, m_callbacks.onSelectLinkedFile};
        view->setInputs(std::move(rowInputs), std::move(rowCallbacks));
        view->show();
        kept.insert(row.key, view);
    }
    for (InspectorRowView *gone : std::as_const(m_rows)) {
        m_rowLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_rows = std::move(kept);
    m_rowContainer->setVisible(!m_rows.isEmpty());
}

void ObjectInspectorView::updateTitle()
{
    const int available = std::max(0, m_scroll->viewport()->width() - 20);
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_inputs.title, Qt::ElideMiddle, available));
    m_title->setToolTip(m_inputs.title);
}

void ObjectInspectorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateTitle();
    const double width = rowWidth();
    for (InspectorRowView *view : std::as_const(m_rows)) {
        if (view->inputs().availableWidth != width) {
            InspectorRowInputs inputs = view->inputs();
            inputs.availableWidth = width;
            view->setInputs(
                std::move(inputs), InspectorRowCallbacks{m_callbacks.onEdit, m_callbacks.onSelectLinkedFile});
        }
    }
}
