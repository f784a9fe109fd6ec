/*
 * Builds a manual section's page once, in the constructor, from the shared help page parts: the
 * title first, then one Markdown label per paragraph in the section's order.
 */
#include "TesselApp/Help/Views/ManualSectionDetailView.h"

#include "TesselApp/Help/Views/HelpPageParts.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

ManualSectionDetailView::ManualSectionDetailView(const ManualSection &section, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("manualSectionDetail"));
    // With the bar always there the text width does not depend on the page's length.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QVBoxLayout *column = HelpPageParts::scrollingColumn(this);
    column->setSpacing(12);
    QLabel *title = HelpPageParts::title(section.title);
    title->setObjectName(QStringLiteral("manualSectionTitle"));
    column->addWidget(title);
    for (const ManualParagraph &paragraph : section.paragraphs) {
        QLabel *text = HelpPageParts::markdown(paragraph.text);
        if (paragraph.kind == ManualParagraph::Kind::heading) {
            QFont font = text->font();
            font.setBold(true);
            text->setFont(font);
            // With the column's spacing of 12 this puts a heading 18 below the text before it.
            text->setContentsMargins(0, 6, 0, 0);
            text->setProperty("manualHeading", true);
        }
        column->addWidget(text);
    }
}
