/*
 * Frames a recipe's kitchen view with a separator and a row holding Help and Done. The Done button
 * and the Escape shortcut both end in done(), which closes the enclosing window, so whoever
 * watches that window's close event sees the same event either way.
 */
#include "TesselApp/Functions/Views/KitchenHostView.h"

#include "TesselApp/Shell/HelpTopicPresenter.h"

#include <QtGui/QIcon>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSizePolicy>
#include <QtWidgets/QToolButton>

KitchenHostView::KitchenHostView(QWidget *kitchen, QWidget *parent)
    : QWidget(parent)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The recipe's view decides the size; the window follows it and cannot be resized.
    root->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumSize(320, 200);
    // Adding the view to the layout makes it a child of this widget. Its owner must therefore
    // delete it before this frame goes, or Qt would delete it as a child. A null view leaves just
    // the separator and the button row.
    if (kitchen != nullptr)
        root->addWidget(kitchen);
    root->addStretch(1);

    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    root->addWidget(separator);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 6, 12, 10);
    m_help = new QToolButton(this);
    m_help->setAutoRaise(true);
    m_help->setIcon(QIcon(QStringLiteral(":/kitchen/help.svg")));
    m_help->setAccessibleName(QStringLiteral("Help"));
    m_help->setToolTip(QStringLiteral("The Kitchen section of the manual"));
    m_help->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_help, &QToolButton::clicked, this, &KitchenHostView::openHelp);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_done, &QPushButton::clicked, this, &KitchenHostView::done);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works wherever the focus is within the window, unless the focused widget takes the
    // key itself.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &KitchenHostView::done);
    row->addWidget(m_help, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_done, 0, Qt::AlignVCenter);
    root->addLayout(row);
}

void KitchenHostView::openHelp()
{
    HelpTopicPresenter::showTopic(helpTopic());
}

void KitchenHostView::done()
{
    // window() returns this widget itself when it has no enclosing window; then it closes itself.
    if (QWidget *frame = window(); frame != nullptr && frame != this)
        frame->close();
    else
        close();
}
