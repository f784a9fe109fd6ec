/*
 * Keeps a property-list settings file in memory, answers reads from there and writes changes back
 * in the background. A write changes m_values, notes its key in m_unflushedKeys and starts a
 * timer, whose timeout hands flush() to a one-thread pool. A file watcher reports changes made by
 * others; they are merged in, with unflushed keys winning. Values given as program arguments lie
 * over the stored ones on reads and are not saved. Locks are taken in the order m_flushMutex, then
 * m_lock: the first guards m_knownSignature, the second the values and the pending keys.
 */
#include "TesselUserDefaults.h"

#include "TCFiles.h"
#include "TCFilesInternal.h"
#include "TCNumberFormatting.h"
#include "TCPropertyList.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QLoggingCategory>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcUserDefaults, "de.dravolt.tessel.preferences")

namespace {

// Outside writers often create a temporary file and rename it: wait for the folder to settle.
constexpr int reloadDelayMilliseconds = 30;

// A power of two, so the double is exact: range tests use it as an exclusive upper bound and its
// negative, which is INT64_MIN, as an inclusive lower one.
constexpr double twoToThe63 = 9223372036854775808.0;

std::mutex &standardMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<TesselUserDefaults> &standardSlot()
{
    static std::shared_ptr<TesselUserDefaults> store;
    return store;
}

// Swaps the store out under the lock and lets go of it after the lock is released, so that a
// destructor writing to disk does not run while standardMutex is held. With an empty slot it does
// nothing.
void releaseStandardAtExit()
{
    std::shared_ptr<TesselUserDefaults> store;
    {
        std::lock_guard lock(standardMutex());
        store.swap(standardSlot());
    }
    // The last owner's destructor flushes while the application object still exists.
}

bool onThreadOf(const QObject *object)
{
    return QThread::currentThread() == object->thread();
}

} // namespace

TesselUserDefaults::TesselUserDefaults(const QString &absolutePath, QObject *parent)
    : QObject(parent)
    , m_path(QFileInfo(absolutePath).absoluteFilePath())
    , m_writer(std::make_unique<QThreadPool>())
{
    // With one thread, background flushes run one after another in the order they were queued.
    m_writer->setMaxThreadCount(1);
    if (QFileInfo(absolutePath).isRelative())
        qCWarning(lcUserDefaults) << "Settings store path" << absolutePath << "is not absolute; using" << m_path;
    // Runs without m_lock, which is fine only here: no other thread can know the object yet.
    loadInitially();

    // Timers and the watcher belong to the main thread: a store first opened on a worker moves there.
    QCoreApplication *application = QCoreApplication::instance();
    // Qt refuses to move an object that has a parent, and moveToThread must be called from the
    // object's current thread, which is this one since the object was just made here.
    if (application && !parent && thread() != application->thread())
        moveToThread(application->thread());
    // Children must be created on their parent's thread, so this waits until after the move. For a
    // store opened on a worker it runs queued, and until the main event loop reaches it there are
    // no timers and no watcher; the methods that use them test for null.
    auto setUp = [this] {
        m_flushTimer = new QTimer(this);
        m_flushTimer->setSingleShot(true);
        m_flushTimer->setInterval(flushDelayMilliseconds);
        connect(m_flushTimer, &QTimer::timeout, this, &TesselUserDefaults::flushInBackground);
        m_reloadTimer = new QTimer(this);
        m_reloadTimer->setSingleShot(true);
        m_reloadTimer->setInterval(reloadDelayMilliseconds);
        connect(m_reloadTimer, &QTimer::timeout, this, &TesselUserDefaults::reloadIfChangedOutside);
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TesselUserDefaults::folderChanged);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &TesselUserDefaults::folderChanged);
        if (QCoreApplication *app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, &TesselUserDefaults::flushLogging);
        watchFolder();
        // A worker may already have written before the timer existed; this starts the flush for
        // those keys.
        if (hasPendingChanges())
            m_flushTimer->start();
    };
    if (onThreadOf(this))
        setUp();
    else
        QMetaObject::invokeMethod(this, setUp, Qt::QueuedConnection);
}

// Queued flushes hold a bare pointer to this object, so the pool is drained before the members go.
// The last flush then runs on the destroying thread and picks up whatever is still pending.
TesselUserDefaults::~TesselUserDefaults()
{
    m_writer->waitForDone();
    flushLogging();
}

