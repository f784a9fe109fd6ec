// ScriptingCommands: the panel, pool-import and video-question commands.
#include "TesselApp/Scripting/ScriptingCommands.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/PoolFileRead.h"
#include "TesselApp/Scripting/ScriptingFilePanelGuard.h"
#include "TesselApp/Video/DocumentVideo.h"

#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptFuture.h>
#include <TesselScripting/ScriptThreads.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

#include <algorithm>

using Parameter = ScriptCommandRegistry::Parameter;

namespace {

// In seconds, the longest that the commands here wait for a document to be ready.
constexpr double documentWait = 10;

/// A path as a file: relative ones against the current folder, nothing else changed.
QString filePath(const QString &path)
{
    // A tilde means nothing here: with the current folder /work, "~/a.wav" becomes
    // "/work/~/a.wav". `pool.addFiles` therefore runs `expandingTilde` first, while
    // `panels.answerNext` takes its paths literally.
    return QFileInfo(path).absoluteFilePath();
}

/// The text elements of an array, in order; other elements are skipped.
QStringList textElements(const ScriptValue &array)
{
    // The caller must have checked `isArray()`, since the element list is dereferenced unchecked.
    // As other elements are dropped, the result can be shorter than the array, and positions in
    // the two need not agree.
    QStringList out;
    for (const ScriptValue &element : *array.arrayElements()) {
        if (const std::optional<QString> text = element.stringValue())
            out.append(*text);
    }
    return out;
}

ScriptValue textArray(const QStringList &texts)
{
    ScriptValue::Array out;
    out.reserve(std::size_t(texts.size()));
    for (const QString &text : texts)
        out.emplace_back(text);
    return ScriptValue(std::move(out));
}

ScriptValue sortedArray(QStringList texts)
{
    // Sorts the by-value parameter, so the caller's list stays as it was. Used for the work under
    // way, so that two answers can be compared whatever order the containers gave.
    std::sort(texts.begin(), texts.end());
    return textArray(texts);
}

ScriptValue videoQuestions(TesselDocument &document)
{
    DocumentPool &pool = document.pool();
    const DocumentVideo &video = document.video();
    // Used twice, for the list in the reply and for the total size, so both speak of the same
    // videos.
    const QStringList &cache = pool.videoFileNodeIDsPendingCacheGeneration();
    // Null when any estimate is missing.
    ScriptValue cacheBytes;
    qint64 sum = 0;
    bool estimated = true;
    for (const QString &id : cache) {
        // Once an estimate is missing the flag turns false and the loop ends before the
        // dereference below. With estimates of 100, none and 300 it stops at the second, and
        // "cacheBytes" is null and not 100. With no videos pending the loop does not run and the
        // total is 0.
        const std::optional<qint64> estimate = pool.estimatedPreviewCacheSize(id);
        estimated = estimated && estimate.has_value();
        if (!estimated)
            break;
        sum += *estimate;
    }
    if (estimated)
        cacheBytes = ScriptValue(static_cast<long long>(sum));
    QStringList withCache;
    // Goes through the model's own object list without descending into children. The type is
    // tested first, so the cache lookup is made for video files only.
    for (const TesselObjectPtr &object : document.model().objects()) {
        if (object->isOfType(u"VideoFile") && pool.previewCacheAlreadyExists(object->uuid()))
            withCache.append(object->uuid());
    }
    // A cache failure replaces an audio failure of the same video.
    QHash<QString, QString> errors = video.videoAudioExtractionError();
    // `errors` is a copy, so merging into it leaves the document's own tables untouched. `insert`
    // overwrites the value of a key that is already there, hence audio failures first and cache
    // failures second.
    for (auto it = video.videoCacheGenerationError().cbegin(); it != video.videoCacheGenerationError().cend(); ++it)
        errors.insert(it.key(), it.value());
    std::vector<ScriptValue::Member> errorMembers;
    // A `QHash` has no defined order, so clients should look errors up by video id and not by
    // position.
    for (auto it = errors.cbegin(); it != errors.cend(); ++it)
        errorMembers.emplace_back(it.key(), ScriptValue(it.value()));
    // The pool's lists go out in the order the pool holds them; only "extracting" and "generating"
    // are sorted.
    return ScriptValue{{"audio", textArray(pool.videoFileNodeIDsPendingAudioExtractionPrompt())},
        {"cache", textArray(cache)}, {"cacheBytes", cacheBytes}, {"arriving", textArray(pool.videoFileNodeIDsArriving)},
        {"waitingForCache", textArray(pool.videoFileNodeIDsAskedAfterQuestions)},
        {"waitingForAudio", textArray(pool.videoFileNodeIDsForCacheQuestionAfterAudio)},
        {"extracting",
            sortedArray(QStringList(
                video.videoAudioExtractionInProgress().cbegin(), video.videoAudioExtractionInProgress().cend()))},
        {"generating", sortedArray(video.videoCacheGenerationProgress.keys())}, {"withCache", textArray(withCache)},
        {"errors", ScriptValue::object(std::move(errorMembers))}};
}

} // namespace

