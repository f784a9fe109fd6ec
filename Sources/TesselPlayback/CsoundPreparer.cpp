/*
 * Compiles Csound patches ahead of Play on a serial queue and keeps at most one finished result. A
 * request records the wanted key and queues a compile, whose result is stored only while that key
 * is still the wanted one. Taking drains the queue, empties the slot and hands the result over if
 * its key matches. m_lock guards the key, the slot and the counter; the compile itself runs
 * without it.
 */
#include "TesselPlayback/CsoundPreparer.h"

#include "TesselPlayback/CsoundIncludeSafety.h"
#include "TesselPlayback/CsoundOrchestraParser.h"

#include <TesselCsound/TesselCsoundEngine.h>

#include <atomic>

namespace {

// Atomic because compile is static and can run on the queue and on a caller's thread at once.
std::atomic<qint64> nextSerial{1};

} // namespace

QString CsoundPreparer::turnOffInstrumentSource()
{
    // p4 is the instance to end; unless p5 equals the key, the instrument only ends itself. Mode 4
    // of turnoff2 matches the fractional number exactly, so p4 = 5.002 leaves 5.003 sounding, and
    // the last 1 lets the release play.
    static const QString source = QStringLiteral("\ninstr %1\n  if p5 == %2 then\n    turnoff2 p4, 4, 1\n  endif\n"
                                                 "  turnoff\nendin\n")
                                      .arg(QLatin1StringView(turnOffInstrumentName))
                                      .arg(turnOffKey);
    return source;
}

QString CsoundPreparer::tooLargeMessage()
{
    return QStringLiteral("Tessel: the patch with its included files and macros is larger than Tessel reads "
                          "(32 MiB); it was not compiled.");
}

CsoundPreparer::CsoundPreparer() = default;

CsoundPreparer::~CsoundPreparer()
{
    m_queue.shutdown();
}

void CsoundPreparer::prepare(const Key &key)
{
    if (!TesselCsoundEngine::isAvailable())
        return;
    {
        std::lock_guard lock(m_lock);
        if (m_requested == key)
            return;
        m_requested = key;
    }
    // If A and then B are requested quickly, A's compile still runs and counts, but its result is
    // dropped because m_requested is already B.
    m_queue.async([this, key] {
        std::shared_ptr<Prepared> result = compile(key);
        std::lock_guard lock(m_lock);
        ++m_compiles;
        if (m_requested == key)
            m_ready = std::move(result);
    });
}

std::shared_ptr<CsoundPreparer::Prepared> CsoundPreparer::take(const Key &key)
{
    // Must come before the lock: the queued blocks take m_lock themselves, so waiting while
    // holding it would deadlock.
    waitUntilIdle();
    std::shared_ptr<Prepared> taken;
    {
        std::lock_guard lock(m_lock);
        taken = std::move(m_ready);
        m_ready.reset();
        // Otherwise prepare would see the same key as already requested and not compile it again.
        m_requested.reset();
    }
    if (taken && taken->key == key)
        return taken;
    return nullptr;
}

void CsoundPreparer::waitUntilIdle()
{
    m_queue.sync([] {});
}

int CsoundPreparer::compileCount() const
{
    std::lock_guard lock(m_lock);
    return m_compiles;
}

std::optional<CsoundPreparer::Key> CsoundPreparer::requestedKey() const
{
    std::lock_guard lock(m_lock);
    return m_requested;
}

std::shared_ptr<CsoundPreparer::Prepared> CsoundPreparer::compile(const Key &key)
{
    auto prepared = std::make_shared<Prepared>();
    prepared->key = key;
    prepared->engine = TesselCsoundEngine::create();
    prepared->serial = nextSerial.fetch_add(1);

    // Includes and macros that grow without bound never reach Csound.
    if (CsoundOrchestraParser::parseInstruments(key.source, key.fileURL.value_or(QString()), key.includeDirs)
            .limitReached) {
        prepared->messages << tooLargeMessage();
        return prepared;
    }

    // Shared with the callback, which thus never refers to locals of this function.
    auto messagesLock = std::make_shared<std::mutex>();
    auto messages = std::make_shared<QStringList>();
    prepared->engine->setOnMessage([messagesLock, messages](const QString &text) {
        std::lock_guard lock(*messagesLock);
        *messages << text;
    });
    for (const QString &folder : key.includeDirs)
        if (!folder.isEmpty())
            prepared->engine->setOption(QStringLiteral("--env:INCDIR+=") + folder);
    const CsoundIncludeSafety::Prepared safe
        = CsoundIncludeSafety::prepare(key.source, key.fileURL.value_or(QString()), key.includeDirs);
    // Compiled only: starting runs the patch's header code (system_i among it), which waits for Play.
    prepared->compiled = prepared->engine->compileOrchestra(safe.source + turnOffInstrumentSource());
    prepared->engine->setOnMessage(nullptr);
    std::lock_guard lock(*messagesLock);
    if (const std::optional<QString> note = safe.note())
        prepared->messages << *note;
    prepared->messages << *messages;
    return prepared;
}
