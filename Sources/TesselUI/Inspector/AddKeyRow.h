#pragma once

#include "Values/InspectorKeySuggestion.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <utility>

class InspectorKeySuggestionMenu;
class QGridLayout;
class QLineEdit;
class TesselSymbolButton;

/// The inspector's last line while editing is allowed: the suggestion menu, a key field, a value
/// field and the add button. A typed key loses its blanks at both ends, the value never; the
/// addition goes out one turn later, after both fields are emptied and let go of the focus.
class AddKeyRow : public QWidget
{
public:
    using AddCall = std::function<void(const QString &key, const QString &value)>;
    using AddAllCall = std::function<void(const QList<std::pair<QString, QString>> &pairs, const QString &groupName)>;

    explicit AddKeyRow(QWidget *parent = nullptr);

    void setInputs(AddCall onAdd, AddAllCall onAddAll, QList<InspectorKeySuggestionGroup> groups);

    /// Adds what is typed; nothing while the trimmed key is empty.
    void add();

    QLineEdit *keyField() const { return m_key; }
    QLineEdit *valueField() const { return m_value; }
    TesselSymbolButton *addButton() const { return m_add; }
    /// Hidden without suggestion groups.
    InspectorKeySuggestionMenu *suggestionMenu() const { return m_menu; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateButton();
    void clearFields();
    /// The value field under the key field where the two placeholders do not fit side by side.
    void arrange();

    AddCall m_onAdd;
    AddAllCall m_onAddAll;
    InspectorKeySuggestionMenu *m_menu = nullptr;
    QLineEdit *m_key = nullptr;
    QLineEdit *m_value = nullptr;
    TesselSymbolButton *m_add = nullptr;
    QGridLayout *m_grid = nullptr;
    bool m_stacked = false;
};
