#pragma once

#include "Pool/DocumentTreeInputs.h"
#include "Values/MenuEntry.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

/// The row menu of the pool list, built afresh per right-click as a `MenuEntry` tree: every pool
/// operation that applies to the clicked node and the selection. It changes nothing itself; each
/// item calls one callback.
namespace PoolContextMenu {

struct State
{
    /// The clicked node, as the newest roots hold it.
    TesselNode node;
    QSet<QString> selectedIDs;
    QList<TesselNode> allNodes;
    QSet<QString> topLevelIDs;
    QStringList audioFileCandidates;
    QStringList videoFileCandidates;
    QList<std::pair<QString, QString>> automationLinkCandidates;
    /// Read again when Duplicate, Delete, Create Alias, Fold Selection or a same-kind item is chosen.
    std::function<QSet<QString>()> currentSelection;
    std::function<QList<TesselNode>()> currentAllNodes;
    /// Where the file panel and the alert are shown.
    QPointer<QWidget> dialogParent;
};

MenuEntries build(const State &state, std::shared_ptr<const DocumentTreeCallbacks> callbacks);

/// The selection when the clicked id is in it, else the clicked id alone.
QSet<QString> targets(const QString &clickedID, const QSet<QString> &selection);
/// The selected nodes of the clicked node's kind in list order, or the clicked id alone when it is
/// not selected.
QStringList sameTypeGroup(const TesselNode &node, const QSet<QString> &selection, const QList<TesselNode> &allNodes);
bool canFold(const QSet<QString> &group, const QList<TesselNode> &nodes);
bool canUnfold(const QSet<QString> &group, const QList<TesselNode> &nodes);
/// An audio or video file whose path names an existing file that is no folder.
bool canPreview(const std::optional<QString> &type, const std::optional<QString> &path);

/// Lets the user pick the file's new location; a chosen path goes to `relink`.
void locate(const TesselNode &node, const std::function<void(const QString &)> &relink, QWidget *parent);
/// The same after an alert that the file was not found.
void askToLocate(const TesselNode &node, const std::function<void(const QString &)> &relink, QWidget *parent);

} // namespace PoolContextMenu
