#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <optional>

class MediaPreviewPlayerView;
class TesselAudioHost;
class QWidget;

/// The application's one floating preview window: a player for sound and movie files, otherwise a
/// read-only look at the file. Every preview replaces the last; closing the window stops it.
class MediaPreviewWindowController : public QObject
{
    Q_OBJECT

public:
    static constexpr QSize contentSize{520, 380};

    static MediaPreviewWindowController &shared();

    /// False, showing nothing, for an empty path, a missing file or a folder.
    bool show(const QString &path, const std::optional<QString> &title = std::nullopt);
    /// Stops and removes the current preview.
    void stop();
    /// Closes the window (which stops the preview) when it is open.
    void close();
    /// Audio and video by the MIME type the file's name gives.
    static bool isPlayable(const QString &path);

    QWidget &window();
    /// The view showing, or none.
    QWidget *previewView() const { return m_previewView.data(); }
    /// The player of the view showing, or none.
    MediaPreviewPlayerView *playerView() const;
    /// Where the previews play: the application's output, handed in beside the Players menu; none plays nothing.
    void setAudioHost(TesselAudioHost *host) { m_host = host; }

private:
    MediaPreviewWindowController() = default;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_previewView;
    TesselAudioHost *m_host = nullptr;
};
