#pragma once

// What the save reliability checks share: a small file system of their own (a size-limited tmpfs
// mounted by the test, so that a full disk is real and touches nothing else), the save driver run
// as a child process that can be killed mid-write, and the checks of a document and its cache
// folder on disk.

#include "ReliabilityFixture.h"
#include "TesselTestSupport.h"

#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/TesselObjectDataCache.h"
#include "TesselApp/Shell/DocumentController.h"

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/TCFiles.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace Reliability {

/// A tmpfs of a fixed size mounted on a folder of its own, unmounted when the test ends.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(qint64 bytes)
    {
        m_path = m_folder.filePath(QStringLiteral("disk"));
        QDir().mkpath(m_path);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tessel-test", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData())
            != 0)
            m_failure = QStringLiteral("mounting a tmpfs needs root here: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno)));
        else
            m_mounted = true;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    QString failure() const { return m_failure; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + u'/' + name; }

    qint64 freeBytes() const
    {
        struct statvfs status
        { };
        if (::statvfs(QFile::encodeName(m_path).constData(), &status) != 0)
            return -1;
        return qint64(status.f_bavail) * qint64(status.f_frsize);
    }
    /// Takes space with a filler file until `bytes` (rounded down to pages) stay free.
    bool leaveFree(qint64 bytes)
    {
        releaseFiller();
        const qint64 take = freeBytes() - bytes;
        if (take <= 0)
            return freeBytes() >= 0;
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        const int result = ::posix_fallocate(fd, 0, take);
        ::close(fd);
        return result == 0;
    }
    void releaseFiller() { QFile::remove(fillerPath()); }
    bool setReadOnly(bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        return ::mount("tessel-test", QFile::encodeName(m_path).constData(), "tmpfs", flags, nullptr) == 0;
    }

private:
    QString fillerPath() const { return m_path + QStringLiteral("/filler"); }

    TesselTest::TemporaryFolder m_folder;
    QString m_path;
    bool m_mounted = false;
    QString m_failure;
};

/// The save driver as a child process whose standard output is read line by line.
class DriverProcess
{
public:
    ~DriverProcess() { kill(); }

    bool start(const QStringList &arguments)
    {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        QList<QByteArray> storage{QByteArray(TESSEL_SAVE_DRIVER)};
        for (const QString &argument : arguments)
            storage.append(argument.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        m_output = pipeEnds[0];
        if (spawned != 0) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    /// Reads until a line starting with `prefix` (or equal to it, when `exact`) arrives (answered),
    /// the driver ends or the time is up.
    std::optional<QByteArray> waitForLine(const QByteArray &prefix, int milliseconds = 60000, bool exact = false)
    {
        for (;;) {
            while (m_nextLine < m_lines.size()) {
                const QByteArray &line = m_lines[m_nextLine++];
                if (exact ? line == prefix : line.startsWith(prefix))
                    return line;
            }
            if (!readSome(milliseconds))
                return std::nullopt;
        }
    }

    /// SIGKILL, then everything the driver had written before it died.
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        finish();
    }
    /// Waits for the driver to end by itself; its exit code, or -1.
    int wait()
    {
        if (m_pid <= 0)
            return m_exitCode;
        while (readSome(120000)) { }
        finish();
        return m_exitCode;
    }
    bool killedBySignal() const { return m_killed; }

    const QList<QByteArray> &lines() const { return m_lines; }
    QByteArray transcript() const { return m_lines.join('\n'); }

private:
    bool readSome(int milliseconds)
    {
        if (m_output < 0)
            return false;
        pollfd entry{m_output, POLLIN, 0};
        if (::poll(&entry, 1, milliseconds) <= 0)
            return false;
        char buffer[65536];
        const ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got <= 0) {
            ::close(m_output);
            m_output = -1;
            return false;
        }
        m_partial.append(buffer, got);
        qsizetype newline;
        while ((newline = m_partial.indexOf('\n')) >= 0) {
            m_lines.append(m_partial.left(newline));
            m_partial.remove(0, newline + 1);
        }
        return true;
    }
    void finish()
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_pid = -1;
        m_killed = WIFSIGNALED(status);
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        while (readSome(1000)) { }
    }

    pid_t m_pid = -1;
    int m_output = -1;
    QByteArray m_partial;
    QList<QByteArray> m_lines;
    qsizetype m_nextLine = 0;
    int m_exitCode = -1;
    bool m_killed = false;
};

inline QStringList documentDriverArguments(
    const QString &path, std::uint64_t generation, int saves, const ReliabilityFixture::Sizes &sizes)
{
    return {QStringLiteral("document"), path, QString::number(generation), QString::number(saves),
        QString::number(sizes.events), QString::number(sizes.envelopes), QString::number(sizes.envelopeSamples),
        QString::number(sizes.fftFrames), QString::number(sizes.fftBins)};
}

inline QByteArray readAll(const QString &path)
{
    QByteArray bytes;
    TCReadRegularFile(path, qint64(1) << 31, &bytes);
    return bytes;
}

