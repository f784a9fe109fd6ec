/*
 * Lays out a right-aligned help button and passes its clicks, with the stored topic, to a
 * callback.
 */
#include "EditorHelpRow.h"

#include "TesselSymbolButton.h"
#include "TesselTooltips.h"

#include <QtWidgets/QHBoxLayout>

EditorHelpRow::EditorHelpRow(QString topic, const QString &tooltip, QWidget *parent)
    : QWidget(parent)
    , m_topic(std::move(topic))
    , m_button(new TesselSymbolButton(QStringLiteral("questionmark.circle"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addStretch(1);
    layout->addWidget(m_button);
    tesselTooltip(m_button, tooltip);
    // 20 for the content plus the 8 margins above and below.
    setFixedHeight(20 + 16);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // Checked at each click, so onHelp may be set after construction or left empty.
        if (onHelp)
            onHelp(m_topic);
    });
}
