#pragma once

#include <TesselCore/TCSerialQueue.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <mutex>
#include <optional>

class TesselCsoundEngine;

/// Compiles the document's Csound patch ahead of playback on a background queue, into an engine
/// that the Csound player takes when it asks for exactly that patch, and starts. One per document.
/// Nothing of the patch runs here: a compile before the start reads and checks it only.
class CsoundPreparer
{
public:
    struct Key
    {
        QString source;
        std::optional<QString> fileURL;
        /// The patch file's folder first, then the patch's own include folders; empty entries count.
        QStringList includeDirs;
        friend bool operator==(const Key &, const Key &) = default;
    };

    struct Prepared
    {
        Key key;
        std::shared_ptr<TesselCsoundEngine> engine;
        bool compiled = false;
        /// Set by the player, which starts the engine.
        bool started = false;
        QStringList messages;
        qint64 serial = 0;
    };

    /// The instrument that turns off one instance of a strip's events; compiled into every patch.
    static constexpr const char *turnOffInstrumentName = "TesselTurnOffStrip";
    static constexpr qint64 turnOffKey = 4817263;
    static QString turnOffInstrumentSource();
    /// The first message of a patch that grows past what Tessel reads; such a patch is not compiled.
    static QString tooLargeMessage();

    CsoundPreparer();
    ~CsoundPreparer();

    /// Asks for a background compile of `key`; returns at once. Nothing when Csound is not available
    /// or the same key is already requested.
    void prepare(const Key &key);
    /// Waits for the compiles already queued, then hands over the ready result when its key is `key`.
    /// Always leaves the preparer empty.
    std::shared_ptr<Prepared> take(const Key &key);
    void waitUntilIdle();
    int compileCount() const;
    /// The key of the latest request not yet taken.
    std::optional<Key> requestedKey() const;

    /// Compiles `key` on a new engine on the calling thread.
    static std::shared_ptr<Prepared> compile(const Key &key);

private:
    TCSerialQueue m_queue{QStringLiteral("Tessel Csound preparation")};
    mutable std::mutex m_lock;
    std::optional<Key> m_requested;
    std::shared_ptr<Prepared> m_ready;
    int m_compiles = 0;
};
