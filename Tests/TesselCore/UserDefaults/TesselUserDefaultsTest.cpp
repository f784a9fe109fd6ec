/*
 * Checks the settings store against real property list files in temporary folders: what it keeps,
 * when it writes, and what it does when a file is slow, damaged, changed from outside or cannot be
 * written. A set value is readable at once, while the change signal and the coalesced file write
 * come later, so the tests turn the event loop by hand. What reached the disk is checked by
 * opening another store on the same path or by reading the file with Python. Hooks that watch or
 * fail file steps are set globally and have to be cleared after use.
 */
#include <TesselCore/TCFiles.h>
#include <TesselCore/TCPropertyList.h>
#include <TesselCore/TesselUserDefaults.h>

#include "TesselTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

using TesselTest::TemporaryFolder;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Turns the event loop until `done` holds or the time is up.
template <typename Predicate> bool spinUntil(Predicate done, int timeoutMilliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMilliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so the short sleep keeps the wait
        // from taking a whole core.
        QThread::msleep(2);
    }
    return true;
}

void spinFor(int milliseconds)
{
    // At least one turn, however late this thread comes to it.
    QCoreApplication::processEvents();
    // The condition is never met, so the wait lasts the full time and its false result is
    // expected.
    spinUntil([] { return false; }, milliseconds);
}

// Rewrites a binary property list the way other programs do: a temporary file renamed into place.
const char *const pythonAtomicUpdate = R"(
import os, plistlib, sys, tempfile
path, key, value = sys.argv[1], sys.argv[2], sys.argv[3]
with open(path, 'rb') as f:
    data = plistlib.load(f)
data[key] = value
fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path))
with os.fdopen(fd, 'wb') as f:
    plistlib.dump(data, f, fmt=plistlib.FMT_BINARY)
os.replace(tmp, path)
)";

struct LogCapture
{
    // The Qt message handler is a plain function pointer and cannot capture, so it reaches the
    // list through this static member. Only one capture can be active at a time.
    static inline QStringList *messages = nullptr;
    QStringList captured;
    QtMessageHandler previous;

    LogCapture()
    {
        messages = &captured;
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &message) {
            if (messages)
                messages->append(QString::fromUtf8(context.category) + QStringLiteral(": ") + message);
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        messages = nullptr;
    }
};

TEST(TesselUserDefaults, EveryKindSurvivesTheFileWithItsKind)
{
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("suite.plist"));
    TCDictionary nested{{TCKey("2"), TCValue(TCArray{TCValue(1), TCValue(2)})}};
    // Values that are easily changed on the way: -9007199254740993 lies one past 2^53 in size and
    // has no exact double, 5.0 is a real with no fraction, and the data starts with a zero byte,
    // so its length 3 has to be given.
    const std::vector<std::pair<QString, TCValue>> values{
        {QStringLiteral("bool"), TCValue(true)},
        {QStringLiteral("integer"), TCValue(static_cast<long long>(-9007199254740993LL))},
        {QStringLiteral("real"), TCValue(5.0)},
        {QStringLiteral("text"), TCValue(QStringLiteral("Grüße"))},
        {QStringLiteral("data"), TCValue(QByteArray("\x00\x01\xff", 3))},
        {QStringLiteral("array"), TCValue(TCArray{TCValue(1.5), TCValue(QStringLiteral("x")), TCValue(false)})},
        {QStringLiteral("dictionary"), TCValue(nested)},
    };
    {
        // The first store is gone before the file is opened again, so the values below come from
        // the file and not from memory.
        TesselUserDefaults store(path);
        for (const auto &[key, value] : values)
            store.setValue(key, value);
        ASSERT_TRUE(store.flush());
    }
    TesselUserDefaults reopened(path);
    for (const auto &[key, value] : values)
        EXPECT_EQ(reopened.value(key), value) << key.toStdString();

    // The file itself keeps the kinds apart for any reader: 5.0 is a <real>, true a <true/>.
    const auto python = TesselTest::runPython(QStringLiteral(R"(
import plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
print(' '.join('%s=%s' % (k, type(d[k]).__name__) for k in sorted(d)))
)"),
        {path});
    ASSERT_TRUE(python.succeeded()) << python.describe();
    EXPECT_EQ(python.standardOutput.trimmed().toStdString(),
        "array=list bool=bool data=bytes dictionary=dict integer=int real=float text=str");
}

