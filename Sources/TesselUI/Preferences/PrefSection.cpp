/*
 * Stacks a header, a box of rows and an optional footer in one vertical layout. Rows go into the
 * box's own layout through addRow, while the box paints only the background behind them.
 */
#include "Preferences/PrefSection.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

/// The rows' rounded background.
class SectionBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        // 0.18 * 0.25 = 0.045: the box is the text colour at 4.5 %, read from the palette at each
        // paint, so it suits light and dark palettes alike.
        fill.setAlphaF(float(PrefSection::faintAlpha * PrefSection::boxOpacity));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), PrefSection::cornerRadius, PrefSection::cornerRadius);
        painter.fillPath(path, fill);
    }
};

QLabel *secondaryLabel(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    // Plain text keeps markup characters in a header or footer literal.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

PrefSection::PrefSection(const QString &header, const std::optional<QString> &footer, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    m_header = secondaryLabel(header, headerPointSize, QFont::DemiBold, this);
    m_header->setObjectName(QStringLiteral("sectionHeader"));
    layout->addWidget(m_header);
    m_box = new SectionBox(this);
    m_box->setObjectName(QStringLiteral("sectionBox"));
    m_boxLayout = new QVBoxLayout(m_box);
    m_boxLayout->setContentsMargins(0, 0, 0, 0);
    // Rows touch each other; any gap comes from their own padding.
    m_boxLayout->setSpacing(0);
    layout->addWidget(m_box);
    if (footer) {
        m_footer = secondaryLabel(*footer, footerPointSize, QFont::Normal, this);
        m_footer->setObjectName(QStringLiteral("sectionFooter"));
        m_footer->setWordWrap(true);
        layout->addWidget(m_footer);
    }
}

// The layout makes the row a child of the box, which then owns it.
void PrefSection::addRow(QWidget *row)
{
    m_boxLayout->addWidget(row);
}
