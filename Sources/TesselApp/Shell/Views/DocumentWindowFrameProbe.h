#pragma once

#include <QtCore/QMargins>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>

#include <optional>

class QWidget;
class TesselDocument;

/// Keeps a document window's frame in the document: records it on every move, resize and
/// full-screen change (in full screen the last windowed frame stays, flagged), and a turn after
/// the first show restores the saved frame once onto today's screens, then full screen (leaving it,
/// the window takes the saved frame). A window
/// manager may frame the window only after that: the restored frame is applied again when the
/// decorations change, until the frame a user sees is the saved one or a command places the
/// window. The saved form has its origin at the bottom left of the primary screen, y at the bottom
/// edge. Recording marks nothing edited; the frame reaches the file with the next save.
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
    QMargins decoration() const;
    void applyFrame(const QRect &frame);
    void followRestoredFrame();
    /// Gives a window that opened straight into full screen the saved windowed frame as it leaves.
    void leaveFullScreenForSavedFrame();
    void noteWholeFullScreen();

    QWidget &m_window;
    QPointer<TesselDocument> m_document;
    bool m_restoreQueued = false;
    /// The restored frame while the window manager may still change the decorations around it, and
    /// the decorations it was applied with.
    std::optional<QRect> m_restoredFrame;
    QMargins m_restoredWith;
    /// The saved windowed frame of a window that opened full screen, until it first leaves it.
    std::optional<QRect> m_windowedFrame;
    bool m_shownWholeFullScreen = false;
    bool m_applying = false;
};
