/*
 * Exercises saving and reading whole files in a real temporary folder, comparing contents,
 * permissions and folder listings. A save fills a temporary file beside the destination and
 * renames it into place, and a failure can be injected at each of its steps. Before the rename a
 * failure must leave the old file; after it the new one is already there. The reading cases hold
 * the copying and the mapping reader to the same answers.
 */
#include <TesselCore/TCByteBlock.h>
#include <TesselCore/TCFiles.h>

#include "TesselTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unreadable file gives a marker text, so a missing file can't pass for an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString &folder)
{
    // Temporary files have names that start with a dot, so without Hidden a leftover would go
    // unseen. Sorting by name lets the lists be compared directly.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t fileMode(const QString &path)
{
    struct stat status
    { };
    ::stat(QFile::encodeName(path).constData(), &status);
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. If
    // stat fails, the zeroed struct gives 0.
    return status.st_mode & 07777;
}

// Makes one step of a save fail with the given errno for as long as the object lives. The
// destructor clears the hook instead of restoring an earlier one, so two of these must not be
// nested.
class InjectedFailure
{
public:
    InjectedFailure(TCFileStep failing, int code)
    {
        // The lambda copies both values because it is called after the constructor has returned.
        // An answer of 0 lets the step go ahead.
        TCSetFileFailureInjection([=](TCFileStep step) { return step == failing ? code : 0; });
    }
    ~InjectedFailure() { TCSetFileFailureInjection({}); }
};

TEST(TCWriteFileAtomically, ReplacesTheFileAndLeavesNothingElse)
{
    TesselTest::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("Document.tessel"));

    TesselError error;
    ASSERT_TRUE(TCWriteFileAtomically(path, "first", &error)) << error.description().toStdString();
    EXPECT_EQ(contents(path), "first");
    // The umask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t umaskNow = ::umask(0);
    ::umask(umaskNow);
    // A new file gets the usual default: with a umask of 022, 0666 becomes 0644.
    EXPECT_EQ(fileMode(path), 0666 & ~umaskNow);

    ::chmod(QFile::encodeName(path).constData(), 0640);
    const QByteArray large(3 * 1024 * 1024 + 17, 'x');
    ASSERT_TRUE(TCWriteFileAtomically(path, large, &error)) << error.description().toStdString();
    EXPECT_EQ(contents(path), large);
    EXPECT_EQ(fileMode(path), 0640u) << "an existing file keeps its permissions";

    // A null array is written as an empty file, not refused.
    ASSERT_TRUE(TCWriteFileAtomically(path, QByteArray(), &error));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("Document.tessel")});

    // Through a link, the target is replaced and the link stays a link.
    const QString link = folder.filePath(QStringLiteral("Link.tessel"));
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_TRUE(TCWriteFileAtomically(link, "via link", &error)) << error.description().toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(path), "via link");
    EXPECT_EQ(entries(folder.path()), (QStringList{QStringLiteral("Document.tessel"), QStringLiteral("Link.tessel")}));
}

TEST(TCWriteFileAtomically, AFailureKeepsTheOldFileAndSaysWhy)
{
    // Plain leaves the failing to the injected error; the other setups arrange paths that the
    // system itself refuses.
    enum Setup { Plain, DestinationIsFolder, MissingFolder, ParentIsFile };
    const struct
    {
        const char *name;
        Setup setup;
        // Matters only when the injected code isn't 0: with 0 the hook answers 0 for each step,
        // and the error comes from the path.
        TCFileStep step;
        int injected;
        int expectedCode;
    } cases[] = {
        {"destination is a folder", DestinationIsFolder, TCFileStep::Write, 0, EISDIR},
        {"missing folder", MissingFolder, TCFileStep::Write, 0, ENOENT},
        {"parent is a file", ParentIsFile, TCFileStep::Write, 0, ENOTDIR},
        {"temporary file refused", Plain, TCFileStep::CreateTemporary, EACCES, EACCES},
        {"disk full while writing", Plain, TCFileStep::Write, ENOSPC, ENOSPC},
        {"sync fails", Plain, TCFileStep::Sync, EIO, EIO},
        {"close fails", Plain, TCFileStep::Close, EDQUOT, EDQUOT},
        {"rename fails", Plain, TCFileStep::Rename, EXDEV, EXDEV},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TesselTest::TemporaryFolder folder;
        QString path = folder.write(QStringLiteral("Document.tessel"), "old contents");
        QString checkFolder = folder.path();
        switch (c.setup) {
        case Plain:
            break;
        case DestinationIsFolder:
            path = folder.filePath(QStringLiteral("Folder"));
            ASSERT_TRUE(QDir().mkdir(path));
            break;
        case MissingFolder:
            path = folder.filePath(QStringLiteral("Missing/Document.tessel"));
            break;
        case ParentIsFile:
            path = folder.filePath(QStringLiteral("Document.tessel/Inner.tessel"));
            break;
        }
        // Taken after the setup, so a folder made by the case counts as expected.
        const QStringList before = entries(checkFolder);

        TesselError error;
        {
            // Scoped to the save alone, so the hook is cleared before the results are checked.
            InjectedFailure injection(c.step, c.injected);
            EXPECT_FALSE(TCWriteFileAtomically(path, "new contents", &error));
        }
        EXPECT_EQ(error.code(), c.expectedCode);
        EXPECT_EQ(error.domain().toStdString(), "de.dravolt.tessel.core");
        EXPECT_TRUE(error.message().contains(path)) << error.message().toStdString();
        // A folder as destination is held only to the code and the path, not to the system's error
        // text.
        if (c.setup != DestinationIsFolder) {
            EXPECT_TRUE(error.message().contains(QString::fromLocal8Bit(std::strerror(c.expectedCode))))
                << error.message().toStdString();
        }
        // Reads the original document by name, since the setup may have pointed the path
        // elsewhere.
        EXPECT_EQ(contents(folder.filePath(QStringLiteral("Document.tessel"))), "old contents");
        EXPECT_EQ(entries(checkFolder), before) << "no temporary file is left behind";
    }
}

