#pragma once

#include "TesselApp/Csound/CsoundDocumentPatch.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class CsoundHubFollower;
class EditorHelpRow;
class QBoxLayout;
class ElidedLabel;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class TesselButton;

/// The "Csound Patch" window's content: where the orchestra lives, the missing files with a way
/// to locate each, the #include search folders, the instrument count with Parse Instruments from
/// Source, and previews of the orchestra and the score preamble with their code editors. Edits go
/// straight into the hub's patch; none is an undo step.
class CsoundPatchEditorView : public QWidget
{
    Q_OBJECT

public:
    explicit CsoundPatchEditorView(QWidget *parent = nullptr);
    ~CsoundPatchEditorView() override;

    /// Opens a window by its identifier; `SecondaryWindows::open` unless replaced.
    std::function<void(const QString &identifier)> openWindow;
    /// Shows the missing-include alert (title, message) and returns when it is dismissed; tests replace it.
    std::function<void(const QString &title, const QString &message)> alert;

    const std::optional<QString> &parseSummary() const { return m_parseSummary; }
    void parseInstruments();
    void choosePatchFile();
    void savePatchAs();
    void locate(const CsoundDocumentPatch::MissingFile &file);
    void addIncludeDir();
    void removeIncludeDir(const QString &folder);
    void editSourceCode();
    void editScorePreamble();

    /// The form's widgets by what they show, for tests.
    QWidget *form() const { return m_form; }
    TesselButton *parseButton() const { return m_parse; }
    TesselButton *instrumentMatrixButton() const { return m_instrumentMatrix; }

    void refresh();

private:
    /// The hub's patch, which the window edits.
    CsoundDocumentPatch *patch() const;
    void rebuildRows();
    std::optional<QString> documentFolder() const;

    CsoundHubFollower *m_hub = nullptr;
    std::optional<QString> m_parseSummary;

    EditorHelpRow *m_help;
    QStackedWidget *m_pages;
    QWidget *m_form;
    QLabel *m_notInstalled;
    QLabel *m_downloadLink;
    QWidget *m_notInstalledSection;
    QWidget *m_inlineRows;
    QWidget *m_fileRows;
    ElidedLabel *m_filePath;
    QLabel *m_csdNote;
    QVBoxLayout *m_missingRows;
    QLabel *m_fileProblem;
    QLabel *m_includeNote;
    QVBoxLayout *m_includeRows;
    QLabel *m_count;
    TesselButton *m_parse;
    TesselButton *m_instrumentMatrix;
    QLabel *m_summary;
    QLabel *m_sourcePreview;
    QLabel *m_preamblePreview;
};
