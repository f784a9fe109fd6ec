#pragma once

#include "TesselApp/Functions/FunctionGraphLibrary.h"

#include <QtCore/QPointer>
#include <QtWidgets/QTreeWidget>

#include <optional>

/// The graph editor's palette: the saved graphs (a click, a double-click or a choice by keys opens
/// one) and the registered functions in their menu groups. Rows drag their payload as plain text:
/// "graph:" and the id, or the function's name. Section headers take no selection.
class FunctionGraphPalette : public QTreeWidget
{
    Q_OBJECT

public:
    static constexpr int payloadRole = Qt::UserRole;
    static constexpr int graphIDRole = Qt::UserRole + 1;

    explicit FunctionGraphPalette(QWidget *parent = nullptr);

    void setContents(const QList<SavedFunctionGraph> &graphs, const QStringList &functionNames);
    /// Selects the row of the open graph (none: no row) without reporting a choice.
    void showCurrent(const std::optional<QString> &id);
    QTreeWidgetItem *savedGraphRow(const QString &id) const;
    QTreeWidgetItem *functionRow(const QString &name) const;
    /// The drag payload of rows.
    QMimeData *payload(const QList<QTreeWidgetItem *> &items) const { return mimeData(items); }

signals:
    /// A saved graph was clicked, selected or double-clicked.
    void graphChosen(const QString &id);

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void restoreCurrent();

    bool m_showing = false;
    /// The open graph's id as last shown.
    QString m_current;
    QTreeWidgetItem *m_pressed = nullptr;
};
