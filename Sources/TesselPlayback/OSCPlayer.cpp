/*
 * Sends playable events as OSC messages over UDP. schedule checks the event, encodes its message,
 * obtains a connected socket for the destination and queues the bytes on a send thread, one
 * datagram per message or automation point. Sockets are cached by host and port in a shared
 * Sockets object; host names are looked up on the global thread pool, so the scheduling thread
 * waits only briefly. Queued items hold bare descriptors, which is why a cached socket stays open
 * until the send thread has ended.
 */
#include "TesselPlayback/OSCPlayer.h"

#include "TesselPlayback/TesselAutomationPoint.h"
#include "TesselPlayback/TesselTransportClock.h"

#include <TesselCore/TCValue.h>
#include <TesselPluginAPI/Registries/TesselInspectorChoiceRegistry.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QThreadPool>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(oscPlayerLog, "de.dravolt.tessel.playback")

void log(const QString &line)
{
    qCInfo(oscPlayerLog).noquote() << line;
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// One resolver for the whole process. It is read without a lock, by pool threads as well, so it
// has to be set before events are scheduled.
OSCPlayer::Resolver &injectedResolver()
{
    static OSCPlayer::Resolver resolver;
    return resolver;
}

// An injected resolver replaces connectedSocket for numeric hosts and for names alike.
std::optional<int> resolve(const QString &host, quint16 port, bool numericOnly)
{
    if (const auto &resolver = injectedResolver())
        return resolver(host, port, numericOnly);
    return OSCPlayer::connectedSocket(host, port, numericOnly);
}

bool isNumber(const TCValue *value)
{
    return value && (value->isNumber() || value->isBoolean());
}

std::optional<QString> textAt(const TCDictionary &values, QAnyStringView key)
{
    const TCValue *value = values.find(key);
    if (!value || !value->isText())
        return std::nullopt;
    return value->text();
}

/// The value of "oscValue" when it is a number or a non-empty text.
std::optional<TCValue> encodableValue(const TCDictionary &values)
{
    const TCValue *value = values.find(u"oscValue");
    // An empty text counts as missing, although oscString could encode it.
    if (isNumber(value) || (value && value->isText() && !value->text().isEmpty()))
        return *value;
    return std::nullopt;
}

QString numberText(const TCValue &value)
{
    return value.debugDescription();
}

} // namespace

/// The sockets by destination key and the name lookups under way. Lookups hold it weakly, so a
/// lookup that outlives its player closes what it made.
struct OSCPlayer::Sockets
{
    // Guards the three containers below, which the scheduling thread and the pool's lookups both
    // use.
    std::mutex lock;
    // Owns the descriptors, which are closed only by the destructor.
    QHash<QString, int> sockets;
    // One entry for each lookup under way, so that later events for the same destination wait for
    // it and start no second one.
    QHash<QString, std::shared_ptr<std::counting_semaphore<>>> lookups;
    // Destinations whose lookup failed. They are refused from then on without another try.
    QSet<QString> unreachable;

    ~Sockets()
    {
        for (const int descriptor : std::as_const(sockets))
            ::close(descriptor);
    }
    // Takes ownership of the descriptor and returns the one to use. If the key already has a
    // socket, the new one is closed, because queued items may still hold the old descriptor.
    int keep(int descriptor, const QString &key)
    {
        std::lock_guard guard(lock);
        if (const auto found = sockets.constFind(key); found != sockets.cend()) {
            ::close(descriptor);
            return *found;
        }
        sockets.insert(key, descriptor);
        return descriptor;
    }
};

const QStringList OSCPlayer::oscTypeChoices
    = {QStringLiteral("auto"), QStringLiteral("i"), QStringLiteral("f"), QStringLiteral("d"), QStringLiteral("s")};

// An empty resolver brings connectedSocket back.
void OSCPlayer::setResolver(Resolver resolver)
{
    injectedResolver() = std::move(resolver);
}

// Returns a UDP socket connected to the first address that accepts one; the caller has to close
// it. Connecting UDP sends nothing and only fixes the peer, so success does not show that anyone
// is listening.
std::optional<int> OSCPlayer::connectedSocket(const QString &host, quint16 port, bool numericOnly)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    // With the numeric flags getaddrinfo only parses the text and fails at once on a name. Without
    // them it may block on a name lookup.
    hints.ai_flags = numericOnly ? (AI_NUMERICHOST | AI_NUMERICSERV) : 0;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return std::nullopt;
    std::optional<int> connected;
    // Goes on to the next address when a socket cannot be made or connected, for example when a
    // host has an IPv6 address but the machine has no route to it.
    for (addrinfo *address = found; address && !connected; address = address->ai_next) {
        const int descriptor = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (descriptor < 0)
            continue;
        if (::connect(descriptor, address->ai_addr, address->ai_addrlen) == 0)
            connected = descriptor;
        else
            ::close(descriptor);
    }
    freeaddrinfo(found);
    return connected;
}

