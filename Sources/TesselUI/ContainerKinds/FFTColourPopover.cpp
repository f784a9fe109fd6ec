/*
 * Lets the user edit two colours in a popup, where both wells share one embedded colour dialog. A
 * click on a well loads its colour into the dialog and remembers which well is being edited; each
 * change then goes through setMid or setHigh, which drop repeats, repaint the well and report both
 * colours. Every way of closing ends in hideEvent, which reports the close. The popup deletes
 * itself once closed, so its owner must not use a plain pointer to it afterwards.
 */
#include "ContainerKinds/FFTColourPopover.h"

#include "Windows/ScreenFit.h"

#include <QtWidgets/QColorDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {
// Applied on the way in and in both setters, so a change of alpha alone is not reported as a new
// colour.
QColor opaque(QColor colour)
{
    colour.setAlpha(255);
    return colour;
}

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(10);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}
} // namespace

FFTColourPopover::FFTColourPopover(const QColor &mid, const QColor &high, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_mid(opaque(mid))
    , m_high(opaque(high))
{
    setObjectName(QStringLiteral("fftColourPopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Spectrogram Colours"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    stack->addWidget(title);

    auto *wells = new QHBoxLayout;
    wells->setSpacing(20);
    // The well is a reference to the member pointer, so each call fills in m_midWell or m_highWell
    // as it builds the column.
    const auto column = [&](QPushButton *&well, const QString &name, bool isMid) {
        auto *box = new QVBoxLayout;
        box->setSpacing(6);
        well = new QPushButton;
        well->setObjectName(isMid ? QStringLiteral("midWell") : QStringLiteral("highWell"));
        well->setAccessibleName(name + QStringLiteral(" colour"));
        well->setFixedSize(44, 24);
        well->setAutoDefault(false);
        connect(well, &QPushButton::clicked, this, [this, isMid] { openPicker(isMid); });
        box->addWidget(well, 0, Qt::AlignHCenter);
        box->addWidget(caption(name), 0, Qt::AlignHCenter);
        wells->addLayout(box);
    };
    column(m_midWell, QStringLiteral("Mid"), true);
    auto *arrow = caption(QStringLiteral("→"));
    wells->addWidget(arrow, 0, Qt::AlignVCenter);
    column(m_highWell, QStringLiteral("High"), false);
    wells->addStretch(1);
    stack->addLayout(wells);

    // Inside the popup: a dialog of its own would close it.
    m_picker = new QColorDialog(this);
    // A dialog is a window by default; plain widget flags let the layout hold it inside the popup.
    m_picker->setWindowFlags(Qt::Widget);
    // Changes are applied as they happen through currentColorChanged, so the dialog needs no
    // buttons of its own.
    m_picker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    m_picker->hide();
    connect(m_picker, &QColorDialog::currentColorChanged, this, [this](const QColor &colour) {
        if (m_pickingMid)
            setMid(colour);
        else
            setHigh(colour);
    });
    stack->addWidget(m_picker);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"));
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(m_done);
    stack->addLayout(buttons);
    paintWell(m_midWell, m_mid);
    paintWell(m_highWell, m_high);
}

void FFTColourPopover::paintWell(QPushButton *well, const QColor &colour)
{
    // The name is written as #rrggbb without alpha, which loses nothing because the stored colours
    // are opaque.
    well->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid palette(mid);").arg(colour.name()));
}

void FFTColourPopover::openPicker(bool mid)
{
    // Set before the dialog is touched, since its change handler reads this to choose between the
    // two setters.
    m_pickingMid = mid;
    // Loading the well's colour is not an edit, so the dialog's signals stay blocked until this
    // method returns.
    const QSignalBlocker quiet(m_picker);
    m_picker->setCurrentColor(mid ? m_mid : m_high);
    m_picker->show();
    // The popup has to grow once the hidden dialog becomes visible.
    adjustSize();
}

void FFTColourPopover::setMid(const QColor &colour)
{
    const QColor c = opaque(colour);
    if (c == m_mid)
        return;
    m_mid = c;
    paintWell(m_midWell, m_mid);
    if (m_onChange)
        m_onChange(m_mid, m_high);
}

void FFTColourPopover::setHigh(const QColor &colour)
{
    const QColor c = opaque(colour);
    if (c == m_high)
        return;
    m_high = c;
    paintWell(m_highWell, m_high);
    if (m_onChange)
        m_onChange(m_mid, m_high);
}

void FFTColourPopover::popUp(const QRect &globalAnchor)
{
    // A spectrogram at the bottom of the screen has no room below for the Done button.
    ScreenFit::popUpBeside(*this, globalAnchor);
    m_done->setFocus();
}

void FFTColourPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (m_closed)
        return;
    // Set before the callback and before close(), so a further hide event returns early and
    // nothing is reported twice.
    m_closed = true;
    if (m_onClosed)
        m_onClosed();
    // A plain hide does not trigger deletion on close; closing here makes sure that it follows.
    close();
}
