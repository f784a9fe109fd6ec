#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class LogWindowView;
class QWidget;
class TesselDocument;

/// The log window of one document: its four logs in the kit's tabbed log view, the tab being the
/// document's `logWindowTab`. One per open document; it closes with its document, and closing it
/// sets the tab to none, so the next request for a tab opens it again.
class LogWindowController : public QObject
{
    Q_OBJECT

public:
    /// Shows the document's log window, making it on first use, and brings it forward.
    static LogWindowController &show(TesselDocument &document);
    /// The document's controller while its window is open.
    static LogWindowController *existing(const TesselDocument &document);

    QWidget *window() const { return m_window; }
    LogWindowView *view() const { return m_view; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LogWindowController(TesselDocument &document);
    void refresh();

    QPointer<TesselDocument> m_document;
    QPointer<QWidget> m_window;
    LogWindowView *m_view = nullptr;
};
