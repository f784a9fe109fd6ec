#pragma once

#include "TesselApp/Functions/TesselRecipeContext.h"

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

class KitchenHostView;
class QWidget;
class TesselDocument;

/// One pot's kitchen window: it holds the pot's kitchen session while open, follows the pot's
/// parameters through undo and redo, and writes the recipe's parameters back when it closes.
/// One window per pot, application-wide. Main thread only.
class PotKitchenWindowController : public QObject
{
    Q_OBJECT

public:
    ~PotKitchenWindowController() override;

    /// Opens the pot's kitchen, or brings it forward when it is open. A pot that cannot host a
    /// kitchen session, or a recipe without a kitchen, opens nothing.
    static void open(TesselDocument &document, const QString &potID);
    /// The open kitchen of the pot, or none.
    static PotKitchenWindowController *openController(const QString &potID);

    /// Reloads the recipe's parameters from the pot and refreshes the kitchen; nothing when the
    /// pot is gone.
    void syncRecipeFromPotAndRefresh();

    QWidget *window() const { return m_window.get(); }
    KitchenHostView *host() const { return m_host; }
    const RecipePtr &recipe() const { return m_recipe; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PotKitchenWindowController(TesselDocument &document, QString potID, KitchenSession session,
        std::unique_ptr<RecipeKitchenViewController> kitchen);
    void windowWillClose();
    void bringForward();

    QPointer<TesselDocument> m_document;
    QString m_potID;
    RecipePtr m_recipe;
    std::shared_ptr<TesselRecipeContext> m_context;
    std::unique_ptr<RecipeKitchenViewController> m_kitchen;
    QList<QMetaObject::Connection> m_undoObservers;
    std::unique_ptr<QWidget> m_window;
    KitchenHostView *m_host = nullptr;
    bool m_closed = false;
};