// Runs on the timer's thread and only queues the work, so that encoding and disk access do not
// block the event loop.
void TesselUserDefaults::flushInBackground()
{
    m_writer->start([this] { flushLogging(); });
}

void TesselUserDefaults::flushLogging()
{
    TesselError error;
    if (!flush(&error))
        qCWarning(lcUserDefaults).noquote() << error.message() << "The settings stay unsaved for now.";
}

QString TesselUserDefaults::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tessel/de.dravolt.tessel.plist");
}

// Made on first use and never deleted, so stores that go late in the shutdown can still reach it.
// It moves to the application's thread only if an application object exists at that first call.
TesselUserDefaultsNotifier &TesselUserDefaults::notifier()
{
    static TesselUserDefaultsNotifier *const instance = [] {
        auto *notifier = new TesselUserDefaultsNotifier;
        if (QCoreApplication *application = QCoreApplication::instance())
            notifier->moveToThread(application->thread());
        return notifier;
    }();
    return *instance;
}

// The slot alone keeps the returned reference alive: after setStandard() has replaced the store it
// may dangle. Code that can overlap with such a change holds the pointer from standardStore()
// instead.
TesselUserDefaults &TesselUserDefaults::standard()
{
    return *standardStore();
}

// Opens the default file on first use. The lock is held during the load, so two threads that ask
// at once get the same store and the file is read once; the second waits.
std::shared_ptr<TesselUserDefaults> TesselUserDefaults::standardStore()
{
    std::lock_guard lock(standardMutex());
    std::shared_ptr<TesselUserDefaults> &slot = standardSlot();
    if (!slot) {
        slot = std::make_shared<TesselUserDefaults>(defaultPath());
        static std::once_flag registered;
        std::call_once(registered, [] { qAddPostRoutine(releaseStandardAtExit); });
    }
    return slot;
}

// Replaces the shared store; null empties the slot, and the next standardStore() then opens the
// default path afresh. The previous store is flushed after the lock is released, so its disk work
// does not hold up other callers, and it lives on as long as someone else owns it.
void TesselUserDefaults::setStandard(std::shared_ptr<TesselUserDefaults> store)
{
    std::shared_ptr<TesselUserDefaults> previous;
    {
        std::lock_guard lock(standardMutex());
        previous = std::exchange(standardSlot(), std::move(store));
        if (standardSlot()) {
            static std::once_flag registered;
            std::call_once(registered, [] { qAddPostRoutine(releaseStandardAtExit); });
        }
    }
    if (previous)
        previous->flushLogging();
}

std::shared_ptr<TesselUserDefaults> TesselUserDefaults::redirectStandardToSuite(const QString &absolutePath)
{
    auto store = std::make_shared<TesselUserDefaults>(absolutePath);
    setStandard(store);
    return store;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// Lets reads skip the mutex in the usual case of no overlay. It is set after the values, inside
// the lock, so a reader that sees true finds them in place.
std::atomic<bool> overlayInstalled{false};
std::mutex overlayMutex;
TCDictionary overlayValues; // guarded by overlayMutex

std::optional<TCValue> overlaid(const QString &key)
{
    if (!overlayInstalled.load(std::memory_order_acquire))
        return std::nullopt;
    std::lock_guard guard(overlayMutex);
    if (const TCValue *found = overlayValues.find(key))
        return *found;
    return std::nullopt;
}

} // namespace

// Guesses the type from the text, trying the narrowest first: "YES" gives a boolean, "12" an
// integer, "1e3" the real 1000, "abc" stays text. "1" becomes an integer rather than a boolean,
// which exactBool() still reads as true.
TCValue TesselUserDefaults::argumentValue(const QString &text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("yes") || lower == QLatin1String("true"))
        return TCValue(true);
    if (lower == QLatin1String("no") || lower == QLatin1String("false"))
        return TCValue(false);
    bool ok = false;
    const qlonglong integer = text.toLongLong(&ok);
    if (ok)
        return TCValue(integer);
    const double real = text.toDouble(&ok);
    if (ok)
        return TCValue(real);
    return TCValue(text);
}