QString ScriptingCommands::expandingTilde(const QString &path)
{
    if (path == u'~')
        return QDir::homePath();
    // `mid(1)` keeps the slash after the home folder. Forms such as "~name/x" match neither test
    // and come back unchanged.
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

void ScriptingCommands::registerImport(ScriptCommandRegistry &registry)
{
    registry.registerCommand(QStringLiteral("panels.answerNext"),
        QStringLiteral("The next Open or Save panel answers with this file, without appearing. Only with "
                       "-TesselScriptingNoFilePanels."),
        {Parameter(QStringLiteral("path"), QStringLiteral("string"), QStringLiteral("The file")),
            Parameter(QStringLiteral("also"), QStringLiteral("array"),
                QStringLiteral("More files an Open panel that takes several answers with, after 'path'"), true)},
        [](ScriptValue parameters) -> ScriptTask {
            // The guard's state belongs to the main thread. No document is awaited, because a
            // panel can be answered before one is open.
            co_await ScriptThreads::mainThread();
            // Without the guard nothing would pick the answer up and a real panel would appear, so
            // the script is told at once.
            if (!ScriptingFilePanelGuard::isInstalled())
                throw ScriptError::failed(QStringLiteral("File panels are not guarded"));
            const QString path = filePath(parameters.string(QStringLiteral("path")));
            QStringList also;
            // An "also" that is not an array is ignored like a missing one, and its elements that
            // are not texts are skipped.
            if (const std::optional<ScriptValue> more = parameters[QStringLiteral("also")]; more && more->isArray())
                for (const QString &text : textElements(*more))
                    also.append(filePath(text));
            ScriptingFilePanelGuard::answerNext(path, also);
            co_return ScriptValue{{"answering", true}};
        });
    registry.registerCommand(QStringLiteral("pool.addFiles"),
        QStringLiteral("Adds these files to the pool as dropping them on it from the file manager does, each "
                       "through its own importer."),
        {Parameter(QStringLiteral("paths"), QStringLiteral("array"), QStringLiteral("The files, in order"))},
        [](ScriptValue parameters) -> ScriptTask {
            // Comes before the check of 'paths', so a missing document is reported ahead of a
            // malformed parameter.
            co_await openDocument(documentWait);
            const std::optional<ScriptValue> paths = parameters[QStringLiteral("paths")];
            if (!paths || !paths->isArray())
                throw ScriptError::invalidParams(QStringLiteral("'paths' must be an array"));
            QStringList files;
            for (const QString &path : textElements(*paths))
                files.append(filePath(expandingTilde(path)));
            // The files are read on a worker, as a drop's are; the records come in at one turn.
            const QPointer<TesselDocument> document(linkedDocument().second);
            // The document can close while the worker reads. It is held by a `QPointer` for that
            // reason, and the pointer must be tested again before the pool is touched.
            const std::vector<PoolFileRead> reads
                = co_await awaitFuture(document->pool().readDroppedFilesInBackground(files));
            if (!document)
                throw ScriptError::failed(QStringLiteral("The document closed before its files were read"));
            // Copied out before the next pause, so the reply needs nothing from a document that
            // may be gone by then.
            const QStringList ids = document->pool().takeInDroppedFiles(reads);
            co_await ScriptThreads::settle();
            co_return textArray(ids);
        });
    registry.registerCommand(QStringLiteral("video.questions"),
        QStringLiteral("What the video questions ask about: the audio question's videos, the preview cache "
                       "question's, those waiting, and what is under way."),
        {}, [](ScriptValue) -> ScriptTask {
            co_await openDocument(documentWait);
            // Nothing pauses between the wait and this read, so the linked document is still there
            // and the whole answer describes one moment.
            co_return videoQuestions(*linkedDocument().second);
        });
}
