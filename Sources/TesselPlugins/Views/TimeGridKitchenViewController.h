#pragma once

#include <TesselPlugins/Recipe/TimeGridRecipe.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

class QLabel;
class QPushButton;
class QSlider;
class QWidget;

/// The time grid recipe's kitchen: a width slider that previews its value in a label, and a Cook
/// button that re-cooks with that width as one named step. Main thread only.
class TimeGridKitchenViewController : public QObject, public RecipeKitchenViewController
{
    Q_OBJECT

public:
    /// The recipe outlives its kitchen: the host drops the kitchen before the recipe.
    explicit TimeGridKitchenViewController(TimeGridRecipe &recipe);
    ~TimeGridKitchenViewController() override;

    void refreshFromRecipe() override;
    QObject *view() override;

    QWidget *widget() const { return m_view.get(); }
    QSlider *widthSlider() const { return m_widthSlider; }
    QLabel *widthLabel() const { return m_widthLabel; }
    QPushButton *cookButton() const { return m_cookButton; }

    QString labelText() const;

    /// Makes every time grid recipe offer this kitchen.
    static void install();

private:
    void widthChanged(int hundredths);
    void cookButtonPressed();

    TimeGridRecipe &m_recipe;
    std::unique_ptr<QWidget> m_view;
    QLabel *m_widthLabel = nullptr;
    QSlider *m_widthSlider = nullptr;
    QPushButton *m_cookButton = nullptr;
};
