#pragma once

#include <Layout/NextTurn.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class DocumentTreeView;
class PoolCreateButton;
class TesselDocument;

/// The pool column of the document window: the create button above the pool list, fed by the
/// pool's node forest (its tree revision as the list's revision) and its selection both ways. Every
/// callback goes one-to-one to what the pool facet already answers.
class PoolColumn : public QWidget
{
    Q_OBJECT

public:
    explicit PoolColumn(TesselDocument &document, QWidget *parent = nullptr);

    DocumentTreeView &treeView() const { return *m_tree; }
    PoolCreateButton &createButton() const { return *m_create; }

    /// Reads the pool again and hands the list new inputs (coalesced to one per turn otherwise).
    void refreshNow();
    /// Lets go of the document before it is released.
    void detachDocument();

private:
    void scheduleRefresh();

    QPointer<TesselDocument> m_document;
    DocumentTreeView *m_tree = nullptr;
    PoolCreateButton *m_create = nullptr;
    NextTurn m_refresh{this, [this] { refreshNow(); }};
    QList<QMetaObject::Connection> m_connections;
};
