#include "TesselApp/MainWindow/Views/PoolMenuCommands.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/MenuAppearance.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <Menus/NativeMenuPresenter.h>

#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <chrono>

namespace {

/// How long one turn looks at the selection before it lets the event loop run.
constexpr std::chrono::milliseconds sliceBudget{3};

} // namespace

struct PoolMenuCommands::Scan
{
    explicit Scan(FactsKey forKey)
        : key(std::move(forKey))
        , scan(key.ids)
    {
    }

    FactsKey key;
    PoolMenuModel::SelectionScan scan;
};

bool PoolMenuCommands::FactsKey::operator==(const FactsKey &other) const
{
    // A selection that stands shares its storage and compares at once.
    return document == other.document && editRevision == other.editRevision
        && structureRevision == other.structureRevision && poolTreeRevision == other.poolTreeRevision
        && ids == other.ids;
}

PoolMenuCommands::PoolMenuCommands(QMenu &editMenu, QAction *before, DocumentMenuContext context, QObject *parent)
    : QObject(parent)
    , m_menu(editMenu)
    , m_before(before)
    , m_context(std::move(context))
{
    m_nextSlice.setSingleShot(true);
    m_nextSlice.setInterval(0);
    connect(&m_nextSlice, &QTimer::timeout, this, &PoolMenuCommands::scanSlice);
    connect(&m_menu, &QMenu::aboutToShow, this, &PoolMenuCommands::rebuild);
    rebuild();
}

PoolMenuCommands::~PoolMenuCommands() = default;

PoolMenuCommands::FactsKey PoolMenuCommands::keyOf(TesselDocument *document)
{
    FactsKey key;
    if (!document)
        return key;
    key.document = document;
    key.ids = PoolMenuModel::selection(document);
    key.editRevision = document->editRevision;
    key.structureRevision = document->pool().structureRevision();
    key.poolTreeRevision = document->pool().poolTreeRevision;
    return key;
}

const PoolMenuModel::SelectionFacts *PoolMenuCommands::knownFacts(const FactsKey &key) const
{
    return m_known && m_known->first == key ? &m_known->second : nullptr;
}

void PoolMenuCommands::rebuild()
{
    // The menu that opens reads the document afresh, whatever was found before.
    m_scan.reset();
    m_nextSlice.stop();
    TesselDocument *document = m_context.currentDocument();
    if (!document) {
        m_known.reset();
        show(nullptr, {});
        return;
    }
    FactsKey key = keyOf(document);
    PoolMenuModel::SelectionFacts facts = PoolMenuModel::selectionFacts(*document, key.ids);
    m_known.emplace(std::move(key), std::move(facts));
    show(document, m_known->second);
}

void PoolMenuCommands::refresh()
{
    TesselDocument *document = m_context.currentDocument();
    if (!document) {
        rebuild();
        return;
    }
    FactsKey key = keyOf(document);
    if (const PoolMenuModel::SelectionFacts *facts = knownFacts(key)) {
        m_scan.reset();
        m_nextSlice.stop();
        show(document, *facts);
        return;
    }
    // A scan under way for the document as it stands goes on at its next slice.
    if (m_scan && m_scan->key == key)
        return;
    m_scan = std::make_unique<Scan>(std::move(key));
    scanSlice();
}

void PoolMenuCommands::scanSlice()
{
    if (!m_scan)
        return;
    // An open menu is left to rebuild when it opens again, as the follower leaves it.
    if (m_menu.isVisible()) {
        m_scan.reset();
        return;
    }
    TesselDocument *document = m_context.currentDocument();
    FactsKey key = keyOf(document);
    if (!document) {
        rebuild();
        return;
    }
    // What was found so far holds only for the document and the selection it was found in.
    if (!(key == m_scan->key))
        m_scan = std::make_unique<Scan>(std::move(key));
    if (!m_scan->scan.advance(*document, std::chrono::steady_clock::now() + sliceBudget)) {
        m_nextSlice.start();
        return;
    }
    const std::unique_ptr<Scan> done = std::move(m_scan);
    m_known.emplace(done->key, done->scan.facts());
    show(document, m_known->second);
}

void PoolMenuCommands::show(TesselDocument *document, const PoolMenuModel::SelectionFacts &facts)
{
    const MenuEntries entries = PoolMenuModel::build(document, facts, QApplication::palette().highlight().color());
    // Rebuilt as the selection and the document change: while the items would read the same and act
    // on the same selection, the actions assistive tools and shortcuts hold stay. The selections are
    // compared as sets: a selection that stands shares its storage and compares at once.
    QSet<QString> pool, events;
    if (document) {
        pool = document->pool().selectedTreeNodeIDs();
        events = document->strips().selection();
    }
    QString built = MenuAppearance::of(entries);
    if (m_holder && built == m_built && pool == m_builtPool && events == m_builtEvents)
        return;
    m_built = std::move(built);
    m_builtPool = std::move(pool);
    m_builtEvents = std::move(events);
    // The holder owns the actions and submenus of one build; deleting it takes them out of the menu.
    delete m_holder;
    m_actions.clear();
    m_holder = new QMenu(&m_menu);
    NativeMenuPresenter::addEntries(*m_holder, entries);
    m_holder->addSeparator();
    m_actions = m_holder->actions();
    m_menu.insertActions(m_before, m_actions);
}
