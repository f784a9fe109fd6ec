#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;
class TesselDocument;

/// Keeps a document window's frame in the document: records it on every move, resize and
/// full-screen change (in full screen the last windowed frame stays, flagged), and a turn after
/// the first show restores the saved frame once onto today's screens, then full screen. The
/// saved form has its origin at the bottom left of the primary screen, y at the bottom edge.
/// Recording marks nothing edited; the frame reaches the file with the next save.
class DocumentWindowFrameProbe : public QObject
{
    Q_OBJECT

public:
    DocumentWindowFrameProbe(QWidget &window, TesselDocument &document);

    /// Writes the window's frame into the document now (unless a restore is pending).
    void record();
    /// Applies the saved frame once; later calls only record.
    void restore();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_window;
    QPointer<TesselDocument> m_document;
    bool m_restoreQueued = false;
};
