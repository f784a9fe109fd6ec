#include "Inspector/InspectorRowView.h"

#include "Controls/TesselTooltips.h"
#include "Input/LogicalModifiers.h"
#include "Inspector/InspectorChoicePicker.h"
#include "Inspector/InspectorRowRules.h"
#include "Text/TesselFont.h"
#include "Windows/KitDialogs.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolTip>

#include <cmath>

namespace {

constexpr double horizontalPadding = 8;
constexpr double verticalPadding = 4;
constexpr double lineSpacing = 2;
constexpr double clusterSpacing = 6;

QFont labelFont(bool italic)
{
    QFont font = tesselFont(TesselFontRole::label);
    font.setItalic(italic);
    return font;
}

} // namespace

InspectorRowView::InspectorRowView(QWidget *parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_picker(new InspectorChoicePicker(this))
{
    m_picker->hide();
    m_field->setFont(tesselFont(TesselFontRole::value));
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->hide();
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_text = text; });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        commit();
        closeField();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InspectorRowView::setInputs(InspectorRowInputs inputs, InspectorRowCallbacks callbacks)
{
    const bool ownerChanged = inputs.inspectedObjectID != m_inputs.inspectedObjectID;
    const bool valueChanged = inputs.row.value != m_inputs.row.value;
    const bool sizeChanged
        = inputs.row.linkedToName != m_inputs.row.linkedToName || inputs.row.linkable != m_inputs.row.linkable;
    m_inputs = std::move(inputs);
    m_callbacks = std::move(callbacks);
    if (m_editingUI) {
        // A draft is bound to the object it was loaded for: a new object reloads it, so the old
        // object's text can never be written to the new one.
        if (ownerChanged) {
            m_text = m_inputs.row.isMultipleValues ? QString() : m_inputs.row.value;
            m_textOwnerID = m_inputs.inspectedObjectID;
            m_field->setText(m_text);
        } else if (valueChanged && !m_field->hasFocus()) {
            m_text = m_inputs.row.value;
            m_field->setText(m_text);
        }
        if (InspectorRowRules::valueCase(m_inputs.row, m_inputs.editable, true) != InspectorRowRules::ValueCase::field)
            closeField();
    }
    if (sizeChanged)
        updateGeometry();
    placeField();
    placePicker();
    update();
}

void InspectorRowView::placePicker()
{
    const InspectorRow &row = m_inputs.row;
    if (InspectorRowRules::valueCase(row, m_inputs.editable, m_editingUI) != InspectorRowRules::ValueCase::choices) {
        m_picker->hide();
        return;
    }
    const QString key = row.key;
    const auto onEdit = m_callbacks.onEdit;
    m_picker->setChoices(*row.choices, row.value, [key, onEdit](const QString &option) {
        if (onEdit)
            onEdit(key, option);
    });
    const QSize size = m_picker->sizeHint();
    const double top = verticalPadding + (keyLineHeight() - size.height()) / 2;
    m_picker->setGeometry(
        int(width() - horizontalPadding - size.width()), int(std::max(top, 0.0)), size.width(), size.height());
    m_picker->show();
}

double InspectorRowView::keyLineHeight() const
{
    return std::ceil(std::max(
        QFontMetricsF(labelFont(false)).height(), QFontMetricsF(tesselFont(TesselFontRole::value)).height() + 4));
}

