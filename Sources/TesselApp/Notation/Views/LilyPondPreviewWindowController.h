#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class LilyPondPreviewEngine;
class LilyPondPreviewPane;
class QWidget;
class TesselDocument;

/// The detached "Notation Preview" window: one per document, over the document window's engine;
/// while it is open the engine is detached and the window's own pane hides. Closing it (its close
/// button, the pane's return button, or the document closing) brings the pane back. Main thread.
class LilyPondPreviewWindowController : public QObject
{
    Q_OBJECT

public:
    /// Opens or brings forward the document's window.
    static LilyPondPreviewWindowController *show(TesselDocument &document, LilyPondPreviewEngine &engine);
    /// The document's open window's controller, or none.
    static LilyPondPreviewWindowController *forDocument(const TesselDocument &document);

    QWidget *window() const { return m_window; }
    LilyPondPreviewPane *pane() const { return m_pane; }

private:
    LilyPondPreviewWindowController(TesselDocument &document, LilyPondPreviewEngine &engine);
    ~LilyPondPreviewWindowController() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closed();

    QPointer<TesselDocument> m_document;
    QPointer<LilyPondPreviewEngine> m_engine;
    QPointer<QWidget> m_window;
    LilyPondPreviewPane *m_pane = nullptr;
};
