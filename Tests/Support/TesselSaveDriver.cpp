// A program the save reliability tests start and kill with SIGKILL in the middle of its work.
//
//   TesselSaveDriver document PATH GENERATION SAVES EVENTS ENVELOPES SAMPLES FRAMES BINS
//     builds the reliability document at GENERATION and saves it to PATH through the document
//     controller SAVES times, one generation further each time.
//   TesselSaveDriver defaults PATH PAYLOAD-BYTES
//     keeps writing an ever higher "counter" into the settings store at PATH, beside a "payload"
//     that never changes, letting the coalesced writes run.
//
// What it does is printed line by line, unbuffered, before it is done, so that whatever the test
// reads after the kill is what had started: "saving G HASH" (the document bytes about to be
// written), "step STEP FILE" (a step of an atomic write about to run), "saved G MS",
// "alert TEXT | DETAIL", "failed G edited|clean" and "set N".

#include "RecordingPresenter.h"
#include "ReliabilityFixture.h"

#include "TesselApp/Shell/DocumentController.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    const QByteArray out = line + '\n';
    const char *at = out.constData();
    qsizetype left = out.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, at, static_cast<size_t>(left));
        if (written <= 0)
            return;
        at += written;
        left -= written;
    }
}

const char *stepName(TCFileStep step)
{
    switch (step) {
    case TCFileStep::CreateTemporary:
        return "create";
    case TCFileStep::Write:
        return "write";
    case TCFileStep::Sync:
        return "sync";
    case TCFileStep::Close:
        return "close";
    case TCFileStep::Rename:
        return "rename";
    case TCFileStep::SyncFolder:
        return "syncfolder";
    }
    return "?";
}

int saveDocuments(const QStringList &arguments)
{
    if (arguments.size() != 10)
        return 2;
    const QString path = arguments[2];
    const std::uint64_t firstGeneration = arguments[3].toULongLong();
    const int saves = arguments[4].toInt();
    ReliabilityFixture::Sizes sizes;
    sizes.events = arguments[5].toInt();
    sizes.envelopes = arguments[6].toInt();
    sizes.envelopeSamples = arguments[7].toLongLong();
    sizes.fftFrames = arguments[8].toLongLong();
    sizes.fftBins = arguments[9].toLongLong();

    // The recent-document list goes to a store of the driver's own, in a folder of its own beside the
    // document: a kill during the store's write at exit leaves its temporary there, not among the
    // document's files, which the tests check for what a killed save leaves behind.
    const QString settingsFolder = QFileInfo(path).absolutePath() + QStringLiteral("/driver-settings");
    if (!QDir().mkpath(settingsFolder))
        return 4;
    const auto defaults
        = TesselUserDefaults::redirectStandardToSuite(settingsFolder + QStringLiteral("/defaults.plist"));
    RecordingPresenter presenter;
    presenter.onAlert = [](const QString &alert) { say("alert " + alert.toUtf8()); };
    DocumentController controller(presenter);
    DocumentRecord &record = controller.newDocument();
    bool failed = false;
    for (int i = 0; i < saves; ++i) {
        const std::uint64_t generation = firstGeneration + std::uint64_t(i);
        ReliabilityFixture::applyGeneration(record.document(), sizes, generation);
        record.undoManager()->updateChangeCount(TCUndoManager::ChangeDone);
        // The bytes the save is about to write: the same snapshot without writing a cache folder.
        const std::optional<QByteArray> bytes = record.document().snapshot(std::nullopt);
        if (!bytes)
            return 3;
        say("saving " + QByteArray::number(generation) + ' ' + ReliabilityFixture::hashOf(*bytes));
        QElapsedTimer timer;
        timer.start();
        TCSetFileStepObserver([](TCFileStep step, const QString &file) {
            say(QByteArray("step ") + stepName(step) + ' ' + file.toUtf8());
        });
        const bool saved = controller.saveTo(record, path, true);
        TCSetFileStepObserver({});
        if (!saved) {
            say("failed " + QByteArray::number(generation) + (record.isEdited() ? " edited" : " clean"));
            failed = true;
            continue;
        }
        say("saved " + QByteArray::number(generation) + ' ' + QByteArray::number(timer.elapsed()));
    }
    TesselUserDefaults::setStandard(nullptr);
    return failed ? 1 : 0;
}

int writeDefaults(const QStringList &arguments)
{
    if (arguments.size() != 4)
        return 2;
    auto store = std::make_shared<TesselUserDefaults>(arguments[2]);
    const TCValue before = store->value(QStringLiteral("counter"));
    std::int64_t counter = before.isInteger() ? before.integerValue() : 0;
    const qsizetype payloadBytes = arguments[3].toLongLong();
    QByteArray payload(payloadBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < payloadBytes; ++i)
        payload[i] = char('a' + i % 26);
    store->setValue(QStringLiteral("payload"), TCValue(payload));
    TCSetFileStepObserver(
        [](TCFileStep step, const QString &file) { say(QByteArray("step ") + stepName(step) + ' ' + file.toUtf8()); });
    for (;;) {
        ++counter;
        say("set " + QByteArray::number(counter));
        store->setValue(QStringLiteral("counter"), TCValue(counter));
        // A few writes between two coalesced flushes, as a busy user makes them.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 15)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList arguments = app.arguments();
    const QString mode = arguments.value(1);
    if (mode == u"document")
        return saveDocuments(arguments);
    if (mode == u"defaults")
        return writeDefaults(arguments);
    std::fprintf(stderr, "usage: TesselSaveDriver document|defaults ...\n");
    return 2;
}