// Takes "-key value" pairs out of the arguments and returns the others in order. From "-tempo 90
// song.x" the overlay gets tempo = 90 and "song.x" is returned. A lone "-", anything starting with
// "--" in key position and a key with nothing after it are returned as well. The argument after a
// key is taken unseen, so "-gain -6" gives gain = -6.
QStringList TesselUserDefaults::installArgumentOverlay(const QStringList &arguments)
{
    TCDictionary overlay;
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool isKey
            = argument.size() > 1 && argument.startsWith(QLatin1Char('-')) && !argument.startsWith(QLatin1String("--"));
        if (isKey && i + 1 < arguments.size()) {
            overlay.insert(TCKey(argument.mid(1)), argumentValue(arguments.at(i + 1)));
            ++i;
            continue;
        }
        rest.append(argument);
    }
    setArgumentOverlay(overlay);
    return rest;
}

// Replaces the whole overlay instead of adding to it; an empty dictionary switches it off.
void TesselUserDefaults::setArgumentOverlay(const TCDictionary &overlay)
{
    std::lock_guard guard(overlayMutex);
    overlayValues = overlay;
    overlayInstalled.store(!overlay.isEmpty(), std::memory_order_release);
}

TCDictionary TesselUserDefaults::argumentOverlay()
{
    std::lock_guard guard(overlayMutex);
    return overlayValues;
}

// The overlay wins for as long as it holds the key: a setValue() on that key is stored and
// flushed, yet reads go on returning the argument. The overlay's lock is released before m_lock is
// taken.
TCValue TesselUserDefaults::value(const QString &key) const
{
    if (std::optional<TCValue> given = overlaid(key))
        return *given;
    QReadLocker lock(&m_lock);
    return m_values.value(key);
}

bool TesselUserDefaults::contains(const QString &key) const
{
    if (overlaid(key))
        return true;
    QReadLocker lock(&m_lock);
    return m_values.contains(key);
}

// Lists stored keys only; a key given just as an argument is missing here although contains()
// reports it.
QStringList TesselUserDefaults::keys() const
{
    QReadLocker lock(&m_lock);
    return m_values.keys();
}

TCDictionary TesselUserDefaults::dictionaryRepresentation() const
{
    QReadLocker lock(&m_lock);
    return m_values;
}

// Converts nothing: a stored integer 7 gives no value here, while stringReading() makes "7" of it.
// The overlay counts too, so an argument "7", parsed as an integer, also gives none.
std::optional<QString> TesselUserDefaults::strictStringValue(const QString &key) const
{
    const TCValue stored = value(key);
    if (!stored.isText())
        return std::nullopt;
    return stored.text();
}

std::optional<QByteArray> TesselUserDefaults::dataValue(const QString &key) const
{
    const TCValue stored = value(key);
    if (!stored.isData())
        return std::nullopt;
    return stored.data();
}

