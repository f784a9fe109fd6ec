/*
 * Builds the widgets the help pages are put together from. Each function sets up font, text format
 * and wrapping and hands the widget to the caller; the labels come back without a parent, so the
 * caller's layout has to take them over.
 */
#include "TesselApp/Help/Views/HelpPageParts.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

QVBoxLayout *HelpPageParts::scrollingColumn(QScrollArea *area)
{
    // Lets the page follow the viewport's width, which word-wrapped labels need in order to wrap
    // there instead of scrolling sideways.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    area->setWidget(page);
    return column;
}

QLabel *HelpPageParts::title(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    // Scaled from the label's own font, so titles follow the application font: 10 points become
    // 14.5.
    font.setPointSizeF(font.pointSizeF() * 1.45);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel *HelpPageParts::headline(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *HelpPageParts::markdown(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::MarkdownText);
    label->setWordWrap(true);
    // Links open outside the application instead of emitting `linkActivated`; the interaction
    // flags below make them clickable and the text selectable.
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return label;
}

QLabel *HelpPageParts::secondary(const QString &text)
{
    QLabel *label = markdown(text);
    // A palette role instead of a fixed colour keeps the dimmed text in step with the current
    // palette.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget *HelpPageParts::emptyState(const QString &title, const QString &description, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("helpEmptyState"));
    auto *column = new QVBoxLayout(view);
    // This stretch and the one after the description share the spare height, which keeps the two
    // texts in the vertical middle.
    column->addStretch();
    QLabel *heading = HelpPageParts::title(title);
    heading->setObjectName(QStringLiteral("emptyStateTitle"));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto *text = new QLabel(description);
    text->setObjectName(QStringLiteral("emptyStateDescription"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(text);
    column->addStretch();
    return view;
}
