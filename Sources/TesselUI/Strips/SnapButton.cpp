/*
 * Draws a small glyph for a layer's two snap axes and runs the popover in which they are set. A
 * click on the button builds the popover if none is open, fills it from the button's copy of the
 * row and shows it beside the button. An edit in the popover goes out through one callback that
 * carries both axes, after which the controls are set back to the stored row. A change therefore
 * lasts on screen only once the owner hands in a new row through the button's setRow, which passes
 * it on to an open popover.
 */
#include "Strips/SnapButton.h"

#include "Controls/TesselKitColours.h"
#include "Controls/TesselSymbol.h"
#include "Controls/TesselTooltips.h"
#include "Text/TesselFont.h"
#include "Windows/ScreenFit.h"

#include <QtCore/QEvent>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtGui/QDoubleValidator>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

QImage SnapIcon::image(bool xOn, bool yOn, const QColor &colour, double devicePixelRatio)
{
    // The pixel size follows the ratio: at 2 the 12-point side gives 24 pixels, at 1.5 it gives
    // 18. With the ratio set on the image, the drawing below keeps to points.
    QImage image(int(side * devicePixelRatio), int(side * devicePixelRatio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(colour, 1));
    // Half a point in from each edge puts the whole 1-point stroke inside the image: the box runs
    // from 0.5 to 11.5.
    const QRectF box = QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRect(box);
    if (xOn)
        painter.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
    if (yOn)
        painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
    return image;
}

namespace {

QLineEdit *stepField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setFixedWidth(SnapPopover::fieldWidth);
    // The C locale holds the field to a decimal point, which is also how setRow writes a step and
    // commitStep reads it back, whatever the user's own locale.
    auto *validator = new QDoubleValidator(field);
    validator->setLocale(QLocale::c());
    validator->setNotation(QDoubleValidator::StandardNotation);
    field->setValidator(validator);
    return field;
}

QLabel *secondaryLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, TesselKitColours::secondary(palette));
    label->setPalette(palette);
    return label;
}

} // namespace

SnapPopover::SnapPopover(QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    // Closing deletes the popover, which empties the button's QPointer, so that a later click
    // builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(QStringLiteral("Snap"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("Snap"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    column->addWidget(title);

    auto makeRow = [this, column](const QString &axis, QCheckBox *&box, QLineEdit *&field, QLabel *unit) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        box = new QCheckBox(this);
        // The axis's label stands beside the box, which has no text of its own to be read by.
        box->setAccessibleName(axis);
        row->addWidget(box);
        auto *name = new QLabel(axis, this);
        name->setFixedWidth(12);
        row->addWidget(name);
        field = stepField(this);
        field->setAccessibleName(axis + QStringLiteral(" step"));
        row->addWidget(field);
        row->addWidget(unit);
        row->addStretch();
        column->addLayout(row);
    };
    makeRow(QStringLiteral("X"), m_xBox, m_xStep, secondaryLabel(QStringLiteral("ms"), this));
    m_yUnit = secondaryLabel(QString(), this);
    makeRow(QStringLiteral("Y"), m_yBox, m_yStep, m_yUnit);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setDefault(true);
    buttons->addWidget(done);
    column->addLayout(buttons);

    connect(done, &QPushButton::clicked, this, &QWidget::close);
    // clicked fires for the user only, not for the setChecked in setRow, so showing a row reports
    // nothing. The other three values come from the stored row.
    connect(m_xBox, &QCheckBox::clicked, this,
        [this](bool on) { report(on, m_row.snapXStep, m_row.snapYEnabled, m_row.snapYStep); });
    connect(m_yBox, &QCheckBox::clicked, this,
        [this](bool on) { report(m_row.snapXEnabled, m_row.snapXStep, on, m_row.snapYStep); });
    connect(m_xStep, &QLineEdit::editingFinished, this, [this] { commitStep(m_xStep, true); });
    connect(m_yStep, &QLineEdit::editingFinished, this, [this] { commitStep(m_yStep, false); });
    // Return in a field commits it and then acts as the default button.
    connect(m_xStep, &QLineEdit::returnPressed, this, &QWidget::close);
    connect(m_yStep, &QLineEdit::returnPressed, this, &QWidget::close);
}