TEST(TesselUserDefaults, ExactConversionTakesOnlyWhatConvertsWithoutLoss)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        TCValue value;
        // An empty optional here and below means the reading is refused, not that it gives false
        // or 0.
        std::optional<bool> asBool;
        std::optional<qint64> asInteger;
        std::optional<double> asReal;
        std::optional<QString> asString;
    };
    // The edges lie at powers of two. 9.2233720368547758e18 is 2^63, one more than the largest
    // qint64, so it has no integer reading, while -2^63 is the smallest qint64 and has one. The
    // largest qint64, 2^63 - 1, would round up to 2^63 as a double, so its real reading is
    // refused. Text is not parsed: "1" has only a string reading.
    const std::vector<Case> cases{
        {TCValue(true), true, 1, 1.0, QStringLiteral("1")},
        {TCValue(false), false, 0, 0.0, QStringLiteral("0")},
        {TCValue(1), true, 1, 1.0, QStringLiteral("1")},
        {TCValue(2), std::nullopt, 2, 2.0, QStringLiteral("2")},
        {TCValue(0.0), false, 0, 0.0, QStringLiteral("0")},
        {TCValue(1.0), true, 1, 1.0, QStringLiteral("1")},
        {TCValue(3.0), std::nullopt, 3, 3.0, QStringLiteral("3")},
        {TCValue(3.5), std::nullopt, std::nullopt, 3.5, QStringLiteral("3.5")},
        {TCValue(nan), std::nullopt, std::nullopt, nan, QStringLiteral("nan")},
        {TCValue(infinity), std::nullopt, std::nullopt, infinity, QStringLiteral("inf")},
        {TCValue(9.2233720368547758e18), std::nullopt, std::nullopt, 9.2233720368547758e18,
            QStringLiteral("9223372036854775808")},
        {TCValue(-9.2233720368547758e18), std::nullopt, std::numeric_limits<qint64>::min(), -9.2233720368547758e18,
            QStringLiteral("-9223372036854775808")},
        // 2^53 + 1 has no double.
        {TCValue(9007199254740993LL), std::nullopt, 9007199254740993LL, std::nullopt,
            QStringLiteral("9007199254740993")},
        {TCValue(std::numeric_limits<qint64>::max()), std::nullopt, std::numeric_limits<qint64>::max(), std::nullopt,
            QStringLiteral("9223372036854775807")},
        {TCValue(18446744073709551615ULL), std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("18446744073709551615")},
        {TCValue(QStringLiteral("1")), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("1")},
        {TCValue(QByteArray("1")), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {TCValue(TCArray{TCValue(1)}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {TCValue(TCDate{0}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {TCValue(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.debugDescription().toStdString());
        EXPECT_EQ(TesselUserDefaults::exactBool(c.value), c.asBool);
        EXPECT_EQ(TesselUserDefaults::exactInteger(c.value), c.asInteger);
        const std::optional<double> real = TesselUserDefaults::exactReal(c.value);
        // Presence is compared first because the lines below dereference both. The values then
        // need their own case for NaN, which is not equal to itself, so comparing the optionals
        // directly would fail.
        ASSERT_EQ(real.has_value(), c.asReal.has_value());
        if (real && std::isnan(*c.asReal)) {
            EXPECT_TRUE(std::isnan(*real));
        } else if (real) {
            EXPECT_EQ(*real, *c.asReal);
        }
        EXPECT_EQ(TesselUserDefaults::stringReading(c.value), c.asString);
    }
}

TEST(TesselUserDefaults, ABurstOfWritesIsOneFileWriteAndEveryWriteIsAnnounced)
{
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("suite.plist"));
    TesselUserDefaults store(path);
    int announced = 0;
    QObject::connect(&store, &TesselUserDefaults::changed, [&announced] { ++announced; });

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 100; ++i)
        store.setInteger(QStringLiteral("counter"), i);
    if (timer.elapsed() >= 50)
        GTEST_SKIP() << "the machine was too busy to make 100 writes within 50 ms; the burst was not one burst";
    EXPECT_EQ(announced, 0) << "changes are announced from the event loop, never inside the write";
    EXPECT_FALSE(QFileInfo::exists(path));

    ASSERT_TRUE(spinUntil([&] { return store.fileWriteCount() == 1; }));
    // Waits three more delays after the write, long enough for a second one to show up if the
    // burst had left one scheduled.
    spinFor(3 * TesselUserDefaults::flushDelayMilliseconds);
    EXPECT_EQ(store.fileWriteCount(), 1u);
    EXPECT_EQ(announced, 100);
    EXPECT_EQ(TesselUserDefaults(path).integerValue(QStringLiteral("counter")), 99);
}

TEST(TesselUserDefaults, ASlowDiskHoldsUpTheCoalescedWriteAndNotTheMainThread)
{
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("suite.plist"));
    // The sync of the settings file waits until the test lets it go, as on a disk busy for seconds;
    // at most eight seconds, so that a main thread caught waiting for it comes back to tell.
    std::atomic<bool> syncing{false};
    std::atomic<bool> release{false};
    std::atomic<bool> onMainThread{false};
    QThread *const mainThread = QThread::currentThread();
    // Runs on the thread that writes. It lets other steps and other files pass and holds the sync
    // of this path only.
    TCSetFileStepObserver([&](TCFileStep step, const QString &written) {
        if (step != TCFileStep::Sync || written != path)
            return;
        // Stored before syncing is set, so the test reads the final answer once it sees syncing.
        onMainThread = QThread::currentThread() == mainThread;
        syncing = true;
        QElapsedTimer held;
        held.start();
        // Ends on release, at once on the main thread, or after 8 seconds. On the main thread,
        // waiting for release would block the thread that sets it.
        while (!release && !onMainThread && held.elapsed() < 8000)
            QThread::msleep(1);
    });
    {
        TesselUserDefaults store(path);
        int announced = 0;
        QObject::connect(&store, &TesselUserDefaults::changed, [&announced] { ++announced; });
        store.setInteger(QStringLiteral("counter"), 1);
        ASSERT_TRUE(spinUntil([&] { return syncing.load(); }, 30000));
        EXPECT_FALSE(onMainThread) << "the coalesced write synced on the main thread";
        // Meanwhile the main thread turns its loop, takes writes and announces them, and looks at
        // the folder the write moved without waiting for the sync.
        QElapsedTimer turning;
        turning.start();
        // Written while the first write is still held in its sync. It must be announced and
        // readable meanwhile, and reach the file in a second write.
        store.setInteger(QStringLiteral("counter"), 2);
        spinFor(3 * TesselUserDefaults::flushDelayMilliseconds);
        EXPECT_LT(turning.elapsed(), 4000) << "the main thread waited for the sync";
        EXPECT_EQ(announced, 2);
        EXPECT_EQ(store.integerValue(QStringLiteral("counter")), 2);
        // A write counts only when it is finished: 0 while the sync is held, and 2 once both have
        // gone through.
        EXPECT_EQ(store.fileWriteCount(), 0u);
        release = true;
        EXPECT_TRUE(spinUntil([&] { return store.fileWriteCount() == 2; }, 30000));
    }
    // The observer refers to locals of this test, so it must not outlive them.
    TCSetFileStepObserver({});
    // The last value reached the file.
    EXPECT_EQ(TesselUserDefaults(path).integerValue(QStringLiteral("counter")), 2);
}

TEST(TesselUserDefaults, WorkerThreadsReadWhileTheMainThreadWrites)
{
    TemporaryFolder folder;
    TesselUserDefaults store(folder.filePath(QStringLiteral("suite.plist")));
    // Reaches 10002 in the end: 1 for the first counter, 2 in each of the 5000 rounds and 1 from
    // the worker.
    int announced = 0;
    int announcedOffTheMainThread = 0;
    // Connected without a context object, the lambda runs on the thread that emits, so the thread
    // it sees is the one the signal was sent from.
    QObject::connect(&store, &TesselUserDefaults::changed, [&] {
        ++announced;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++announcedOffTheMainThread;
    });
    store.setInteger(QStringLiteral("counter"), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            qint64 last = 0;
            while (!stop) {
                const std::optional<qint64> counter = store.integerValue(QStringLiteral("counter"));
                const TCValue list = store.value(QStringLiteral("list"));
                // The writer only raises the counter, so a reader must not see it go back. The
                // list may still be missing before its first write, but must not be anything other
                // than an array.
                if (!counter || *counter < last || !(list.isNull() || list.isArray()))
                    ++faults;
                else
                    last = *counter;
                ++reads;
            }
        });
    }
    for (int i = 1; i <= 5000; ++i) {
        store.setInteger(QStringLiteral("counter"), i);
        store.setValue(QStringLiteral("list"), TCValue(TCArray{TCValue(i), TCValue(QString::number(i))}));
        if (i % 1000 == 0)
            store.flush();
    }
    std::thread([&store] { store.setBool(QStringLiteral("fromWorker"), true); }).join();
    stop = true;
    for (std::thread &reader : readers)
        reader.join();

    EXPECT_EQ(faults.load(), 0);
    // Without reads, the zero faults would prove nothing.
    EXPECT_GT(reads.load(), 0);
    // Every write is announced, the worker's too, and always on the main thread.
    ASSERT_TRUE(spinUntil([&] { return announced == 1 + 2 * 5000 + 1; }));
    EXPECT_EQ(announcedOffTheMainThread, 0);
}

