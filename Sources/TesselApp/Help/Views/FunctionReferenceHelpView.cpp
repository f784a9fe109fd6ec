/*
 * Keeps a filtered sidebar and a stack of pages in step with one shared state, m_selection.
 * Sidebar picks, links in the manual, See Also links and outside callers go through
 * setSelection(), which stores the choice, marks its row and shows its page. Typing in the search
 * field rebuilds the rows alone and leaves the open page as it is. Because the tree also signals
 * when the code itself clears it or moves its current row, m_marking is raised around those steps
 * so that they don't count as picks.
 */
#include "TesselApp/Help/Views/FunctionReferenceHelpView.h"

#include "TesselApp/Help/FunctionReferenceLibrary.h"
#include "TesselApp/Help/HelpSearch.h"
#include "TesselApp/Help/Views/FunctionReferenceDetailView.h"
#include "TesselApp/Help/Views/FunctionReferenceOverviewView.h"
#include "TesselApp/Help/Views/HelpPageParts.h"
#include "TesselApp/Help/Views/ManualWebView.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int selectionRole = Qt::UserRole;
constexpr int kindRole = Qt::UserRole + 1;

// The values are indexes into m_detail, so their order must match the addWidget() calls in the
// constructor.
enum Page { landing, overviewPage, pickSomething, functionPage, chapterPage };

// Leaves the kind role unset, which is how the rest of the code tells headings from rows. A part
// keeps its title and size; a category is upper-cased, dimmed and scaled, for example from 10
// points to 8.5.
QTreeWidgetItem *header(QTreeWidget *tree, const QString &title, QTreeWidgetItem *parent, bool part)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, part ? title : title.toUpper());
    item->setFlags(Qt::ItemIsEnabled);
    QFont font = tree->font();
    font.setBold(true);
    if (!part)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    item->setFont(0, font);
    if (!part)
        item->setForeground(0, tree->palette().color(QPalette::PlaceholderText));
    item->setExpanded(true);
    return item;
}

QTreeWidgetItem *row(QTreeWidgetItem *parent, const QString &title, const HelpSelection &selection)
{
    auto *item = new QTreeWidgetItem(parent);
    item->setText(0, title);
    item->setData(0, selectionRole, selection.id);
    item->setData(0, kindRole, static_cast<int>(selection.kind));
    return item;
}

} // namespace

FunctionReferenceHelpView::FunctionReferenceHelpView(QWidget *parent)
    : QSplitter(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("functionReferenceHelp"));
    setMinimumSize(760, 480);
    setChildrenCollapsible(false);

    auto *side = new QWidget;
    side->setMinimumWidth(200);
    auto *sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(8, 8, 0, 8);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("helpSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search Help"));
    m_search->setClearButtonEnabled(true);
    sideColumn->addWidget(m_search);
    m_sidebar = new QTreeWidget;
    m_sidebar->setObjectName(QStringLiteral("helpSidebar"));
    m_sidebar->setHeaderHidden(true);
    m_sidebar->setRootIsDecorated(false);
    m_sidebar->setIndentation(8);
    sideColumn->addWidget(m_sidebar, 1);
    m_nothing = new QLabel;
    m_nothing->setObjectName(QStringLiteral("nothingMatches"));
    m_nothing->setTextFormat(Qt::PlainText);
    m_nothing->setWordWrap(true);
    m_nothing->setForegroundRole(QPalette::PlaceholderText);
    m_nothing->hide();
    sideColumn->addWidget(m_nothing);
    addWidget(side);

    m_detail = new QStackedWidget;
    m_detail->setObjectName(QStringLiteral("helpDetail"));
    m_detail->addWidget(HelpPageParts::emptyState(
        QStringLiteral("Tessel Help"), QStringLiteral("Pick a chapter or a function on the left, or search.")));
    m_detail->addWidget(new FunctionReferenceOverviewView);
    m_detail->addWidget(
        HelpPageParts::emptyState(QStringLiteral("Tessel Help"), QStringLiteral("Pick something on the left.")));
    // Holds the functionPage index until showDetail() puts a real page there; without it the
    // chapter page would sit one index too low.
    m_detail->addWidget(new QWidget);
    m_web = new ManualWebView(QUrl(), [this](const QString &chapterID) {
        // The reference has its own rows; reaching its chapter leaves the sidebar as it is.
        if (chapterID != QLatin1String(HelpSearch::functionReferenceChapter))
            setSelection(HelpSelection::chapter(chapterID));
    });
    m_detail->addWidget(m_web);
    addWidget(m_detail);
    setStretchFactor(1, 1);
    setSizes({240, 660});

    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildSidebar(); });
    connect(m_sidebar, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // An unset kind converts to 0, the value of Kind::function, so headings must be ruled out
        // by isValid(), not by the number. The item is null when the current row is cleared.
        if (m_marking || item == nullptr || !item->data(0, kindRole).isValid())
            return;
        setSelection(HelpSelection{static_cast<HelpSelection::Kind>(item->data(0, kindRole).toInt()),
            item->data(0, selectionRole).toString()});
    });
    // Set directly, since the two calls below mark the row and show the page; setSelection() would
    // do both before the sidebar has rows.
    if (!ManualWebLibrary::chapters().isEmpty())
        m_selection = HelpSelection::chapter(ManualWebLibrary::chapters().first().id);
    rebuildSidebar();
    showDetail();
}