TEST(TCWriteFileAtomically, AFolderThatCannotBeSyncedIsReported)
{
    TesselTest::TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("Document.tessel"), "old");
    TesselError error;
    {
        InjectedFailure injection(TCFileStep::SyncFolder, EIO);
        EXPECT_FALSE(TCWriteFileAtomically(path, "new", &error));
    }
    // The rename happened: the new contents are there, but the caller learns durability is unknown.
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(error.code(), EIO);
    EXPECT_TRUE(error.message().contains(path)) << error.message().toStdString();
    // This wording tells the caller that the file was replaced, unlike the failures before the
    // rename, which keep the old contents.
    EXPECT_TRUE(error.message().contains(QStringLiteral("folder couldn't be synced"))) << error.message().toStdString();
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("Document.tessel")});
}

// Both readers apply the same checks; every refusal names the file.
TEST(TCWriteFileAtomically, RemovesWhatDeadWritersLeftButNeverALiveWritersFile)
{
    TesselTest::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("Document.tessel"));
    // A writer that died: its file is there, and nobody holds it open.
    folder.write(QStringLiteral(".Document.tessel.tmp-dead"), "half a save");
    // A writer still at work: its file stays locked while it is open.
    const int live = TCCreateLockedTemporary(
        [&] { return QFile::encodeName(folder.filePath(QStringLiteral(".Document.tessel.tmp-live"))); }, nullptr);
    // The descriptor must stay open across the next save, as its lock marks the writer as alive.
    // Once it is closed, the same file counts as a dead writer's and the second save removes it.
    ASSERT_GE(live, 0) << std::strerror(errno);
    // Files of other names are never touched, whatever their state.
    folder.write(QStringLiteral(".Other.tessel.tmp-dead"), "another file's");

    TesselError error;
    ASSERT_TRUE(TCWriteFileAtomically(path, "whole", &error)) << error.description().toStdString();
    EXPECT_EQ(entries(folder.path()),
        (QStringList{QStringLiteral(".Document.tessel.tmp-live"), QStringLiteral(".Other.tessel.tmp-dead"),
            QStringLiteral("Document.tessel")}));
    ::close(live);
    ASSERT_TRUE(TCWriteFileAtomically(path, "again", &error));
    EXPECT_EQ(entries(folder.path()),
        (QStringList{QStringLiteral(".Other.tessel.tmp-dead"), QStringLiteral("Document.tessel")}));
}

TEST(TCStagedFile, ReplacesTheFileOnlyWhenCommittedAndRemovesWhatWasNot)
{
    TesselTest::TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("Document.tessel"), "old");
    TesselError error;
    {
        TCStagedFile staged;
        // The pieces are written one after the other, in list order, as one file.
        ASSERT_TRUE(staged.stage(path, {QByteArrayView("new, "), QByteArrayView("in pieces")}, &error));
        EXPECT_EQ(contents(path), "old") << "staged bytes wait for the commit";
        // The document and the temporary file that holds the staged bytes.
        EXPECT_EQ(entries(folder.path()).size(), 2);
    }
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("Document.tessel")}) << "dropped uncommitted";
    // Staged again from the start, as the first attempt's file went away with its object.
    TCStagedFile staged;
    ASSERT_TRUE(staged.stage(path, {QByteArrayView("new, "), QByteArrayView("in pieces")}, &error));
    ASSERT_TRUE(staged.commit(&error)) << error.description().toStdString();
    EXPECT_EQ(contents(path), "new, in pieces");
    EXPECT_FALSE(staged.commit(&error)) << "a commit happens once";
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("Document.tessel")});
}

