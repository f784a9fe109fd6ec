#pragma once

#include "TesselApp/Shell/SettlesBeforeDocumentClose.h"
#include "TesselApp/Spectral/FFTEditSession.h"
#include "TesselApp/Spectral/FFTEditorState.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class FFTEditorMenu;
class FFTEditorView;
class QMessageBox;
class TesselDocument;

/// The one window in which an FFT object is edited, "FFT — name": it owns the session, the editor
/// state, the editor's menu bar and view; answers the document's questions through the class-wide
/// table of open editors; runs Save, Revert, the exports and the keys without a menu; keeps the
/// window above its measured minimum size; asks Save, Cancel or Discard before closing and settles
/// before its document closes or the application quits. Main thread only.
class FFTEditorWindowController : public QObject, public SettlesBeforeDocumentClose
{
public:
    enum class CloseChoice { Save, Cancel, Discard };
    /// Asks the close question; tests answer it themselves.
    using CloseQuestion = std::function<CloseChoice(QWidget *window, const QString &text, const QString &informative)>;

    static void show(TesselDocument &document, std::shared_ptr<FFTEditSession> session, const QString &objectName,
        bool removeObjectOnDiscard);
    static std::optional<std::pair<QString, QString>> openEditor();
    static void bringOpenEditorToFront(const std::optional<QString> &message);
    static FFTEditorWindowController *controller(const QString &objectID);
    static void setCloseQuestion(CloseQuestion question);

    ~FFTEditorWindowController() override;

    QMainWindow *window() const { return m_window; }
    FFTEditorState *state() const { return m_state; }
    FFTEditorView *view() const { return m_view; }
    FFTEditorMenu *menu() const { return m_menu; }
    const std::shared_ptr<FFTEditSession> &session() const { return m_session; }
    const QString &objectID() const { return m_objectID; }
    const QString &objectName() const { return m_objectName; }

    bool replaceSession(std::shared_ptr<FFTEditSession> session);
    void save();
    void revertToSaved();
    void exportFFTFile();
    void exportAudioPreview();
    /// What Space and the play button do: nothing until the preview exists.
    void togglePlay();
    /// The close question; true lets the window close.
    bool windowShouldClose();
    void discard();
    void enforceMinimumSize();
    double minimumContentHeight(double contentWidth);
    double screenContentHeight() const;

    bool needsSettling() const override;
    bool settleBeforeDocumentClose() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FFTEditorWindowController(TesselDocument &document, std::shared_ptr<FFTEditSession> session, QString objectName,
        bool removeObjectOnDiscard);
    void windowWillClose();
    bool handleKey(QKeyEvent *event, bool perform);

    QString m_objectID;
    QString m_objectName;
    std::shared_ptr<FFTEditSession> m_session;
    QPointer<TesselDocument> m_document;
    bool m_removeObjectOnDiscard = false;
    QPointer<QMainWindow> m_window;
    FFTEditorState *m_state = nullptr;
    FFTEditorView *m_view = nullptr;
    FFTEditorMenu *m_menu = nullptr;
    bool m_closing = false;

    friend class FFTEditorWindow;
};
