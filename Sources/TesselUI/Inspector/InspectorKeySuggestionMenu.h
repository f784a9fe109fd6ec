#pragma once

#include "Controls/TesselSymbolButton.h"
#include "Values/InspectorKeySuggestion.h"

#include <QtCore/QPointer>

#include <functional>

class QFrame;
class QVBoxLayout;

/// A small "list.bullet" button that opens a pop-up of suggested keys in named groups: a click on a
/// suggestion hands it over, a group's "Add All" hands the whole group over; the pop-up then closes.
/// Keys already present are listed dimmed and cannot be picked. Disabled without groups.
class InspectorKeySuggestionMenu : public TesselSymbolButton
{
public:
    explicit InspectorKeySuggestionMenu(QWidget *parent = nullptr);

    /// An open pop-up shows the new groups at once. Without `onPickAll` no group offers "Add All".
    void setInputs(QList<InspectorKeySuggestionGroup> groups, const QString &tooltip,
        std::function<void(const InspectorKeySuggestion &)> onPick,
        std::function<void(const InspectorKeySuggestionGroup &)> onPickAll = {});
    const QList<InspectorKeySuggestionGroup> &groups() const { return m_groups; }

    void open();
    bool isOpen() const;
    /// The pop-up while open; null otherwise.
    QFrame *popup() const;

private:
    void fill();
    void closePopup();

    QList<InspectorKeySuggestionGroup> m_groups;
    std::function<void(const InspectorKeySuggestion &)> m_onPick;
    std::function<void(const InspectorKeySuggestionGroup &)> m_onPickAll;
    QPointer<QFrame> m_popup;
    QVBoxLayout *m_column = nullptr;
};