OSCPlayer::OSCPlayer(const TesselTransportClock &clock, HostClock hostClock)
    : m_clock(clock)
    , m_sendThread(QStringLiteral("tessel.osc-send"), QStringLiteral("OSCSendThread: "), std::move(hostClock))
    , m_sockets(std::make_shared<Sockets>())
{ }

OSCPlayer::~OSCPlayer()
{
    // The thread ends before the sockets its items send on are closed.
    m_sendThread.shutDown();
}

void OSCPlayer::stop()
{
    if (!m_started)
        return;
    // The sockets and finished lookups are kept, so a restarted player reaches the same
    // destinations without resolving them again.
    m_sendThread.removeAll();
    m_started = false;
}

bool OSCPlayer::canPlay(const PlayableEvent &event)
{
    return missingRequirements(event)->isEmpty();
}

std::optional<QStringList> OSCPlayer::missingRequirements(const PlayableEvent &event)
{
    QStringList missing;
    if (!m_started)
        missing.push_back(QStringLiteral("a started OSC socket"));
    missing += missingEventRequirements(event);
    return missing;
}

QStringList OSCPlayer::missingEventRequirements(const PlayableEvent &event)
{
    const TCDictionary &values = event.values();
    QStringList missing;
    const TCValue *port = values.find(u"oscPort");
    if (!isNumber(port))
        missing.push_back(QStringLiteral("\"oscPort\""));
    else if (const double number = port->realValue(); !(number >= 1 && number < 65536))
        missing.push_back(QStringLiteral("an \"oscPort\" in 1-65535 (got ") + numberText(*port) + u')');
    const std::optional<QString> address = textAt(values, u"oscAddress");
    if (!address)
        missing.push_back(QStringLiteral("\"oscAddress\""));
    else if (!address->startsWith(u'/'))
        missing.push_back(
            QStringLiteral("an \"oscAddress\" starting with \"/\" (got \"") + *address + QStringLiteral("\")"));
    const std::optional<QString> type = textAt(values, u"oscType");
    // A type that is not a text reads as absent and therefore as automatic. After an unknown one
    // the check ends, as no value can be tested against it.
    if (type && !argumentType(type)) {
        missing.push_back(QStringLiteral("an \"oscType\" of i, f, d or s (got \"") + *type + QStringLiteral("\")"));
        return missing;
    }
    const std::optional<TCValue> value = encodableValue(values);
    if (!value)
        missing.push_back(QStringLiteral("an \"oscValue\" that can be encoded (a number or a string)"));
    else if (!encodeMessage(QStringLiteral("/"), *value, type))
        missing.push_back(QStringLiteral("a numeric \"oscValue\" for \"oscType\" ") + type.value_or(QString()));
    return missing;
}

void OSCPlayer::registerInspectorChoices()
{
    TesselInspectorChoiceRegistry::registerChoices(oscTypeChoices, QStringLiteral("oscType"), QString());
}