TEST(TesselUserDefaults, AnOutsideWriteIsReloadedKeepingUnflushedKeys)
{
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("suite.plist"));
    TesselUserDefaults store(path);
    int announced = 0;
    QObject::connect(&store, &TesselUserDefaults::changed, [&announced] { ++announced; });
    store.setString(QStringLiteral("mine"), QStringLiteral("flushed"));
    store.setString(QStringLiteral("shared"), QStringLiteral("before"));
    ASSERT_TRUE(store.flush());
    // Time for the store to notice its own file change. The count staying at 2, one for each value
    // set, shows it was not taken for an outside one.
    spinFor(200);
    EXPECT_EQ(announced, 2) << "the store's own flush is no outside change";

    // Not flushed by hand before the other program replaces the file, so the reload has to keep
    // this key while it takes the new value of shared.
    store.setString(QStringLiteral("pending"), QStringLiteral("in process"));
    const auto python = TesselTest::runPython(
        QString::fromUtf8(pythonAtomicUpdate), {path, QStringLiteral("shared"), QStringLiteral("outside")});
    ASSERT_TRUE(python.succeeded()) << python.describe();

    ASSERT_TRUE(spinUntil([&] { return store.stringValue(QStringLiteral("shared")) == u"outside"; }));
    EXPECT_EQ(store.stringValue(QStringLiteral("pending")), QStringLiteral("in process"));
    EXPECT_EQ(store.stringValue(QStringLiteral("mine")), QStringLiteral("flushed"));
    // This flush must not write back the old value of shared: the file ends up with the outside
    // value and the pending key together.
    ASSERT_TRUE(store.flush());
    TesselUserDefaults reopened(path);
    EXPECT_EQ(reopened.stringValue(QStringLiteral("shared")), QStringLiteral("outside"));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("pending")), QStringLiteral("in process"));
}

