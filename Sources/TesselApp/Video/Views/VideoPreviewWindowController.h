#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class TesselAudioHost;
class TesselDocument;
class TesselPreferences;
class VideoPreviewView;

/// The "Video Preview" window of one document: one per document, kept while it is open, closed
/// with its document. X11 has no content-aspect hint, so the window takes any shape and the canvas
/// letterboxes inside it.
class VideoPreviewWindowController : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize contentSize{480, 270};
    static constexpr QSize smallestSize{160, 90};

    /// Opens the document's preview window, or brings the open one forward.
    static VideoPreviewWindowController *show(
        TesselDocument &document, TesselAudioHost *audioHost, TesselPreferences *preferences);
    /// The document's open preview window, if any.
    static VideoPreviewWindowController *openFor(const TesselDocument &document);

    ~VideoPreviewWindowController() override;

    TesselDocument *document() const;
    VideoPreviewView &view() const { return *m_view; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    VideoPreviewWindowController(TesselDocument &document, TesselAudioHost *audioHost, TesselPreferences *preferences);
    void forget();

    QPointer<TesselDocument> m_document;
    const TesselDocument *m_key = nullptr;
    VideoPreviewView *m_view = nullptr;
};
