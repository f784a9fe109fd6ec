#include "TesselApp/Shell/DocumentAutosave.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/RecoveryStore.h"

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <TesselCore/TCIdentifier.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThreadPool>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcAutosave, "de.dravolt.tessel.autosave")

/// The copy of a large piece takes the system a while to let go of (tens of megabytes of blocks
/// freed, and discarded where the disk asks), and it goes in the turn that undid the document to
/// what its file holds: the file leaves its name at once, for the name of an atomic write's
/// temporary of it, locked as a live writer keeps one (so that the store's clean-up of the copy's
/// leftovers passes it over, and one after this run ends takes it), and is removed on a worker.
/// Where it cannot be, the store removes it in place.
void setAsideForRemoval(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0)
        return;
    const QFileInfo info(path);
    const QByteArray aside = QFile::encodeName(info.absolutePath()) + "/." + QFile::encodeName(info.fileName())
        + ".tmp-gone-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    int locked = -1;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
    if (locked != 0 || ::rename(name.constData(), aside.constData()) != 0) {
        ::close(fd);
        return;
    }
    QThreadPool::globalInstance()->start([aside, fd] {
        ::unlink(aside.constData());
        ::close(fd);
    });
}

} // namespace

struct DocumentAutosave::Follow
{
    QPointer<DocumentRecord> record;
    QPointer<TCUndoManager> undo;
    /// Made at the first write; the copy's files are named by it.
    QString id;
    /// Files of the copy may be on disk.
    bool hasCopy = false;
    /// The state the copy on disk holds.
    std::shared_ptr<const TCUndoManager::StateMark> copied;
    /// The state a write in flight holds.
    std::shared_ptr<const TCUndoManager::StateMark> writingMark;
    std::shared_ptr<RecoveryStore::Writing> writing;
    /// The objects' saved forms are being made, a slice a turn, before the root is taken.
    bool preparing = false;
    std::size_t prepared = 0;
    QFutureWatcher<void> watcher;
    QTimer quiet;
    QTimer longest;
};

