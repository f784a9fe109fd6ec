/*
 * Lays out a strip's playback controls in one line and shows the inputs it is given. Clicks and
 * menu choices go to the stored callbacks and change no state here; the new state arrives with the
 * next setInputs, which passes it on to the menu, the two switches and the badge. The switches and
 * the badge paint themselves, and each skips the repaint when its value has not changed.
 */
#include "Strips/StripPlaybackRow.h"

#include "Controls/TesselKitColours.h"
#include "Controls/TesselSmallMenu.h"
#include "Controls/TesselSymbolButton.h"
#include "Controls/TesselTooltips.h"
#include "Strips/CopiedCall.h"
#include "Text/TesselFont.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

namespace {

const QString emDash = QStringLiteral("\u2014");

/// The platform's named colours.
const QColor namedRed = QColor::fromRgb(255, 69, 58);
const QColor namedOrange = QColor::fromRgb(255, 159, 10);
const QColor namedYellow = QColor::fromRgb(255, 214, 10);

} // namespace

MuteSoloSwitch::MuteSoloSwitch(const QString &letter, const QColor &activeColour, QWidget *parent)
    : QAbstractButton(parent)
    , m_activeColour(activeColour)
{
    setText(letter);
    setFixedSize(16, 16);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    applyTesselFont(this, TesselFontRole::label, QFont::Bold);
}

void MuteSoloSwitch::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void MuteSoloSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The fill goes down first and without a pen, so that the border, drawn in both states, lies
    // over it.
    if (m_active) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(TesselKitColours::faded(m_activeColour, 0.85));
        painter.drawRoundedRect(box, 3, 3);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(TesselKitColours::faded(TesselKitColours::secondary(palette()), 0.35), 1));
    painter.drawRoundedRect(box, 3, 3);
    painter.setPen(m_active ? QColor(Qt::black) : TesselKitColours::secondary(palette()));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

ReadinessBadge::ReadinessBadge(QWidget *parent)
    : QWidget(parent)
{
    applyTesselFont(this, TesselFontRole::detail);
    setFixedHeight(16);
}

void ReadinessBadge::setReadiness(StripReadiness readiness)
{
    if (readiness == m_readiness)
        return;
    m_readiness = readiness;
    tesselTooltip(this, toolTipText(readiness));
    // The count is drawn, not written: assistive tools read it here.
    setAccessibleName(toolTipText(readiness));
    // The width depends on the digits: going from 9/10 to 10/10 needs more room, so the layout
    // must ask for the hint again.
    updateGeometry();
    update();
}

QString ReadinessBadge::text() const
{
    return QString::number(m_readiness.ready) + u'/' + QString::number(m_readiness.total);
}

QColor ReadinessBadge::textColour() const
{
    // Equality is tested first, so 0/0 would count as complete. Of five events, 5/5 is secondary,
    // 0/5 red and 3/5 orange.
    if (m_readiness.ready == m_readiness.total)
        return TesselKitColours::secondary(palette());
    return m_readiness.ready == 0 ? namedRed : namedOrange;
}

QString ReadinessBadge::toolTipText(StripReadiness readiness)
{
    // The same test as in textColour, so the short text goes with the secondary colour.
    if (readiness.ready == readiness.total)
        return QStringLiteral("All ") + QString::number(readiness.ready) + QStringLiteral(" events can be played");
    return QString::number(readiness.ready) + QStringLiteral(" of ") + QString::number(readiness.total)
        + QStringLiteral(" events can be played \u2014 ")
        + QStringLiteral("the rest are missing something their player needs. ")
        + QStringLiteral("The Player Log says what, per event. Muted events are not counted.");
}

QSize ReadinessBadge::sizeHint() const
{
    // Rounded up so that the text is not clipped, plus 4 on each side: a text 20.3 wide gives 21 +
    // 8 = 29.
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 8, 16};
}

void ReadinessBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(TesselKitColours::faded(TesselKitColours::secondary(palette()), 0.35), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.setPen(textColour());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

StripPlaybackRow::StripPlaybackRow(QWidget *parent)
    : QWidget(parent)
{
    applyTesselFont(this, TesselFontRole::label);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(6);
    m_menu = new TesselSmallMenu(this);
    const QString kindHelp = QStringLiteral("Player kind for this strip");
    tesselTooltip(m_menu, kindHelp);
    m_menu->setAccessibleName(kindHelp);
    row->addWidget(m_menu);
    m_settings = new TesselSymbolButton(QStringLiteral("gearshape"), this);
    row->addWidget(m_settings);
    m_mute = new MuteSoloSwitch(QStringLiteral("M"), namedRed, this);
    tesselTooltip(m_mute, QStringLiteral("Mute this strip"));
    row->addWidget(m_mute);
    m_solo = new MuteSoloSwitch(QStringLiteral("S"), namedYellow, this);
    tesselTooltip(m_solo, QStringLiteral("Solo this strip"));
    row->addWidget(m_solo);
    row->addSpacing(4);
    row->addStretch(1);
    m_badge = new ReadinessBadge(this);
    row->addWidget(m_badge);

    // The handlers look up m_callbacks when they run, so setInputs can swap the callbacks without
    // connecting anew.
    m_menu->setOnSelect([this](const std::optional<QString> &id) { callCopied(m_callbacks.onSelectKind, id); });
    connect(m_settings, &QAbstractButton::clicked, this, [this] { callCopied(m_callbacks.onOpenSettings); });
    connect(m_mute, &QAbstractButton::clicked, this, [this] { callCopied(m_callbacks.onToggleMuted); });
    connect(m_solo, &QAbstractButton::clicked, this, [this] { callCopied(m_callbacks.onToggleSolo); });
}

QString StripPlaybackRow::selectedLabel(const StripPlaybackRowInputs &inputs)
{
    // A selected kind that is missing from the list falls through to the dash, just as no
    // selection does.
    if (inputs.selectedKind)
        for (const PlayerKindOption &kind : inputs.kinds)
            if (kind.id == *inputs.selectedKind)
                return kind.label;
    return emDash;
}

void StripPlaybackRow::setInputs(const StripPlaybackRowInputs &inputs, StripPlaybackRowCallbacks callbacks)
{
    // Stored before the early return: callbacks cannot be compared, and equal inputs may come with
    // new ones.
    m_callbacks = std::move(callbacks);
    // m_configured lets the first call through even when its inputs equal the default ones;
    // otherwise the controls would not be set up.
    if (m_configured && inputs == m_inputs)
        return;
    m_configured = true;
    m_inputs = inputs;
    QList<TesselSmallMenuOption> options;
    options.reserve(inputs.kinds.size());
    for (const PlayerKindOption &kind : inputs.kinds)
        options.append({kind.id, kind.label});
    m_menu->setInputs(options, inputs.selectedKind, emDash, emDash, TesselSmallMenuSize::compact);
    m_settings->setVisible(inputs.selectedKind.has_value());
    tesselTooltip(m_settings, selectedLabel(inputs) + QStringLiteral(" settings for this strip"));
    m_mute->setActive(inputs.muted);
    m_solo->setActive(inputs.solo);
    // A strip with no events to count shows no badge rather than 0/0. A hidden badge keeps its old
    // count, which setReadiness replaces before it is shown again.
    const bool badge = inputs.readiness && inputs.readiness->total >= 1;
    if (badge)
        m_badge->setReadiness(*inputs.readiness);
    m_badge->setVisible(badge);
}