// Accepts numbers only where they mean exactly true or false: 1 and 1.0 give true, 0 and 0.0 give
// false, while 2, 0.5 and the text "1" give no value.
std::optional<bool> TesselUserDefaults::exactBool(const TCValue &value)
{
    switch (value.type()) {
    case TCValueType::Boolean:
        return value.boolValue();
    case TCValueType::Integer:
        if (value.isUnsignedInteger())
            return std::nullopt;
        if (value.integerValue() == 0 || value.integerValue() == 1)
            return value.integerValue() == 1;
        return std::nullopt;
    case TCValueType::Real:
        if (value.realValue() == 0.0 || value.realValue() == 1.0)
            return value.realValue() == 1.0;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Converts only without loss: 3.0 gives 3, 3.5 gives no value. The range is tested before the
// cast, because casting a double outside the range of qint64 is undefined behaviour.
std::optional<qint64> TesselUserDefaults::exactInteger(const TCValue &value)
{
    switch (value.type()) {
    case TCValueType::Boolean:
        return value.boolValue() ? 1 : 0;
    case TCValueType::Integer:
        if (value.isUnsignedInteger())
            return std::nullopt;
        return value.integerValue();
    case TCValueType::Real: {
        const double real = value.realValue();
        // NaN fails both comparisons; infinities fail the range test.
        if (!(real >= -twoToThe63 && real < twoToThe63) || std::trunc(real) != real)
            return std::nullopt;
        return static_cast<qint64>(real);
    }
    default:
        return std::nullopt;
    }
}

// An integer passes only if it survives the way to double and back: 9007199254740992 (2^53) does,
// but 9007199254740993 rounds to that same double and gives no value.
std::optional<double> TesselUserDefaults::exactReal(const TCValue &value)
{
    switch (value.type()) {
    case TCValueType::Boolean:
        return value.boolValue() ? 1.0 : 0.0;
    case TCValueType::Real:
        return value.realValue();
    case TCValueType::Integer: {
        if (value.isUnsignedInteger()) {
            const std::uint64_t integer = value.unsignedIntegerValue();
            const double real = static_cast<double>(integer);
            // The upper bound is 2^64. It is tested first, since UINT64_MAX rounds up to it and
            // casting that back would be undefined.
            if (real >= 2.0 * twoToThe63 || static_cast<std::uint64_t>(real) != integer)
                return std::nullopt;
            return real;
        }
        const std::int64_t integer = value.integerValue();
        const double real = static_cast<double>(integer);
        // INT64_MAX rounds up to 2^63, which no int64 holds.
        if (real >= twoToThe63 || static_cast<std::int64_t>(real) != integer)
            return std::nullopt;
        return real;
    }
    default:
        return std::nullopt;
    }
}

// Gives text for any scalar, with booleans as "1" and "0"; other types, such as data, give no
// value.
std::optional<QString> TesselUserDefaults::stringReading(const TCValue &value)
{
    switch (value.type()) {
    case TCValueType::Text:
        return value.text();
    case TCValueType::Boolean:
        return value.boolValue() ? QStringLiteral("1") : QStringLiteral("0");
    case TCValueType::Integer:
        if (value.isUnsignedInteger())
            return QString::number(value.unsignedIntegerValue());
        return QString::number(value.integerValue());
    case TCValueType::Real:
        return TCFormatDouble(value.realValue());
    default:
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

void TesselUserDefaults::setValue(const QString &key, const TCValue &value)
{
    // A null value means removal, so no null is put into m_values.
    if (value.isNull()) {
        removeValue(key);
        return;
    }
    {
        QWriteLocker lock(&m_lock);
        m_values.insert(TCKey(key), value);
        m_unflushedKeys.insert(key);
    }
    noteWrite(key);
}

// The key is noted as unflushed even though it is gone from m_values. That is how
// absorbOutsideChange() tells a removal from a key it has never seen, and keeps the file from
// bringing the value back.
void TesselUserDefaults::removeValue(const QString &key)
{
    {
        QWriteLocker lock(&m_lock);
        m_values.remove(key);
        m_unflushedKeys.insert(key);
    }
    noteWrite(key);
}

void TesselUserDefaults::noteWrite(const QString &)
{
    scheduleFlush();
    announceChange();
}

// Queued, so listeners run on the store's own thread, after the caller has returned and let go of
// its locks; they may read or write the store freely.
void TesselUserDefaults::announceChange()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit changed();
            emit notifier().storeChanged(this);
        },
        Qt::QueuedConnection);
}

// The first write starts the timer and later ones find the flag set, so steady writing cannot keep
// pushing the flush back. flush() clears the flag.
void TesselUserDefaults::scheduleFlush()
{
    if (m_flushScheduled.exchange(true))
        return;
    // The thread test comes first because m_flushTimer is set and used on the store's thread only.
    if (onThreadOf(this) && m_flushTimer) {
        m_flushTimer->start();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_flushTimer)
                m_flushTimer->start();
        },
        Qt::QueuedConnection);
}

bool TesselUserDefaults::hasPendingChanges() const
{
    QReadLocker lock(&m_lock);
    return !m_unflushedKeys.isEmpty();
}