DocumentAutosave::DocumentAutosave(DocumentController &controller, RecoveryStore &store, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_store(store)
{
    connect(&controller, &DocumentController::recordShown, this, &DocumentAutosave::follow);
    connect(&controller, &DocumentController::recordClosing, this, &DocumentAutosave::forget);
    for (DocumentRecord *record : controller.documents())
        follow(*record);
}

DocumentAutosave::~DocumentAutosave()
{
    for (auto &[record, follow] : m_follows)
        follow->watcher.waitForFinished();
}

void DocumentAutosave::setDelays(int quiet, int longest)
{
    m_quietDelay = quiet;
    m_longestDelay = longest;
}

std::optional<QString> DocumentAutosave::copyID(const DocumentRecord &record) const
{
    const auto found = m_follows.find(&record);
    if (found == m_follows.end() || !found->second->hasCopy)
        return std::nullopt;
    return found->second->id;
}

bool DocumentAutosave::isWriting(const DocumentRecord &record) const
{
    const auto found = m_follows.find(&record);
    return found != m_follows.end() && (found->second->writing != nullptr || found->second->preparing);
}

void DocumentAutosave::follow(DocumentRecord &record)
{
    TCUndoManager *undo = record.undoManager();
    if (undo == nullptr || m_follows.count(&record) != 0)
        return;
    auto made = std::make_unique<Follow>();
    Follow &f = *made;
    f.record = &record;
    f.undo = undo;
    f.quiet.setSingleShot(true);
    f.longest.setSingleShot(true);
    const QPointer<DocumentRecord> followed(&record);
    const auto write = [this, followed] {
        if (followed)
            writeNow(*followed);
    };
    connect(&f.quiet, &QTimer::timeout, this, write);
    connect(&f.longest, &QTimer::timeout, this, write);
    connect(undo, &TCUndoManager::changeCountChanged, this, [this, &f] { changed(f); });
    connect(undo, &TCUndoManager::editedChanged, this, [this, &f] { changed(f); });
    // A copy names the document's location: a new one is written under it.
    connect(&record, &DocumentRecord::locationChanged, this, [this, &f] {
        f.copied.reset();
        changed(f);
    });
    connect(&f.watcher, &QFutureWatcher<void>::finished, this, [this, &f] {
        const bool written = f.writing && f.writing->written;
        finished(f, written);
    });
    m_follows.emplace(&record, std::move(made));
    changed(f);
}

void DocumentAutosave::forget(DocumentRecord &record)
{
    const auto found = m_follows.find(&record);
    if (found == m_follows.end())
        return;
    Follow &f = *found->second;
    // A close is clean: what the copy kept has been saved or given up.
    f.watcher.waitForFinished();
    if (f.hasCopy)
        m_store.remove(f.id);
    if (f.undo)
        disconnect(f.undo, nullptr, this, nullptr);
    disconnect(&record, nullptr, this, nullptr);
    m_follows.erase(found);
}

void DocumentAutosave::adoptCopy(DocumentRecord &record, const QString &id)
{
    follow(record);
    const auto found = m_follows.find(&record);
    if (found == m_follows.end())
        return;
    Follow &f = *found->second;
    f.id = id;
    f.hasCopy = true;
    if (f.undo)
        f.copied = f.undo->markCurrentState();
    f.quiet.stop();
    f.longest.stop();
}

bool DocumentAutosave::unchangedSinceCopy(const Follow &f)
{
    return f.copied && f.copied->changeCount() == 0 && f.copied->isReachable();
}

void DocumentAutosave::changed(Follow &f)
{
    if (!f.undo || !f.record || f.writing || f.preparing)
        return;
    if (!f.undo->isEdited()) {
        f.quiet.stop();
        f.longest.stop();
        removeCopy(f);
        return;
    }
    if (unchangedSinceCopy(f)) {
        f.quiet.stop();
        f.longest.stop();
        return;
    }
    f.quiet.start(m_quietDelay);
    if (!f.longest.isActive())
        f.longest.start(m_longestDelay);
}

bool DocumentAutosave::writeNow(DocumentRecord &record)
{
    const auto found = m_follows.find(&record);
    if (found == m_follows.end())
        return false;
    Follow &f = *found->second;
    if (f.writing || f.preparing || !f.undo || !f.undo->isEdited() || unchangedSinceCopy(f) || !record.hasDocument())
        return false;
    f.quiet.stop();
    f.longest.stop();
    // A save in flight makes the document clean or leaves edits that change the count again.
    if (m_controller.isSaving()) {
        f.quiet.start(m_quietDelay);
        return false;
    }
    f.preparing = true;
    f.prepared = 0;
    prepareSlice(record);
    return true;
}

void DocumentAutosave::prepareSlice(DocumentRecord &record)
{
    const auto found = m_follows.find(&record);
    if (found == m_follows.end() || !record.hasDocument())
        return;
    Follow &f = *found->second;
    // Each object keeps the form it was last saved in until it changes: made here a few objects a
    // turn, the forms a first copy of a large piece needs leave the root itself cheap to take.
    const TesselObjectList &objects = record.document().model().objects();
    QElapsedTimer slice;
    slice.start();
    while (f.prepared < objects.size() && slice.elapsed() < preparingSliceMilliseconds) {
        if (const TesselObjectPtr &object = objects[f.prepared])
            (void)object->xmlDictionary();
        ++f.prepared;
    }
    if (f.prepared < objects.size()) {
        const QPointer<DocumentRecord> preparing(&record);
        QTimer::singleShot(0, this, [this, preparing] {
            if (preparing)
                prepareSlice(*preparing);
        });
        return;
    }
    f.preparing = false;
    startWrite(f, record);
}

void DocumentAutosave::startWrite(Follow &f, DocumentRecord &record)
{
    if (!f.undo || !f.undo->isEdited() || unchangedSinceCopy(f))
        return;
    if (m_controller.isSaving()) {
        f.quiet.start(m_quietDelay);
        return;
    }
    if (f.id.isEmpty())
        f.id = TCMakeIdentifier();
    // No destination: the document's cache folder is left alone, as its file is.
    TesselError error;
    std::optional<TCDictionary> root = record.document().snapshotRoot(std::nullopt, &error);
    std::shared_ptr<RecoveryStore::Writing> writing;
    if (root)
        writing = m_store.prepareWrite(
            f.id, std::move(*root), record.path(), record.displayName(), QDateTime::currentDateTimeUtc(), &error);
    if (!writing) {
        qCWarning(lcAutosave, "no recovery copy of %s: %s", qUtf8Printable(record.displayName()),
            qUtf8Printable(error.message()));
        return;
    }
    f.hasCopy = true;
    f.writingMark = f.undo->markCurrentState();
    f.writing = writing;
    f.watcher.setFuture(QtConcurrent::run([writing] { writing->run(); }));
}

void DocumentAutosave::finished(Follow &f, bool written)
{
    const std::shared_ptr<RecoveryStore::Writing> writing = std::move(f.writing);
    f.writing.reset();
    if (written)
        f.copied = std::move(f.writingMark);
    f.writingMark.reset();
    if (!written && writing)
        qCWarning(lcAutosave, "the recovery copy %s was not written: %s", qUtf8Printable(writing->document.file),
            qUtf8Printable(writing->error.message()));
    if (f.record)
        emit copyWritten(*f.record, written);
    // A failed write waits for the next edit rather than retrying on a disk that refuses it.
    if (written || (f.undo && !f.undo->isEdited()))
        changed(f);
}

void DocumentAutosave::removeCopy(Follow &f)
{
    if (!f.hasCopy)
        return;
    setAsideForRemoval(m_store.copyFile(f.id));
    m_store.remove(f.id);
    f.hasCopy = false;
    f.copied.reset();
}