void SnapPopover::setRow(const LayerRow &row)
{
    m_row = row;
    m_xBox->setChecked(row.snapXEnabled);
    m_yBox->setChecked(row.snapYEnabled);
    // A step the user is still typing stays as it is when a new row arrives; setText would
    // overwrite it and clear its modified flag.
    if (!m_xStep->isModified())
        m_xStep->setText(QString::number(row.snapXStep));
    if (!m_yStep->isModified())
        m_yStep->setText(QString::number(row.snapYStep));
    m_xStep->setEnabled(row.snapXEnabled);
    m_yStep->setEnabled(row.snapYEnabled);
    m_yUnit->setText(row.snapYUnit);
}

void SnapPopover::report(bool xOn, double xStep, bool yOn, double yStep)
{
    // The caller hands in the row anew; until then the controls show the row as it was.
    const SetSnapCallback callback = m_onSetSnap;
    // The callback may bring a new row or another callback, or delete the popover: it works on
    // copies, and self tells whether there is still something to update.
    const QString id = m_row.id;
    QPointer<SnapPopover> self(this);
    if (callback)
        callback(id, xOn, xStep, yOn, yStep);
    // Puts the controls on the row that now holds. If the owner did not take up switching X on,
    // the box that the click has already checked is cleared again.
    if (self)
        self->setRow(self->m_row);
}

void SnapPopover::commitStep(QLineEdit *field, bool isX)
{
    if (!field->isModified())
        return;
    // The flag goes first: closing the popover or leaving the field can ask for the same commit
    // again, which then returns at the check above. It also lets setRow rewrite the text.
    field->setModified(false);
    bool ok = false;
    const double value = QLocale::c().toDouble(field->text(), &ok);
    // Text that is no number, such as an empty field, brings back the stored step and reports
    // nothing.
    if (!ok) {
        setRow(m_row);
        return;
    }
    if (isX)
        report(m_row.snapXEnabled, value, m_row.snapYEnabled, m_row.snapYStep);
    else
        report(m_row.snapXEnabled, m_row.snapXStep, m_row.snapYEnabled, value);
}

void SnapPopover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        commitStep(m_xStep, true);
        commitStep(m_yStep, false);
        close();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // Closing takes the focus from a field, which would commit what it holds.
        m_xStep->setModified(false);
        m_yStep->setModified(false);
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

SnapButton::SnapButton(QWidget *parent)
    : TesselButton(Style::smallIcon, QString(), parent)
{
    setIconSize(QSize(SnapIcon::side, SnapIcon::side));
    tesselTooltip(this, QStringLiteral("Snap"));
    connect(this, &QAbstractButton::clicked, this, &SnapButton::openPopover);
    refreshIcon();
}

void SnapButton::setRow(const LayerRow &row)
{
    const bool glyphChanged = row.snapXEnabled != m_row.snapXEnabled || row.snapYEnabled != m_row.snapYEnabled;
    m_row = row;
    if (glyphChanged)
        refreshIcon();
    if (m_popover)
        m_popover->setRow(row);
}

void SnapButton::setOnSetSnap(SetSnapCallback onSetSnap)
{
    m_onSetSnap = std::move(onSetSnap);
    if (m_popover)
        m_popover->setOnSetSnap(m_onSetSnap);
}

void SnapButton::openPopover()
{
    if (!m_popover) {
        m_popover = new SnapPopover(this);
        m_popover->setOnSetSnap(m_onSetSnap);
    }
    m_popover->setRow(m_row);
    // Under the button, or above it on a strip at the bottom of the screen.
    ScreenFit::popUpBeside(*m_popover, QRect(mapToGlobal(QPoint(0, 0)), size()));
}

void SnapButton::changeEvent(QEvent *event)
{
    TesselButton::changeEvent(event);
    // The colour is drawn into the icon, so a new palette needs a new picture.
    if (event->type() == QEvent::PaletteChange)
        refreshIcon();
}

void SnapButton::refreshIcon()
{
    const double ratio = devicePixelRatioF();
    const QColor colour = TesselKitColours::secondary(palette());
    const bool x = m_row.snapXEnabled;
    const bool y = m_row.snapYEnabled;
    // The key names everything the picture depends on: X on and Y off in colour ff808080 at ratio
    // 2 gives snap/10/ff808080/2.
    setIcon(TesselSymbol::sharedIcon(
        QStringLiteral("snap/%1%2/%3/%4").arg(int(x)).arg(int(y)).arg(colour.rgba(), 0, 16).arg(ratio),
        [&] { return QIcon(QPixmap::fromImage(SnapIcon::image(x, y, colour, ratio))); }));
}