// Writes the whole dictionary if any key is pending, and otherwise returns true without writing.
// The values are copied under m_lock, but encoding and disk work happen outside it, so reads do
// not wait for the disk. Each failure puts the keys back, leaving them to a later flush().
bool TesselUserDefaults::flush(TesselError *error)
{
    std::lock_guard flushLock(m_flushMutex);
    // An outside write not yet reloaded would be lost under ours: take it in first.
    if (absorbOutsideChange())
        announceChange();
    TCDictionary snapshot;
    QSet<QString> flushedKeys;
    bool moveAside = false;
    {
        QWriteLocker lock(&m_lock);
        // Cleared under the lock, so a write after this point schedules the next flush itself.
        m_flushScheduled = false;
        if (m_unflushedKeys.isEmpty())
            return true;
        snapshot = m_values;
        // Writes made during the disk work gather in the emptied set, which is why keepPending()
        // unites instead of assigning: if A is being flushed, B is set meanwhile and the write
        // fails, both A and B are pending.
        flushedKeys.swap(m_unflushedKeys);
        moveAside = m_moveAsideBeforeWrite;
    }

    auto keepPending = [&] {
        QWriteLocker lock(&m_lock);
        m_unflushedKeys.unite(flushedKeys);
    };

    TesselError encodeError;
    const QByteArray bytes = TCPropertyList::writeBinary(TCValue(snapshot), &encodeError);
    if (bytes.isEmpty()) {
        keepPending();
        TesselError::set(error, encodeError.domain(), encodeError.code(),
            QStringLiteral("The settings could not be encoded for “%1”: %2.")
                .arg(QDir::toNativeSeparators(m_path), encodeError.message()));
        return false;
    }

    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        keepPending();
        TesselError::set(error, TCFileErrorDomain(), EACCES,
            QStringLiteral("The folder “%1” for the settings could not be created.")
                .arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    if (moveAside) {
        const QString damagedPath = m_path + QStringLiteral(".damaged");
        if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(damagedPath).constData()) == 0) {
            // A file that has vanished (ENOENT) leaves nothing to keep, so the write goes ahead;
            // any other failure stops here, before the damaged file would be overwritten.
            qCWarning(lcUserDefaults).noquote()
                << QStringLiteral("The damaged settings file was kept as “%1”.").arg(damagedPath);
        } else if (errno != ENOENT) {
            // Saved at once, because the calls that follow may change errno.
            const int code = errno;
            keepPending();
            TesselError::set(error, TCFileErrorDomain(), code,
                QStringLiteral("The damaged settings file “%1” could not be moved aside: %2.")
                    .arg(QDir::toNativeSeparators(m_path), TCFilesInternal::errnoText(code)));
            return false;
        }
        // Cleared before the new file is written: should that write fail, the old file has already
        // been moved and the next flush need not do it again.
        QWriteLocker lock(&m_lock);
        m_moveAsideBeforeWrite = false;
    }

    TesselError writeError;
    if (!TCWriteFileAtomically(m_path, bytes, &writeError)) {
        keepPending();
        if (error)
            *error = writeError;
        return false;
    }
    // Remembered so that the watcher's report of this very write finds an equal signature and
    // causes no reload.
    m_knownSignature = signatureOf(m_path);
    ++m_fileWriteCount;
    // The watcher may only be touched on the store's thread, and flush() often runs on the
    // writer's.
    if (!onThreadOf(this))
        QMetaObject::invokeMethod(this, &TesselUserDefaults::watchFolder, Qt::QueuedConnection);
    else
        watchFolder();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The file

TesselUserDefaults::FileSignature TesselUserDefaults::signatureOf(const QString &path)
{
    FileSignature signature;
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return signature;
    signature.exists = true;
    signature.device = static_cast<quint64>(status.st_dev);
    signature.inode = static_cast<quint64>(status.st_ino);
    signature.size = static_cast<qint64>(status.st_size);
    signature.modifiedNanoseconds
        = static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + static_cast<qint64>(status.st_mtim.tv_nsec);
    return signature;
}

// A missing file counts as success with an empty dictionary and a signature whose exists is unset.
// After a failure the callers do not use the signature from here but take a new one with
// signatureOf().
bool TesselUserDefaults::readFile(TCDictionary *out, FileSignature *signature, TesselError *error) const
{
    *out = TCDictionary();
    *signature = FileSignature();
    struct stat status;
    TesselError openError;
    const int fd = TCFilesInternal::openRegularFile(m_path, maximumFileBytes, &status, &openError);
    if (fd < 0) {
        if (openError.code() == ENOENT)
            return true; // no file yet: an empty store
        if (error)
            *error = openError;
        return false;
    }
    // Comes from the status handed back by the open, not from a second look at the path, which
    // might by then name a newer file.
    signature->exists = true;
    signature->device = static_cast<quint64>(status.st_dev);
    signature->inode = static_cast<quint64>(status.st_ino);
    signature->size = static_cast<qint64>(status.st_size);
    signature->modifiedNanoseconds
        = static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + static_cast<qint64>(status.st_mtim.tv_nsec);
    QByteArray bytes;
    const bool read = TCFilesInternal::readBounded(fd, m_path, maximumFileBytes, status.st_size, &bytes, error);
    ::close(fd);
    if (!read)
        return false;

    TesselError parseError;
    const TCValue root = TCPropertyList::read(bytes, &parseError);
    if (root.isNull()) {
        // The message below adds its own full stop, so one at the end of the parser's text is cut
        // off to avoid two.
        QString fault = parseError.message();
        if (fault.endsWith(u'.'))
            fault.chop(1);
        TesselError::set(error, parseError.domain(), parseError.code(),
            QStringLiteral("The settings file “%1” is damaged: %2.").arg(QDir::toNativeSeparators(m_path), fault));
        return false;
    }
    if (!root.isDictionary()) {
        TesselError::set(error, TCPropertyList::errorDomain(), TCPropertyList::WrongRootElement,
            QStringLiteral("The settings file “%1” is damaged: it holds no dictionary.")
                .arg(QDir::toNativeSeparators(m_path)));
        return false;
    }
    *out = root.dictionary();
    return true;
}