/// The temporary files of atomic writes in a folder: ours (".NAME.tmp-…") and the cache's.
inline QStringList temporaryFiles(const QString &folder)
{
    QStringList found;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (name.contains(QStringLiteral(".tmp-")) || name.startsWith(QStringLiteral(".dat.nosync"))
            || name.endsWith(QStringLiteral(".partial")))
            found.append(name);
    return found;
}

/// Opens the document at `path` as the window does, data from its cache folder included; none
/// when it does not open or its data did not come back within a minute.
inline std::unique_ptr<TesselDocument> openWithItsData(const QString &path)
{
    DocumentOpenFailure failure;
    std::unique_ptr<TesselDocument> document = DocumentController::readDocument(path, failure);
    if (!document)
        return nullptr;
    bool done = false;
    document->objectData().hydrateCachedDataIfNeeded(path, [&] { done = true; });
    return TesselTest::waitUntil([&] { return done; }, 60000) ? std::move(document) : nullptr;
}

/// What a document on disk says about its cache folder.
struct CacheCheck
{
    QString fault; ///< empty when every cache file the document names is whole
    std::uint64_t documentGeneration = 0;
    bool cacheNewerThanDocument = false;
};

/// Reads the document with the model's reader and every cache file it names (envelopes and the
/// spectrum) with the cache's readers: each must exist, read, unpack at the fixture's sizes and
/// hold data no older than the document's own generation.
inline CacheCheck checkDocumentAndCache(const QString &path, const ReliabilityFixture::Sizes &sizes)
{
    CacheCheck check;
    TesselError error;
    const std::unique_ptr<TesselDocumentModel> model = TesselDocumentModel::fromData(readAll(path), &error);
    if (!model) {
        check.fault = QStringLiteral("the document does not read: ") + error.message();
        return check;
    }
    const QString folder = *TesselObjectDataCache::directoryURL(path);
    std::optional<std::uint64_t> generation;
    const auto named = [&](const TesselObjectPtr &object) -> std::optional<std::uint64_t> {
        const std::optional<std::uint64_t> g = ReliabilityFixture::generationInName(object->valueForKey(u"name"));
        if (!g)
            check.fault = QStringLiteral("object %1 has no generation in its name").arg(object->uuid());
        else if (generation && *generation != *g)
            check.fault = QStringLiteral("the document mixes generations %1 and %2").arg(*generation).arg(*g);
        generation = g;
        return g;
    };
    const auto cacheFile = [&](const QString &id, const QString &extension) -> std::optional<TCByteBlock> {
        QByteArray bytes;
        TesselError readError;
        if (!TCReadRegularFile(
                *TesselObjectDataCache::cacheFilePath(folder, id, extension), qint64(1) << 31, &bytes, &readError)) {
            check.fault = readError.message();
            return std::nullopt;
        }
        return TCByteBlock::fromByteArray(std::move(bytes));
    };
    for (const TesselObjectPtr &object : model->objects()) {
        const QString id = object->uuid();
        const bool envelope = id.startsWith(u'E');
        const bool spectrum = id == ReliabilityFixture::fftID();
        if (!envelope && !spectrum) {
            named(object);
            continue;
        }
        const std::optional<std::uint64_t> g = named(object);
        const std::optional<TCByteBlock> bytes
            = cacheFile(id, envelope ? QStringLiteral("tenv") : QStringLiteral("tfft"));
        if (!bytes || !g)
            return check;
        std::uint64_t cached = 0;
        if (envelope) {
            const TCByteBlock samples = TesselObjectDataCache::unpackEnvelope(*bytes);
            if (qsizetype(samples.size()) != sizes.envelopeSamples * 4) {
                check.fault = QStringLiteral("the envelope file of %1 has %2 bytes").arg(id).arg(bytes->size());
                return check;
            }
            cached = ReliabilityFixture::generationOf(samples);
        } else {
            const auto data = TesselObjectDataCache::unpackFFTCacheData(*bytes);
            const std::size_t plane = std::size_t(sizes.fftFrames * sizes.fftBins * 4);
            if (!data || !data->channelMagnitudes || data->channelMagnitudes->size() != 2
                || data->magnitudeData.size() != plane) {
                check.fault = QStringLiteral("the spectrum file of %1 is not a whole two-channel file").arg(id);
                return check;
            }
            cached = ReliabilityFixture::generationOf(data->channelPhases->back());
        }
        if (cached < *g) {
            check.fault = QStringLiteral("the cache file of %1 holds generation %2, older than the document's %3")
                              .arg(id)
                              .arg(cached)
                              .arg(*g);
            return check;
        }
        if (cached > *g)
            check.cacheNewerThanDocument = true;
    }
    check.documentGeneration = generation.value_or(0);
    return check;
}

/// Debian's plistlib reads the file as a property list with the fixture's objects.
inline bool plistlibReads(const QString &path, std::string *why)
{
    const TesselTest::ProgramResult result = TesselTest::runPython(QStringLiteral("import plistlib, sys\n"
                                                                                  "with open(sys.argv[1], 'rb') as f:\n"
                                                                                  "    document = plistlib.load(f)\n"
                                                                                  "print(len(document['objects']))\n"),
        {path});
    if (!result.succeeded())
        *why = result.describe();
    return result.succeeded();
}

} // namespace Reliability
