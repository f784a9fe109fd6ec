#pragma once

#include "TesselApp/MainWindow/PoolMenuModel.h"
#include "TesselApp/MainWindow/Views/DocumentMenuContext.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class TesselDocument;

/// Puts the pool commands into the Edit menu, in front of `before` (Preferences…), and builds them
/// from the window's document when the menu opens and whenever the document or selection changes;
/// a build that would read the same for the same selection keeps the actions.
class PoolMenuCommands : public QObject
{
    Q_OBJECT

public:
    PoolMenuCommands(QMenu &editMenu, QAction *before, DocumentMenuContext context, QObject *parent = nullptr);
    ~PoolMenuCommands() override;

    /// The actions of the last build, in menu order.
    const QList<QAction *> &actions() const { return m_actions; }
    /// Builds now from the document as it is, as the menu does when it opens.
    void rebuild();
    /// Builds after a change while the menu is closed: at once when the facts of the selection are
    /// known for the document as it stands or found within one short slice, else once later turns
    /// have found them a slice each; a newer change starts them over.
    void refresh();

private:
    /// What the facts of the selection follow: any edit, any change of the tree, the selection.
    struct FactsKey
    {
        QPointer<TesselDocument> document;
        QSet<QString> ids;
        qint64 editRevision = 0;
        qint64 structureRevision = 0;
        qint64 poolTreeRevision = 0;
        bool operator==(const FactsKey &other) const;
    };
    struct Scan;

    static FactsKey keyOf(TesselDocument *document);
    /// The facts found for `key`, if they are the last found.
    const PoolMenuModel::SelectionFacts *knownFacts(const FactsKey &key) const;
    /// Scans for `m_scan`'s key until the slice's deadline; builds when done.
    void scanSlice();
    void show(TesselDocument *document, const PoolMenuModel::SelectionFacts &facts);

    QMenu &m_menu;
    QAction *m_before;
    DocumentMenuContext m_context;
    QMenu *m_holder = nullptr;
    /// What the last build showed, and for which selection of the pool and of events.
    QString m_built;
    QSet<QString> m_builtPool;
    QSet<QString> m_builtEvents;
    QList<QAction *> m_actions;
    std::optional<std::pair<FactsKey, PoolMenuModel::SelectionFacts>> m_known;
    std::unique_ptr<Scan> m_scan;
    QTimer m_nextSlice;
};