void TesselUserDefaults::loadInitially()
{
    TCDictionary values;
    FileSignature signature;
    TesselError error;
    if (!readFile(&values, &signature, &error)) {
        qCWarning(lcUserDefaults).noquote()
            << QStringLiteral("%1 The settings start empty; the file is kept as “%2” when they are first saved.")
                   .arg(error.message(), QDir::toNativeSeparators(m_path + QStringLiteral(".damaged")));
        values = TCDictionary();
        // The unreadable file stays where it is until the first flush with pending keys, which
        // renames it before writing.
        m_moveAsideBeforeWrite = true;
        // With the signature of the bad file on record, it is not read and reported again until it
        // changes.
        signature = signatureOf(m_path);
    }
    m_values = values;
    m_knownSignature = signature;
}

void TesselUserDefaults::watchFolder()
{
    if (!m_watcher)
        return;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher->directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
    // An in-place rewrite keeps the folder unchanged; the file watch sees it. A rename drops this
    // watch, so it is renewed after every change.
    if (!m_watcher->files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher->addPath(m_path);
}

// Each start sets the timer back to its full delay, so a burst leads to one reload: with reports
// at 0, 10 and 20 ms it comes at about 50 ms.
void TesselUserDefaults::folderChanged()
{
    if (m_reloadTimer)
        m_reloadTimer->start();
}

void TesselUserDefaults::reloadIfChangedOutside()
{
    watchFolder();
    bool reloaded;
    {
        // While the writer thread writes (its own rename is often what moved the folder), look again
        // shortly instead of waiting here for its sync.
        std::unique_lock flushLock(m_flushMutex, std::try_to_lock);
        if (!flushLock.owns_lock()) {
            if (m_reloadTimer)
                m_reloadTimer->start();
            return;
        }
        reloaded = absorbOutsideChange();
    }
    if (reloaded)
        announceChange();
}

// Must be called with m_flushMutex held, as both callers do. Returns true only if m_values was
// replaced, which tells the caller to announce it. A file deleted by others reads as empty, so
// afterwards only unflushed keys are left.
bool TesselUserDefaults::absorbOutsideChange()
{
    if (signatureOf(m_path) == m_knownSignature)
        return false; // our own flush, or a file already read
    TCDictionary loaded;
    FileSignature signature;
    TesselError error;
    if (!readFile(&loaded, &signature, &error)) {
        qCWarning(lcUserDefaults).noquote()
            << QStringLiteral("%1 It was changed outside the application; the settings in memory stay as they are.")
                   .arg(error.message());
        // Recording the bad file's signature means one warning per change. The file is marked for
        // moving aside only if it still exists, and the next flush then writes the values from
        // memory.
        m_knownSignature = signatureOf(m_path);
        QWriteLocker lock(&m_lock);
        m_moveAsideBeforeWrite = m_knownSignature.exists;
        return false;
    }
    m_knownSignature = signature;
    QWriteLocker lock(&m_lock);
    m_moveAsideBeforeWrite = false;
    // Replays the unflushed changes over the loaded values. If the file says A = 1 and B = 2 while
    // A = 5 and the removal of B are pending, the result is A = 5 alone. The keys stay pending,
    // since the file does not have these changes yet.
    for (const QString &key : std::as_const(m_unflushedKeys)) {
        if (const TCValue *inProcess = m_values.find(key))
            loaded.insert(TCKey(key), *inProcess);
        else
            loaded.remove(key);
    }
    m_values = loaded;
    return true;
}