TEST(TCBoundedReading, RefusesWhatIsNotARegularFileWithinTheBound)
{
    TesselTest::TemporaryFolder folder;
    const QString small = folder.write(QStringLiteral("small.bin"), "0123456789");
    const QString empty = folder.write(QStringLiteral("empty.bin"), {});
    const QString fifo = folder.filePath(QStringLiteral("pipe"));
    // Opening a pipe that has no writer blocks by default, so a reader that opened it that way
    // before checking its type would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString subfolder = folder.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkdir(subfolder));
    const QString linkToFolder = folder.filePath(QStringLiteral("link-to-sub"));
    // Links are followed before the checks: this one is refused as a folder, while the link to the
    // small file reads as its target.
    ASSERT_TRUE(QFile::link(subfolder, linkToFolder));
    const QString linkToFile = folder.filePath(QStringLiteral("link-to-small"));
    ASSERT_TRUE(QFile::link(small, linkToFile));
    // A sparse file far larger than the bound: refusing it quickly shows that it is never read.
    const QString huge = folder.write(QStringLiteral("huge.bin"), {});
    // The size becomes 2^36 bytes, 64 GiB against a bound of 1 GiB, while taking almost no disk
    // space.
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), qint64(1) << 36), 0);

    const struct
    {
        QString path;
        // The bound is inclusive: the ten-byte file passes with 10 and is refused with 9, and an
        // empty file passes with 0.
        qint64 maxBytes;
        int expectedCode; // 0: read succeeds
        QByteArray expectedBytes;
        const char *expectedText;
    } cases[] = {
        {small, 10, 0, "0123456789", nullptr},
        {small, 1 << 20, 0, "0123456789", nullptr},
        {linkToFile, 10, 0, "0123456789", nullptr},
        {empty, 0, 0, {}, nullptr},
        {small, 9, EFBIG, {}, "it has 10 bytes, more than the 9 bytes allowed"},
        {huge, 1 << 30, EFBIG, {}, "more than the 1073741824 bytes allowed"},
        {subfolder, 1 << 20, EISDIR, {}, "it is a folder"},
        {linkToFolder, 1 << 20, EISDIR, {}, "it is a folder"},
        {fifo, 1 << 20, EINVAL, {}, "not a regular file"},
        {QStringLiteral("/dev/null"), 1 << 20, EINVAL, {}, "not a regular file"},
        {QStringLiteral("/dev/zero"), 1 << 20, EINVAL, {}, "not a regular file"},
        {folder.filePath(QStringLiteral("missing.bin")), 1 << 20, ENOENT, {}, "No such file or directory"},
        // The kernel reports a size of 0 here and then produces more than the bound.
        {QStringLiteral("/proc/self/status"), 16, EFBIG, {}, "grew past the 16 bytes allowed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Filled beforehand to show that a refused read leaves the caller's array as it was.
        QByteArray bytes("untouched");
        TesselError readError;
        const bool read = TCReadRegularFile(c.path, c.maxBytes, &bytes, &readError);
        TesselError mapError;
        const TCByteBlock block = TCMapRegularFile(c.path, c.maxBytes, &mapError);
        // Rows that succeed end with the continue below, so their null expectedText is never used.
        if (c.expectedCode == 0) {
            ASSERT_TRUE(read) << readError.description().toStdString();
            EXPECT_EQ(bytes, c.expectedBytes);
            ASSERT_FALSE(block.isNull()) << mapError.description().toStdString();
            EXPECT_EQ(block.toByteArray(), c.expectedBytes);
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(bytes, "untouched");
        EXPECT_TRUE(block.isNull());
        // Both readers must give the same code and wording, so callers can switch between them
        // without changing how they handle errors.
        for (const TesselError *error : {&readError, &mapError}) {
            EXPECT_EQ(error->code(), c.expectedCode);
            EXPECT_TRUE(error->message().contains(c.path)) << error->message().toStdString();
            EXPECT_TRUE(error->message().contains(QString::fromUtf8(c.expectedText))) << error->message().toStdString();
        }
    }

    // Within a generous bound, the same kernel file reads whole although its size says 0.
    QByteArray status;
    // The reported size can't serve as the length here; the reader has to go on until the data
    // ends. The error argument is left out, as it is optional.
    ASSERT_TRUE(TCReadRegularFile(QStringLiteral("/proc/self/status"), 1 << 20, &status));
    EXPECT_TRUE(status.startsWith("Name:")) << status.left(40).toStdString();
}

} // namespace
