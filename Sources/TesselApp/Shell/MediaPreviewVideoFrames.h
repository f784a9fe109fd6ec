#pragma once

#include <QtCore/QFutureWatcher>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>
#include <optional>

class TesselVideoFrameSource;

/// The preview window's movie pictures: the frame at a position, decoded on the global pool, one
/// request at a time (the newest waiting one follows).
class MediaPreviewVideoFrames : public QObject
{
    Q_OBJECT

public:
    /// Pictures fit inside this box.
    static constexpr int maximumWidth = 960;
    static constexpr int maximumHeight = 540;

    /// No frames when the file has no video track.
    explicit MediaPreviewVideoFrames(const QString &path, QObject *parent = nullptr);
    ~MediaPreviewVideoFrames() override;

    bool hasVideo() const { return m_source != nullptr; }
    /// Seconds; NaN when the file declares none.
    double duration() const;
    void requestFrame(double seconds);
    /// Waits for the running decode (tests).
    void waitForFinished();

signals:
    void frameReady(const QImage &frame);

private:
    void startDecode(double seconds);

    QString m_path;
    std::shared_ptr<TesselVideoFrameSource> m_source;
    QFutureWatcher<QImage> m_watcher;
    std::optional<double> m_pending;
    /// From a decode's start until its finished signal is handled.
    bool m_decoding = false;
    double m_lastTime = -1;
};
