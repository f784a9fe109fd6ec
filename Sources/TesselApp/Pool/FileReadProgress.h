#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <optional>

/// The entry of a background read of files (a video's header, the files of a drop) in the list of
/// long tasks, shown only once the read has taken longer than a moment so that quick reads do not
/// flicker there. Main thread only, but for the counter `counter()` hands to the worker.
class FileReadProgress : public QObject
{
    Q_OBJECT

public:
    static constexpr int revealMilliseconds = 300;
    /// "Reading the video…"
    static const QString message;

    explicit FileReadProgress(const QString &fileName, const QString &shownMessage = message);
    ~FileReadProgress() override;

    /// Stops the reveal and removes the entry when it is shown; later calls do nothing.
    void finish();
    /// What a worker calls, on any thread, with how many of the files it has read; the entry shows
    /// the count once revealed, at most every 50 ms and always the last file. Safe after `finish`.
    std::function<void(qint64 completed, qint64 total)> counter() const;
    /// Gives the entry a Cancel button that runs `handler` on the main thread, once.
    void setCancel(std::function<void()> handler);

    std::optional<QUuid> progressID() const;
    const QTimer &reveal() const { return m_reveal; }

private:
    struct Shown;
    QString m_fileName;
    QString m_message;
    std::shared_ptr<Shown> m_shown;
    std::function<void()> m_cancel;
    QTimer m_reveal;
};
