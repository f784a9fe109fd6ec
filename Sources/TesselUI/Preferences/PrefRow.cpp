/*
 * Builds the row once, in the constructor, and then lends the label's text as accessible name to
 * inputs that have none.
 */
#include "Preferences/PrefRow.h"

#include "Controls/TesselTooltips.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

PrefRow::PrefRow(const QString &label, const std::optional<QString> &help, QWidget *control, QWidget *parent)
    : QWidget(parent)
    , m_control(control)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    if (!label.isEmpty()) {
        m_label = new QLabel(label, this);
        m_label->setObjectName(QStringLiteral("rowLabel"));
        m_label->setTextFormat(Qt::PlainText);
        QFont font = m_label->font();
        font.setPointSize(labelPointSize);
        m_label->setFont(font);
        if (help)
            tesselTooltip(m_label, *help);
        layout->addWidget(m_label);
    }
    // Added without a label too, so that a lone control still goes to the trailing edge.
    layout->addSpacerItem(new QSpacerItem(minimumSpacing, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (control)
        layout->addWidget(control);
    // The label stands beside the control, not in a form: assistive tools get it as the control's name.
    if (control && !label.isEmpty()) {
        // The control may be a container, so its descendants count as well. Only widgets reachable
        // by Tab take the name, and a button with text of its own keeps that. Children added to
        // the control later are not reached.
        QList<QWidget *> inputs{control};
        inputs += control->findChildren<QWidget *>();
        for (QWidget *input : inputs) {
            const auto *button = qobject_cast<QAbstractButton *>(input);
            if ((input->focusPolicy() & Qt::TabFocus) && input->accessibleName().isEmpty()
                && (!button || button->text().isEmpty()))
                input->setAccessibleName(label);
        }
    }
}
