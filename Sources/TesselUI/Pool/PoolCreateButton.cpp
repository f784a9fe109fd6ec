/*
 * Builds a plus button and a popup frame with two choices, and passes the chosen one to a callback
 * as a bool. A click on the button runs showPopover, and a click on an item runs choose, which
 * hides the popup before calling out.
 */
#include "Pool/PoolCreateButton.h"

#include "Controls/TesselButton.h"
#include "Controls/TesselSymbol.h"
#include "Controls/TesselTooltips.h"

#include <QtGui/QIcon>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

PoolCreateButton::PoolCreateButton(OnCreateEmpty onCreateEmpty, QWidget *parent)
    : QWidget(parent)
    , m_onCreateEmpty(std::move(onCreateEmpty))
{
    setObjectName(QStringLiteral("poolCreateButton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new TesselButton(TesselButton::Style::smallIcon, QString(), this);
    m_button->setObjectName(QStringLiteral("poolCreatePlus"));
    m_button->setIcon(TesselSymbol::fileIcon(QStringLiteral(":/TesselUI/symbols/plus.svg")));
    m_button->setAccessibleName(QStringLiteral("Add"));
    tesselTooltip(m_button, QStringLiteral("Add an empty sequence or automation to the pool"));
    layout->addWidget(m_button);
    connect(m_button, &QAbstractButton::clicked, this, &PoolCreateButton::showPopover);

    // A Qt::Popup frame is a window of its own that closes on a click outside it, though this
    // widget still owns and deletes it.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("poolCreatePopup"));
    m_popup->setAccessibleName(QStringLiteral("Add"));
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto *items = new QVBoxLayout(m_popup);
    items->setContentsMargins(10, 10, 10, 10);
    items->setSpacing(6);
    // The helper's reference captures serve only during construction; the click handler copies the
    // automation flag. With this widget as context, the connection ends when the widget does.
    const auto addItem = [&](const QString &title, bool automation) {
        auto *item = new QPushButton(title, m_popup);
        item->setFlat(true);
        item->setObjectName(automation ? QStringLiteral("newAutomation") : QStringLiteral("newSequence"));
        item->setStyleSheet(QStringLiteral("text-align: left"));
        items->addWidget(item, 0, Qt::AlignLeft);
        connect(item, &QPushButton::clicked, this, [this, automation] { choose(automation); });
    };
    addItem(QStringLiteral("New Sequence"), false);
    addItem(QStringLiteral("New Automation"), true);
    m_popup->hide();
}

bool PoolCreateButton::isShowingPopover() const
{
    return m_popup->isVisible();
}

void PoolCreateButton::showPopover()
{
    // Size and position are set before showing, so the popup first appears in its place. As a
    // window it needs global coordinates: the button's lower left corner.
    m_popup->adjustSize();
    const QPoint below = m_button->mapToGlobal(QPoint(0, m_button->height()));
    m_popup->move(below);
    m_popup->show();
}

void PoolCreateButton::choose(bool automation)
{
    // An open popup holds mouse and keyboard input, so it is hidden before the callback, which
    // might open something itself.
    m_popup->hide();
    if (m_onCreateEmpty)
        m_onCreateEmpty(automation);
}
