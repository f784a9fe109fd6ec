#pragma once

#include <QtWidgets/QWidget>

class QPushButton;
class QToolButton;

/// The frame of a kitchen: the recipe's own view on top, a separator, then a row with the help
/// button and Done (Escape). Done closes the window as its close button would.
class KitchenHostView : public QWidget
{
    Q_OBJECT

public:
    /// `kitchen` is the recipe's view; it stays owned by the recipe's kitchen controller.
    explicit KitchenHostView(QWidget *kitchen, QWidget *parent = nullptr);

    QToolButton *helpButton() const { return m_help; }
    QPushButton *doneButton() const { return m_done; }

    /// The manual's topic for kitchens.
    static QString helpTopic() { return QStringLiteral("The Kitchen"); }

    void openHelp();
    void done();

private:
    QToolButton *m_help = nullptr;
    QPushButton *m_done = nullptr;
};