QSize InspectorRowView::sizeHint() const
{
    double height = 2 * verticalPadding + keyLineHeight();
    if (showsDetailLine())
        height += lineSpacing + QFontMetricsF(labelFont(false)).height();
    const double width
        = 2 * horizontalPadding + InspectorRowRules::leadingClusterMinWidth(m_inputs.row) + clusterSpacing + 40;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize InspectorRowView::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

bool InspectorRowView::fileNameFitsOnKeyRow() const
{
    const InspectorRow &row = m_inputs.row;
    if (!row.linkedToName || row.linkable)
        return false;
    const double available = m_inputs.availableWidth;
    if (available <= 0 || !std::isfinite(available - 16))
        return true;
    const double size = tesselFont(TesselFontRole::label).pointSizeF();
    const double keyWidth = QFontMetricsF(labelFont(row.removable)).horizontalAdvance(row.displayLabel());
    const double nameWidth = QFontMetricsF(tesselFont(TesselFontRole::value)).horizontalAdvance(*row.linkedToName);
    const double iconWidth = 1.3 * size;
    int icons = 1;
    icons += row.inheritedLinkKind ? 1 : 0;
    icons += row.linkBrokenReason ? 1 : 0;
    icons += row.parameterLinkedToName ? 1 : 0;
    icons += row.isLocked() ? 1 : 0;
    return available - 16 >= keyWidth + (iconWidth + 6) * icons + 6 + nameWidth + 1;
}

bool InspectorRowView::showsDetailLine() const
{
    const InspectorRow &row = m_inputs.row;
    return row.linkedToName && (row.linkable || !fileNameFitsOnKeyRow());
}

void InspectorRowView::placeField()
{
    if (!m_editingUI)
        return;
    const double lineHeight = keyLineHeight();
    const double ideal = InspectorRowRules::valueFieldIdealWidth(m_text);
    const std::optional<double> maxWidth = InspectorRowRules::valueMaxWidth(m_inputs.row, double(width()));
    const double fieldWidth = std::max(std::min(maxWidth.value_or(ideal), ideal), 26.0);
    m_field->setGeometry(
        QRectF(width() - horizontalPadding - fieldWidth, verticalPadding, fieldWidth, lineHeight).toAlignedRect());
}

void InspectorRowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeField();
    placePicker();
}

void InspectorRowView::paintEvent(QPaintEvent *)
{
    using namespace InspectorRowRules;
    const InspectorRow &row = m_inputs.row;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPalette &colours = palette();
    const double lineHeight = keyLineHeight();
    const QRectF keyLine(horizontalPadding, verticalPadding, width() - 2 * horizontalPadding, lineHeight);

    // Key and lock mark.
    painter.setFont(labelFont(row.removable));
    painter.setPen(colours.color(QPalette::WindowText));
    const QString label = row.displayLabel();
    painter.drawText(keyLine, Qt::AlignLeft | Qt::AlignVCenter, label);
    double clusterEnd = keyLine.left() + QFontMetricsF(painter.font()).horizontalAdvance(label);
    if (row.isLocked()) {
        QFont lockFont = tesselFont(TesselFontRole::detail);
        lockFont.setPointSizeF(9);
        painter.setFont(lockFont);
        painter.setOpacity(row.lockState == InspectorRow::inherited ? 0.45 : 1.0);
        painter.setPen(colours.color(QPalette::PlaceholderText));
        const QRectF badge(clusterEnd + clusterSpacing, keyLine.top(), 12, lineHeight);
        painter.drawText(badge, Qt::AlignCenter, QStringLiteral("\U0001F512"));
        clusterEnd = badge.right();
        painter.setOpacity(1);
    }

    const std::optional<double> maxWidth = valueMaxWidth(row, m_inputs.availableWidth);
    const double valueWidth
        = std::min(maxWidth.value_or(keyLine.width()), keyLine.right() - clusterEnd - clusterSpacing);
    const QRectF valueRect(
        keyLine.right() - std::max(valueWidth, 0.0), keyLine.top(), std::max(valueWidth, 0.0), lineHeight);
    const QColor tint = row.linkBrokenReason ? QColor(Qt::red) : m_inputs.linkColour;
    m_linkedNameFrame = QRectF();

    switch (valueCase(row, m_inputs.editable, m_editingUI)) {
    case ValueCase::fileName:
        if (fileNameFitsOnKeyRow()) {
            QFont font = tesselFont(TesselFontRole::value);
            font.setStrikeOut(bool(row.linkBrokenReason));
            painter.setFont(font);
            painter.setPen(tint);
            const QString name = QFontMetricsF(font).elidedText(*row.linkedToName, Qt::ElideMiddle, valueRect.width());
            painter.drawText(valueRect, Qt::AlignRight | Qt::AlignVCenter, name);
            const double nameWidth = QFontMetricsF(font).horizontalAdvance(name);
            m_linkedNameFrame = QRectF(valueRect.right() - nameWidth, valueRect.top(), nameWidth, lineHeight);
        }
        break;
    case ValueCase::readOnlyText:
    case ValueCase::text: {
        QFont font = tesselFont(TesselFontRole::value);
        if (row.key == QStringLiteral("type"))
            font = tesselFont(TesselFontRole::label, 0, QFont::Normal);
        painter.setFont(font);
        painter.setPen(colours.color(QPalette::WindowText));
        painter.setOpacity(valueOpacity(row));
        painter.drawText(valueRect, Qt::AlignRight | Qt::AlignVCenter,
            QFontMetricsF(font).elidedText(row.value, Qt::ElideRight, valueRect.width()));
        painter.setOpacity(1);
        break;
    }
    case ValueCase::choices:
    case ValueCase::field:
        break;
    }

    if (showsDetailLine()) {
        const QFont font = [&] {
            QFont made = labelFont(false);
            made.setStrikeOut(bool(row.brokenLinkTooltip()));
            return made;
        }();
        painter.setFont(font);
        painter.setPen(row.brokenLinkTooltip() ? QColor(Qt::red) : m_inputs.linkColour);
        const double top = keyLine.bottom() + lineSpacing;
        const double lineH = QFontMetricsF(font).height();
        const double indent = row.linkable ? 20 : 6;
        const QRectF detail(keyLine.left() + indent, top, keyLine.width() - indent, lineH);
        const QString name = QFontMetricsF(font).elidedText(*row.linkedToName, Qt::ElideRight, detail.width());
        const double nameWidth = QFontMetricsF(font).horizontalAdvance(name);
        const Qt::Alignment side = row.linkable ? Qt::AlignLeft : Qt::AlignRight;
        painter.drawText(detail, side | Qt::AlignVCenter, name);
        m_linkedNameFrame = row.linkable ? QRectF(detail.left(), top, nameWidth, lineH)
                                         : QRectF(detail.right() - nameWidth, top, nameWidth, lineH);
    }
}

