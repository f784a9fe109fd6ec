/*
 * Lays a plain horizontal line after an indent; its colour is the palette's Mid role, so it
 * follows a palette change.
 */
#include "Preferences/PrefDivider.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>

PrefDivider::PrefDivider(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(leadingIndent, 0, 0, 0);
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("dividerLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);
}