TEST(TesselUserDefaults, ADamagedFileIsLoggedAndMovedAsideBeforeTheFirstWrite)
{
    TemporaryFolder folder;
    const QByteArray damaged("bplist00 this is no property list");
    const QString path = folder.write(QStringLiteral("suite.plist"), damaged);
    LogCapture log;
    TesselUserDefaults store(path);
    EXPECT_TRUE(store.keys().isEmpty());
    ASSERT_EQ(log.captured.size(), 1);
    EXPECT_TRUE(log.captured.first().startsWith(QStringLiteral("de.dravolt.tessel.preferences: ")));
    EXPECT_TRUE(log.captured.first().contains(path)) << log.captured.first().toStdString();

    EXPECT_EQ(readAll(path), damaged) << "nothing is moved before the store writes";
    store.setBool(QStringLiteral("written"), true);
    // The first write moves the unreadable file to the name with .damaged added, byte for byte,
    // before a new one takes its place.
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(readAll(path + QStringLiteral(".damaged")), damaged);
    EXPECT_EQ(TesselUserDefaults(path).boolValue(QStringLiteral("written")), true);
}

TEST(TesselUserDefaults, AFailedFileWriteIsReportedAndKeepsTheChangesPending)
{
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("suite.plist"));
    TesselUserDefaults store(path);
    store.setInteger(QStringLiteral("k"), 1);
    // Fails only the rename, the step that puts the new file in place, with the errno for a full
    // disk; 0 lets a step go on.
    TCSetFileFailureInjection([](TCFileStep step) { return step == TCFileStep::Rename ? ENOSPC : 0; });
    TesselError error;
    const bool flushed = store.flush(&error);
    TCSetFileFailureInjection({});
    EXPECT_FALSE(flushed);
    EXPECT_TRUE(error.isSet());
    EXPECT_TRUE(error.message().contains(path)) << error.message().toStdString();
    EXPECT_TRUE(store.hasPendingChanges());
    EXPECT_EQ(store.fileWriteCount(), 0u);
    // Nothing was set again, so the 1 read back below comes from the change kept pending by the
    // failed flush.
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(TesselUserDefaults(path).integerValue(QStringLiteral("k")), 1);
}

TEST(TesselUserDefaults, TheStandardStoreCanBeRedirectedToASuite)
{
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("redirected.plist"));
    auto suite = TesselUserDefaults::redirectStandardToSuite(path);
    EXPECT_EQ(&TesselUserDefaults::standard(), suite.get());
    EXPECT_EQ(TesselUserDefaults::standard().path(), path);
    TesselUserDefaults::standard().setInteger(QStringLiteral("k"), 1);
    TesselUserDefaults::setStandard(nullptr); // flushes the suite
    EXPECT_EQ(TesselUserDefaults(path).integerValue(QStringLiteral("k")), 1);
    // The default path does not follow the redirection. Only its end is compared, as the folder
    // before it depends on the user's system.
    EXPECT_TRUE(TesselUserDefaults::defaultPath().endsWith(QStringLiteral("/Tessel/de.dravolt.tessel.plist")));
}

} // namespace
