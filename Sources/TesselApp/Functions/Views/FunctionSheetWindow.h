#pragma once

#include "TesselApp/Functions/FunctionSheetModel.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TesselPreferences;
class TimeGridPreview;

/// The window of one function sheet: title and reference button, the inputs, one row per
/// parameter, the grid preview, Cancel and Run. Widgets are made once and brought up to date in
/// place whenever the model changes; a row is made again only when its kind changes, and a field
/// that has the focus is never rewritten.
class FunctionSheetWindow : public QWidget
{
    Q_OBJECT
public:
    FunctionSheetWindow(TesselDocument &document, FunctionSheetModel::Setup setup, const TesselPreferences *preferences,
        QWidget *parent = nullptr);
    ~FunctionSheetWindow() override;

    FunctionSheetModel &model() const { return *m_model; }
    QPushButton *runButton() const { return m_run; }
    QPushButton *cancelButton() const { return m_cancel; }
    /// The field (or first widget) of a parameter's row, for tests.
    QWidget *fieldFor(const QString &key) const;

    /// Run: ends the editing in the focused field, then commits on the next turn and closes.
    void run();
    /// Called instead of starting the document's run (tests).
    void setRunner(std::function<void(const FunctionSheetModel::RunRequest &)> runner) { m_runner = std::move(runner); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Row;
    void buildInputs();
    void buildParameters();
    void refresh();
    void refreshRow(Row &row, const FunctionSheetModel::ParameterRow &description);
    QWidget *makeField(Row &row, const FunctionSheetModel::ParameterRow &description);
    void refreshPreview();
    void orderTabs();
    void runCommitted();

    FunctionSheetModel *m_model = nullptr;
    QVBoxLayout *m_form = nullptr;
    QLabel *m_context = nullptr;
    QGroupBox *m_inputsBox = nullptr;
    QFormLayout *m_inputsLayout = nullptr;
    QGroupBox *m_parametersBox = nullptr;
    QFormLayout *m_parametersLayout = nullptr;
    QLabel *m_noParameters = nullptr;
    QGroupBox *m_previewBox = nullptr;
    QLabel *m_previewLine = nullptr;
    TimeGridPreview *m_preview = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_run = nullptr;
    QHash<QString, QWidget *> m_inputMenus;
    QList<Row *> m_rows;
    std::function<void(const FunctionSheetModel::RunRequest &)> m_runner;
    bool m_committed = false;
};
