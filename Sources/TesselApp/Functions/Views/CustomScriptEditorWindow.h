#pragma once

#include "TesselApp/Functions/CustomScriptLibrary.h"
#include "TesselApp/Functions/ParameterDraft.h"

#include <QtCore/QPointer>
#include <QtWidgets/QSplitter>

#include <functional>
#include <memory>
#include <optional>

class EditorHelpRow;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QVBoxLayout;
class TesselSymbolButton;

/// The "Custom Function Editor": the library's scripts on the left, the selected one's name, source
/// and parameters on the right. Every edit is written through the library at once; a failed write
/// keeps the edit on screen and says so in the bottom bar until a write succeeds.
class CustomScriptEditorWindow : public QSplitter
{
    Q_OBJECT

public:
    explicit CustomScriptEditorWindow(
        std::shared_ptr<CustomScriptLibrary> library = CustomScriptLibrary::shared(), QWidget *parent = nullptr);

    /// Makes the window the contents of the "customScriptEditor" scene, which the function menus'
    /// "Custom Function Editor…" opens; other scenes keep their contents.
    static void installWindowContents();

    static QString newScriptName() { return QStringLiteral("Untitled Function"); }
    static QString templateSource();
    static QString savedStatus() { return QStringLiteral("Changes save automatically."); }

    const std::optional<QString> &selectedID() const { return m_selectedID; }
    void select(const std::optional<QString> &id);
    /// The selected script as shown: the edit that could not be saved, else the library's entry.
    std::optional<CustomScript> selectedScript() const;
    const QList<ParameterDraft> &drafts() const { return m_drafts; }

    void newScript();
    void deleteSelected();
    void importScripts();
    void exportSelected();
    void rename(const QString &name);
    void setSource(const QString &source);
    void setDrafts(const QList<ParameterDraft> &drafts);

    /// Shows an alert (message, informative text); tests replace it.
    std::function<void(const QString &message, const QString &informative)> alert;

    QListView *list() const { return m_list; }
    QLineEdit *nameField() const { return m_name; }
    QLabel *status() const { return m_status; }
    QLabel *placeholderTitle() const { return m_placeholderTitle; }
    QStackedWidget *detail() const { return m_detail; }
    QPushButton *exportButton() const { return m_export; }
    TesselSymbolButton *deleteButton() const { return m_delete; }
    /// The parameter rows' container.
    QWidget *parameterRows() const { return m_rows; }

private:
    void write(CustomScript script);
    void entriesChanged();
    void showSelection();
    void rebuildRows();
    QWidget *row(qsizetype index);

    std::shared_ptr<CustomScriptLibrary> m_library;
    std::optional<QString> m_selectedID;
    QList<ParameterDraft> m_drafts;
    /// The edited record whose write failed, until one succeeds.
    std::optional<CustomScript> m_unsaved;
    bool m_updatingList = false;

    QStandardItemModel *m_model;
    QListView *m_list;
    TesselSymbolButton *m_delete;
    EditorHelpRow *m_help;
    QStackedWidget *m_detail;
    QLabel *m_placeholderTitle;
    QLineEdit *m_name;
    QLabel *m_preview;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    QLabel *m_noParameters;
    QLabel *m_status;
    QPushButton *m_export;
};
