/*
 * Recomputes the data of an Envelope or an FFT by running a registered analysis function on a copy
 * of its audio file. Both entry points take the same path: the target's stored settings become
 * parameters, the function runs on a pool thread, and its output is checked and written into the
 * target on the main thread. After that the canvas cache entry is dropped and, where there is a
 * usable folder, a cache file is written in the background. The completion gets nullopt on success
 * and a message on failure; it isn't called if the document closes during the run.
 */
#include "TesselApp/Functions/AnalysisRegeneration.h"

#include "TesselApp/Canvas/TesselCanvas.h"

#include "TesselApp/Document/ContinueWhile.h"
#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselObjectDataCache.h"
#include "TesselApp/Functions/TesselBatchItemFunctionContext.h"
#include "TesselApp/Functions/TesselErrorReportingFunctionContext.h"

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcRegeneration, "de.dravolt.tessel.functions")

namespace {

const QString sourcePurpose = QStringLiteral("source");

// Used for log texts only. An object whose name isn't a text is shown by its uuid.
QString nameOrID(const TesselObject &object)
{
    const TCValue name = object.valueForKey(u"name");
    return name.isText() ? name.text() : object.uuid();
}

QString decimalText(const TCValue &number)
{
    if (number.isInteger())
        return QString::number(number.integerValue());
    const double value = number.realValue();
    // Whole numbers are written without a fraction or exponent: 2.0 becomes "2". The bound of
    // 9.0e15 lies just below 2 to the power of 53, up to which a double holds every whole number
    // exactly, and it keeps the cast to qint64 in range. Infinity and NaN fail the first test.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return QString::number(static_cast<qint64>(value));
    // Writes the fewest digits that read back as the same double, so 0.1 stays "0.1".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A stored text is passed on unchanged and a number becomes its decimal text, so 1.0 gives "1".
// Anything else, including a missing value, selects all channels.
QString channelsText(const TesselObject &object)
{
    const TCValue channels = object.valueForKey(u"audioChannels");
    if (channels.isText())
        return channels.text();
    if (channels.isNumber())
        return decimalText(channels);
    return QStringLiteral("all");
}

void logFailure(const char *what, const TesselObject &target, const TesselObject &source, const QString &message)
{
    qCWarning(lcRegeneration, "Tessel: couldn't regenerate the %s for \"%s\" from \"%s\" \u2014 %s", what,
        qUtf8Printable(nameOrID(target)), qUtf8Printable(nameOrID(source)), qUtf8Printable(message));
}

// Only the first reported error is used. The fixed text covers a function that ended without
// reporting anything but gave no usable output.
QString failureMessage(const TesselErrorReportingFunctionContext &context)
{
    const QStringList errors = context.reportedErrors();
    return errors.isEmpty() ? QStringLiteral("no output produced") : errors.first();
}

/// Runs the function on a pool thread and hands its output to `done` on the main thread; nothing
/// arrives once the document is gone.
void performDetached(TesselDocument &document, const FunctionPtr &function,
    const std::shared_ptr<TesselErrorReportingFunctionContext> &context,
    std::function<void(const TesselObjectPtr &output)> done)
{
    // The context is captured although the body doesn't use it, so that it stays alive at least as
    // long as perform runs.
    continueWhile(
        QtConcurrent::run([function, context] {
            function->perform();
            return function->output();
        }),
        &document,
        [&document, done = std::move(done)](const TesselObjectPtr &output) {
            // One more turn: the continuation runs at once when perform ended before it was attached,
            // and the progress the function reported from its thread, still queued, must land before
            // the caller moves its bar on.
            QMetaObject::invokeMethod(
                &document, [done, output] { done(output); }, Qt::QueuedConnection);
        },
        [] {
            // The document closed while the function ran: its output has no place and goes with
            // the function.
        });
}

/// Starts the write of a cache file off the main thread; the object data facet records it on the
/// main thread once the file is in place.
void writeInBackground(TesselDocument &document, const TesselObjectPtr &object, const QString &folder,
    std::vector<TCByteBlock> buffers, std::function<bool()> write)
{
    DocumentObjectData &data = document.objectData();
    // Counted before the task starts, so that there is no moment in which a running write is
    // missing from the count. The continuation lowers it again whether the write succeeded or not.
    ++data.cacheWritesInFlight;
    continueWhile(
        QtConcurrent::run([write = std::move(write)] { return write(); }), &data,
        [&data, object, folder, buffers = std::move(buffers)](bool written) {
            --data.cacheWritesInFlight;
            data.noteWrittenOutsideSave(*object, folder, buffers, written);
        },
        [] {
            // The document closed during the write: there is no document left to record the file in.
        });
}

/// The caller's context, or one that only collects when the caller gave none.
std::shared_ptr<TesselErrorReportingFunctionContext> usableContext(
    const std::shared_ptr<TesselErrorReportingFunctionContext> &context)
{
    // After this the context is never null, which failureMessage relies on when it dereferences
    // it.
    if (context)
        return context;
    return std::make_shared<TesselBatchItemFunctionContext>(QUuid(), 0, 1, QString());
}

// A null result means that the failure has already been logged and handed to the completion,
// synchronously, before the entry point returns. Callers must just return then; calling the
// completion again would report the failure twice.
FunctionPtr makeAnalysis(const QString &name, const TesselObject &target, const TesselObject &source, const char *what,
    const AnalysisRegeneration::Completion &completion)
{
    FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(name);
    if (!function) {
        const QString message = name + QStringLiteral(" isn't registered");
        logFailure(what, target, source, message);
        if (completion)
            completion(message);
    }
    return function;
}

void setParameters(Function &function, const TCDictionary &parameters)
{
    for (const TCDictionaryEntry &entry : parameters)
        function.setValueForKey(entry.value, entry.key.string());
}

} // namespace

namespace AnalysisRegeneration {

TCDictionary envelopeParameters(const TesselObject &envelope)
{
    TCDictionary parameters;
    parameters.insert(TCKey("channels"), TCValue(channelsText(envelope)));
    const TCValue window = envelope.valueForKey(u"envelopeWindow");
    // A window that is missing, zero or negative is left out instead of being passed on, so the
    // function keeps its own setting. The same goes for an empty measure below.
    if (window.isNumber() && window.realValue() > 0)
        parameters.insert(TCKey("window"), TCValue(window.realValue()));
    const TCValue measure = envelope.valueForKey(u"envelopeMeasure");
    if (measure.isText() && !measure.text().isEmpty())
        parameters.insert(TCKey("aggregation"), measure);
    return parameters;
}

TCDictionary fftParameters(const FFT &fft)
{
    TCDictionary parameters;
    // A size that is no number or is below 1 falls back to 2048, so the divisions below start from
    // a positive value.
    const TCValue sizeValue = fft.fftSize();
    const std::int64_t fftSize
        = sizeValue.isNumber() && sizeValue.integerValue() >= 1 ? sizeValue.integerValue() : 2048;
    const TCValue hopValue = fft.hopSize();
    const std::int64_t hop = hopValue.isNumber() ? hopValue.integerValue() : fftSize / 4;
    // The function takes an overlap factor, while the object stores a hop. A size of 2048 with a
    // hop of 512 gives 4, and a hop of 600 gives 3, as the division truncates. A hop of 3000 would
    // give 0 and is raised to 1. A hop below 1 yields 4 without dividing by it; this also covers a
    // missing hop with a size below 4, where fftSize / 4 is 0.
    const std::int64_t overlap = hop < 1 ? 4 : std::max<std::int64_t>(1, fftSize / hop);
    parameters.insert(TCKey("fftSize"), TCValue(static_cast<long long>(fftSize)));
    parameters.insert(TCKey("overlap"), TCValue(static_cast<long long>(overlap)));
    const TCValue window = fft.windowType();
    parameters.insert(
        TCKey("window"), window.isText() && !window.text().isEmpty() ? window : TCValue(QStringLiteral("Hann")));
    const TCValue gaussWidth = fft.valueForKey(u"gaussWidth");
    if (gaussWidth.isNumber())
        parameters.insert(TCKey("gaussWidth"), gaussWidth);
    parameters.insert(TCKey("channels"), TCValue(channelsText(fft)));
    // Two stored keys are at work here: "audioChannels" has just filled the "channels" parameter
    // through channelsText, while the stored "channels" number only decides the mode. A value of 2
    // gives "separate"; 1, or no number at all, gives "mixed".
    const TCValue channels = fft.valueForKey(u"channels");
    const bool separate = channels.isNumber() && channels.realValue() > 1;
    parameters.insert(TCKey("channelMode"), TCValue(separate ? QStringLiteral("separate") : QStringLiteral("mixed")));
    const TCValue normalized = fft.valueForKey(u"normalized");
    // The flag may be stored as a number or as a boolean, and both are accepted. Any other value,
    // or none, means no normalizing.
    bool normalize = false;
    if (normalized.isNumber())
        normalize = normalized.realValue() != 0;
    else if (normalized.isBoolean())
        normalize = normalized.boolValue();
    parameters.insert(TCKey("normalize"), TCValue(normalize));
    return parameters;
}

void regenerateEnvelope(TesselDocument &document, const std::shared_ptr<Envelope> &target,
    const TesselObjectPtr &audioFile, const std::shared_ptr<TesselErrorReportingFunctionContext> &givenContext,
    Completion completion)
{
    const auto context = usableContext(givenContext);
    const FunctionPtr function
        = makeAnalysis(QStringLiteral("Audio2Envelope"), *target, *audioFile, "envelope", completion);
    if (!function)
        return;
    // The analysis reads a copy, so nothing off the main thread touches the document's tree.
    const TesselObjectPtr source = audioFile->copy();
    // Context, input and parameters have to be complete before performDetached, because from then
    // on the function belongs to another thread.
    function->setContext(context);
    function->setInputObject(source, sourcePurpose);
    setParameters(*function, envelopeParameters(*target));
    performDetached(document, function, context,
        [&document, target, audioFile, context, completion](const TesselObjectPtr &output) {
            const auto made = std::dynamic_pointer_cast<Envelope>(output);
            // Nothing has been written to the target up to here, so a wrong type or missing
            // samples leave its old data untouched.
            if (!made || made->sampleData().isNull() || made->sampleData().isEmpty()) {
                const QString message = failureMessage(*context);
                logFailure("envelope", *target, *audioFile, message);
                if (completion)
                    completion(message);
                return;
            }
            target->setSampleData(made->sampleData());
            // The canvas keys its pyramid by object, not by the samples it was made from.
            document.canvas().pyramidCache.remove(target->uuid());
            // Only keys present in the output are taken over; for the others the target keeps its
            // value. regenerateFFT removes such keys instead.
            for (const char *key : {"samplesPerWindow", "sampleRate", "duration", "envelopeWindow", "envelopeMeasure"})
                if (made->hasValueForKey(QLatin1StringView(key)))
                    target->setValueForKey(made->valueForKey(QLatin1StringView(key)), TCKey(key));
            // The folder is looked up now and not when the analysis started, so a document that
            // was saved elsewhere in the meantime gets the file at its current place. The id
            // becomes the file name and is checked for that reason.
            const std::optional<QString> folder = TesselObjectDataCache::directoryURL(document.currentDocumentURL());
            const QString id = target->uuid();
            if (folder && TesselObjectDataCache::isUsableObjectID(id)) {
                const TCByteBlock samples = target->sampleData();
                // The task captures the folder, the id and the samples but not the target, so the
                // pool thread doesn't read an object that the main thread may change.
                writeInBackground(document, target, *folder, {samples}, [folder = *folder, id, samples] {
                    return TesselObjectDataCache::writeFileAtomically(
                        folder, id + QStringLiteral(".tenv"), TesselObjectDataCache::envelopeFileBytes(samples));
                });
            }
            // Success is reported as soon as the target holds the new samples. The cache file may
            // still be in the making, and a failed write doesn't reach the completion.
            if (completion)
                completion(std::nullopt);
        });
}

void regenerateFFT(TesselDocument &document, const std::shared_ptr<FFT> &target, const TesselObjectPtr &audioFile,
    const std::shared_ptr<TesselErrorReportingFunctionContext> &givenContext, Completion completion)
{
    const auto context = usableContext(givenContext);
    const FunctionPtr function = makeAnalysis(QStringLiteral("Audio2FFT"), *target, *audioFile, "FFT", completion);
    if (!function)
        return;
    const TesselObjectPtr source = audioFile->copy();
    function->setContext(context);
    function->setInputObject(source, sourcePurpose);
    setParameters(*function, fftParameters(*target));
    // Edits made in the spectral editor while the analysis runs must not be overwritten.
    const bool wasEdited = target->isEdited();
    // Compares the object itself, not just the id. A target that isn't in the index from the start
    // is exempt from the later check.
    const bool wasInPool = document.objectIndex().value(target->uuid()) == target;
    performDetached(document, function, context,
        [&document, target, audioFile, context, completion, wasEdited, wasInPool](const TesselObjectPtr &output) {
            // The first half catches an edited flag that was set during the run, the second a
            // target that is no longer the object stored under its uuid, because it was removed or
            // replaced. In both cases the output is dropped before anything is written to the
            // target.
            if ((!wasEdited && target->isEdited())
                || (wasInPool && document.objectIndex().value(target->uuid()) != target)) {
                const QString message = QStringLiteral("the FFT was edited while it was being analysed");
                logFailure("FFT", *target, *audioFile, message);
                if (completion)
                    completion(message);
                return;
            }
            const auto made = std::dynamic_pointer_cast<FFT>(output);
            if (!made || made->magnitudeData().isNull() || made->magnitudeData().isEmpty()) {
                const QString message = failureMessage(*context);
                logFailure("FFT", *target, *audioFile, message);
                if (completion)
                    completion(message);
                return;
            }
            target->setBinCount(made->binCount());
            target->setSampleRate(made->sampleRate());
            // These values describe how the new magnitudes were made. A key the output lacks is
            // removed, since an old hop size left beside new data would describe the wrong grid.
            for (const char *key : {"hopSize", "fftSize", "windowType"}) {
                if (made->hasValueForKey(QLatin1StringView(key)))
                    target->setValueForKey(made->valueForKey(QLatin1StringView(key)), TCKey(key));
                else
                    target->removeObjectForKey(TCKey(key));
            }
            target->setMagnitudeData(made->magnitudeData());
            document.canvas().fftCache.remove(target->uuid());
            // Phase and channel data are assigned even when the output has none, so that no old
            // phases remain next to the new magnitudes.
            target->setPhaseData(made->phaseData());
            target->setChannelMagnitudeData(made->channelMagnitudeData());
            target->setChannelPhaseData(made->channelPhaseData());
            const std::optional<QString> folder = TesselObjectDataCache::directoryURL(document.currentDocumentURL());
            const QString id = target->uuid();
            if (folder && TesselObjectDataCache::isUsableObjectID(id)) {
                // Magnitudes only: whatever else the analysis gives can be made again.
                const TCByteBlock magnitudes = target->magnitudeData();
                const double sampleRate = target->sampleRate();
                writeInBackground(
                    document, target, *folder, {magnitudes}, [folder = *folder, id, magnitudes, sampleRate] {
                        return TesselObjectDataCache::writeFFT(
                            sampleRate, magnitudes, TCByteBlock(), std::nullopt, std::nullopt, id, folder);
                    });
            }
            if (completion)
                completion(std::nullopt);
        });
}

} // namespace AnalysisRegeneration
