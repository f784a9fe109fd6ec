/*
 * Lays out a fixed help page in one scrolling column, built once in the constructor: a title, an
 * introduction, a titled block for each of the two menus, then two closing notes. Text without
 * Markdown marks goes into plain labels, and text that carries them is left to the shared helpers.
 */
#include "TesselApp/Help/Views/FunctionReferenceOverviewView.h"

#include "TesselApp/Help/HelpSearch.h"
#include "TesselApp/Help/Views/HelpPageParts.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

// Title and body go into a layout of their own, so the 4 between them is separate from the
// column's spacing between blocks.
void point(QVBoxLayout *column, const QString &title, const QString &body)
{
    auto *part = new QVBoxLayout;
    part->setSpacing(4);
    part->addWidget(HelpPageParts::headline(title));
    auto *text = new QLabel(body);
    text->setTextFormat(Qt::PlainText);
    // Without wrapping, a body this long would ask for a single line and widen the page.
    text->setWordWrap(true);
    part->addWidget(text);
    column->addLayout(part);
}

QLabel *plain(const QString &text)
{
    auto *label = new QLabel(text);
    // QLabel would otherwise guess the format and could read text that looks like HTML as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

FunctionReferenceOverviewView::FunctionReferenceOverviewView(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("functionReferenceOverview"));
    QVBoxLayout *column = HelpPageParts::scrollingColumn(this);
    // The sidebar's row takes its name from the same constant, so the two stay alike.
    column->addWidget(HelpPageParts::title(QString::fromLatin1(HelpSearch::overviewTitle)));
    column->addWidget(plain(QStringLiteral(
        "Every function can be run two ways, and which one you use changes what happens to your data.")));
    point(column, QStringLiteral("The Functions menu"),
        QStringLiteral(
            "The default, and the only way to run a function that needs more than one input, or none at "
            "all. It opens a sheet where every input is picked explicitly from the pool. The function always "
            "works on a private copy of whatever you pick \u2014 your original object is never modified "
            "\u2014 and its result is always added to the pool as a brand-new object."));
    point(column, QStringLiteral("The Selection menu"),
        QStringLiteral("Exists only for functions with a single, plain sequence input that also allow it \u2014 each "
                       "entry's own Operates in place line says which. It treats the selected events as one combined "
                       "sequence, runs the function once on it, and replaces the selected events with the result "
                       "directly, as a single undo step. No new pool object is created."));
    // The ** marks need markdown() here; point() would show the asterisks.
    column->addWidget(HelpPageParts::markdown(
        QStringLiteral("A function with **Operates in place: yes** can, in addition, be bound to a single-key keyboard "
                       "shortcut in Preferences \u2192 Shortcuts \u2014 pressing the key runs it exactly like choosing "
                       "it from the Selection menu would. If that function has parameters, the key opens its sheet "
                       "first, as the Selection menu does.")));
    // Relies on the format secondary() gives its label; set to plain text, as the function page
    // does for categories, this would show its asterisks.
    column->addWidget(HelpPageParts::secondary(QStringLiteral(
        "Every function is always reachable from the Functions menu, so that part goes without saying in "
        "each entry below; what varies, and what each entry states under **Input** / **Output** / "
        "**Operates in place**, is what it takes, what it produces, and whether the Selection menu (and "
        "a keyboard shortcut) are available for it.")));
    column->addStretch(1);
}