QString FunctionReferenceHelpView::search() const
{
    return m_search->text();
}

void FunctionReferenceHelpView::setSearch(const QString &search)
{
    m_search->setText(search);
}

void FunctionReferenceHelpView::setSelection(const std::optional<HelpSelection> &selection)
{
    // Stops repeats: a link or row that leads to the selection already held doesn't rebuild its
    // page.
    if (selection == m_selection)
        return;
    m_selection = selection;
    markSelection();
    showDetail();
}

void FunctionReferenceHelpView::rebuildSidebar()
{
    const QString search = m_search->text();
    m_marking = true;
    m_sidebar->clear();
    QTreeWidgetItem *manual = header(m_sidebar, QStringLiteral("Manual"), nullptr, true);
    const QList<ManualChapter> chapters = HelpSearch::filteredChapters(ManualWebLibrary::chapters(), search);
    for (const ManualChapter &chapter : chapters) {
        QTreeWidgetItem *item = row(manual,
            chapter.number.isEmpty() ? chapter.title : chapter.number + QStringLiteral("  ") + chapter.title,
            HelpSelection::chapter(chapter.id));
        item->setToolTip(0, chapter.title);
    }
    QTreeWidgetItem *functions = header(m_sidebar, QStringLiteral("Functions"), nullptr, true);
    const bool overviewMatches = HelpSearch::matches(search, {QString::fromLatin1(HelpSearch::overviewTitle)});
    if (overviewMatches)
        row(functions, QString::fromLatin1(HelpSearch::overviewTitle), HelpSelection::overview());
    const auto groups = HelpSearch::filtered(FunctionReferenceLibrary::groupedByCategory(), search);
    for (const auto &group : groups) {
        QTreeWidgetItem *category = header(m_sidebar, group.first, functions, false);
        for (const FunctionReferenceEntry &entry : group.second)
            row(category, entry.id, HelpSelection::function(entry.id));
    }
    m_sidebar->expandAll();
    m_marking = false;
    // The two part headings are added whatever the search, so emptiness is judged from the
    // filtered lists and not from the tree.
    const bool nothing = chapters.isEmpty() && groups.isEmpty() && !overviewMatches;
    m_nothing->setText(QStringLiteral("Nothing matches \"%1\".").arg(search));
    m_nothing->setVisible(nothing);
    // clear() lost the current row, so it is marked again. This comes last because markSelection()
    // lowers m_marking itself, which would be too early while the tree was still being filled.
    markSelection();
}

void FunctionReferenceHelpView::markSelection()
{
    m_marking = true;
    // If the search hides the selected row, no row is current, yet m_selection and the page stay;
    // widening the search marks the row again.
    m_sidebar->setCurrentItem(nullptr);
    if (m_selection)
        for (QTreeWidgetItemIterator it(m_sidebar); *it != nullptr; ++it)
            if ((*it)->data(0, kindRole).isValid()
                && (*it)->data(0, kindRole).toInt() == static_cast<int>(m_selection->kind)
                && (*it)->data(0, selectionRole).toString() == m_selection->id) {
                m_sidebar->setCurrentItem(*it);
                m_sidebar->scrollToItem(*it);
                break;
            }
    m_marking = false;
}

void FunctionReferenceHelpView::showDetail()
{
    if (!m_selection) {
        m_detail->setCurrentIndex(landing);
        return;
    }
    switch (m_selection->kind) {
    case HelpSelection::Kind::overview:
        m_detail->setCurrentIndex(overviewPage);
        return;
    case HelpSelection::Kind::chapter: {
        const QUrl page = ManualWebLibrary::url(m_selection->id);
        // An id without a page gets the hint page, and the web view keeps the address it had.
        if (page.isEmpty()) {
            m_detail->setCurrentIndex(pickSomething);
            return;
        }
        m_web->setUrl(page);
        m_detail->setCurrentIndex(chapterPage);
        return;
    }
    case HelpSelection::Kind::function:
        break;
    }
    const std::optional<FunctionReferenceEntry> entry = FunctionReferenceLibrary::entry(m_selection->id);
    if (!entry) {
        m_detail->setCurrentIndex(pickSomething);
        return;
    }
    QWidget *old = m_detail->widget(functionPage);
    auto *page = new FunctionReferenceDetailView(
        *entry, [this](const QString &name) { setSelection(HelpSelection::function(name)); }, false);
    // Inserting first shifts the old page to 4 and the chapter page to 5; removing the old one
    // brings the chapter page back to 4, so the Page values hold again.
    m_detail->insertWidget(functionPage, page);
    m_detail->removeWidget(old);
    // removeWidget() doesn't delete, and the old page may be the one whose See Also click is still
    // running, so deletion waits for the event loop.
    old->deleteLater();
    m_detail->setCurrentIndex(functionPage);
}