std::optional<QString> OSCPlayer::schedule(const PlayableEvent &event)
{
    const TCDictionary &values = event.values();
    // Works out the missing parts again for the message, so both refusals below share it. An empty
    // list means that only the encoding failed.
    const auto refuse = [&] {
        const QStringList missing = *missingRequirements(event);
        const QString reason = missing.isEmpty() ? QStringLiteral("couldn't encode its message")
                                                 : QStringLiteral("missing ") + missing.join(QStringLiteral(", "));
        log(QString::asprintf(
            "OSCPlayer: can't schedule %s — %s.", utf8(event.objectID()).constData(), utf8(reason).constData()));
        return reason;
    };
    if (!missingRequirements(event)->isEmpty())
        return refuse();
    // The dereferences here rely on the check above, which has found port, address and value
    // present and usable.
    const quint16 port = quint16(values.find(u"oscPort")->realValue());
    const QString address = *textAt(values, u"oscAddress");
    const TCValue value = *encodableValue(values);
    const std::optional<QString> type = textAt(values, u"oscType");
    const std::optional<QByteArray> message = encodeMessage(address, value, type);
    if (!message)
        return refuse();
    // Without "oscIPAddress" the message goes to this machine.
    const QString host = textAt(values, u"oscIPAddress").value_or(QStringLiteral("127.0.0.1"));

    const double now = m_clock.currentTime();
    // Tested before socketFor, so a late event neither starts a lookup nor waits for one. Up to
    // one millisecond of lateness is let through and sent at once.
    if (event.time() < now - 0.001) {
        const QString reason = QString::asprintf("too late (now %.2fs)", now);
        log(QString::asprintf(
            "OSCPlayer: skipping %s — %s.", utf8(event.objectID()).constData(), utf8(reason).constData()));
        return reason;
    }
    const double delay = std::max(0.0, event.time() - m_clock.currentTime());
    const std::optional<int> socket = socketFor(host, port);
    // A lookup may still be running, so the same destination can succeed for a later event.
    if (!socket) {
        const QString reason = QStringLiteral("can't reach %1:%2 (yet)").arg(host).arg(port);
        log(QString::asprintf(
            "OSCPlayer: can't schedule %s — %s.", utf8(event.objectID()).constData(), utf8(reason).constData()));
        return reason;
    }
    const std::uint64_t base = m_sendThread.deadlineAfter(m_sendThread.now(), delay);
    const int descriptor = *socket;
    // Takes the bytes by value and moves them into the closure, which outlives this call.
    const auto sendAt = [&](std::uint64_t deadline, QByteArray bytes) {
        m_sendThread.enqueue(deadline, [descriptor, bytes = std::move(bytes)] {
            ::send(descriptor, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL);
        });
    };
    // Points replace the single value; each is encoded as a number with the event's own type.
    if (const auto points = tesselAutomationPoints(event, QStringLiteral("oscValue"))) {
        int handed = 0;
        for (const TesselAutomationPoint &point : *points) {
            std::optional<QByteArray> encoded = encodeMessage(address, TCValue(point.value), type);
            // The types f and d would encode NaN, so it is tested separately.
            if (!encoded || std::isnan(point.value))
                continue;
            // All points count from the same base, which keeps their spacing: an offset of 0.25 is
            // due a quarter of a second after the start. A negative offset falls on the start.
            sendAt(base + TimedSendThread::ticks(std::max(0.0, point.offset), m_sendThread.timeBase()),
                std::move(*encoded));
            ++handed;
        }
        log(QString::asprintf("OSCPlayer: scheduled %s to %s:%d — %d automation points over %.3fs, starting in %.3fs.",
            utf8(address).constData(), utf8(host).constData(), int(port), handed, event.duration(), delay));
        return std::nullopt;
    }
    sendAt(base, *message);
    log(QString::asprintf("OSCPlayer: scheduled %s = %s to %s:%d, in %.3fs.", utf8(address).constData(),
        utf8(value.isText() ? value.text() : numberText(value)).constData(), utf8(host).constData(), int(port), delay));
    return std::nullopt;
}

// Tries the cache, then the host as a numeric address, then a lookup on the pool with a wait of at
// most 50 ms. nullopt means that the destination failed or is not known yet.
std::optional<int> OSCPlayer::socketFor(const QString &host, quint16 port)
{
    const QString key = host + u':' + QString::number(port);
    {
        std::lock_guard guard(m_sockets->lock);
        if (const auto found = m_sockets->sockets.constFind(key); found != m_sockets->sockets.cend())
            return *found;
        if (m_sockets->unreachable.contains(key))
            return std::nullopt;
    }
    // Numeric hosts need no name lookup, so they are resolved right here and never depend on the
    // pool.
    if (const std::optional<int> numeric = resolve(host, port, true))
        return m_sockets->keep(*numeric, key);

    std::shared_ptr<std::counting_semaphore<>> lookup;
    {
        std::lock_guard guard(m_sockets->lock);
        lookup = m_sockets->lookups.value(key);
        if (!lookup) {
            // Starts at zero, so waiters block until the lookup releases it.
            lookup = std::make_shared<std::counting_semaphore<>>(0);
            m_sockets->lookups.insert(key, lookup);
            // A strong reference would keep the sockets open for as long as a slow lookup runs.
            const std::weak_ptr<Sockets> weak = m_sockets;
            QThreadPool::globalInstance()->start([weak, lookup, host, port, key] {
                // May block for long, so no lock is held meanwhile.
                const std::optional<int> socket = resolve(host, port, false);
                const std::shared_ptr<Sockets> sockets = weak.lock();
                // The player is gone and nobody else knows this descriptor, so it is closed here.
                if (!sockets) {
                    if (socket)
                        ::close(*socket);
                    lookup->release();
                    return;
                }
                {
                    std::lock_guard inner(sockets->lock);
                    if (socket)
                        sockets->sockets.insert(key, *socket);
                    else
                        sockets->unreachable.insert(key);
                    // Removed under the same lock that stores the result, so other threads see
                    // either the running lookup or its outcome.
                    sockets->lookups.remove(key);
                }
                // Released after the result is stored, so that a waiter who wakes up finds it.
                lookup->release();
            });
        }
    }
    // Waits without the lock, which the lookup needs to store its result. On a timeout the lookup
    // goes on, and a later event can use what it finds.
    if (!lookup->try_acquire_for(std::chrono::milliseconds(50)))
        return std::nullopt;
    // Hands the permit on, so everyone else waiting for this lookup gets through as well.
    lookup->release();
    std::lock_guard guard(m_sockets->lock);
    // Finds nothing when the lookup ended in failure.
    if (const auto found = m_sockets->sockets.constFind(key); found != m_sockets->sockets.cend())
        return *found;
    return std::nullopt;
}