void InspectorRowView::mousePressEvent(QMouseEvent *event)
{
    const InspectorRow &row = m_inputs.row;
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (row.linkedToName && m_callbacks.onSelectLinkedFile && !m_linkedNameFrame.isEmpty()
        && m_linkedNameFrame.contains(event->position())) {
        m_callbacks.onSelectLinkedFile(row.key, *row.linkedToName);
        return;
    }
    const bool command = LogicalModifiers::from(event->modifiers()).command;
    if (!InspectorRowRules::clickEdits(row, m_inputs.editable, m_editingUI, command))
        return;
    if (row.isMultipleValues) {
        const int answer = KitDialogs::installed().alert(this, InspectorRowRules::multiEditTitle(),
            InspectorRowRules::multiEditMessage(row.key), {QStringLiteral("Cancel"), QStringLiteral("Edit")});
        if (answer == 1)
            openField(QString());
        return;
    }
    openField(row.value);
}

void InspectorRowView::openField(const QString &text)
{
    // The draft and its owner are set together, so text typed at once is never lost to a reload.
    m_text = text;
    m_textOwnerID = m_inputs.inspectedObjectID;
    m_lastCommittedText.reset();
    m_editingUI = true;
    m_field->setText(text);
    placeField();
    m_field->show();
    m_field->setFocus(Qt::MouseFocusReason);
    update();
}

void InspectorRowView::closeField()
{
    if (!m_editingUI || m_closing)
        return;
    m_closing = true;
    m_editingUI = false;
    m_field->hide();
    m_closing = false;
    update();
}

void InspectorRowView::commit()
{
    const InspectorRowRules::CommitState state{m_text, m_textOwnerID, m_lastCommittedText};
    if (!InspectorRowRules::commitWrites(m_inputs.row, m_inputs.inspectedObjectID, state))
        return;
    m_lastCommittedText = m_text;
    if (m_callbacks.onEdit)
        m_callbacks.onEdit(m_inputs.row.key, m_text);
}

bool InspectorRowView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::FocusOut && m_editingUI && !m_closing) {
        commit();
        closeField();
    }
    return QWidget::eventFilter(watched, event);
}

bool InspectorRowView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const InspectorRow &row = m_inputs.row;
        if (TesselTooltips::isEnabled() && row.linkedToName && m_callbacks.onSelectLinkedFile
            && m_linkedNameFrame.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), InspectorRowRules::selectLinkedFileTooltip(*row.linkedToName), this);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}
