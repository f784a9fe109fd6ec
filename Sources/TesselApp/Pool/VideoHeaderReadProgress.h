#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include <optional>

/// The entry of one video header read in the list of long tasks, shown only once the read has
/// taken longer than a moment so that quick reads do not flicker there. Main thread only.
class VideoHeaderReadProgress : public QObject
{
    Q_OBJECT

public:
    static constexpr int revealMilliseconds = 300;
    /// "Reading the video…"
    static const QString message;

    explicit VideoHeaderReadProgress(const QString &fileName);
    ~VideoHeaderReadProgress() override;

    /// Stops the reveal and removes the entry when it is shown; later calls do nothing.
    void finish();

    const std::optional<QUuid> &progressID() const { return m_progressID; }
    const QTimer &reveal() const { return m_reveal; }

private:
    QString m_fileName;
    std::optional<QUuid> m_progressID;
    QTimer m_reveal;
};
