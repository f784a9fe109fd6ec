/*
 * Words the three confirmations of the pool column and carries out a confirmed delete. Each
 * question function reads the document and hands plain counts, names and sizes to title, message
 * and button helpers that touch no document, so the wording depends on their arguments alone.
 * Nothing is remembered between calls: a question and its answer each ask the pool afresh. Only
 * answerDelete() changes the document, and it depends on asking for the owned cache files both
 * before and after the objects are deleted.
 */
#include "TesselApp/MainWindow/PoolPaneDialogs.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QLocale>

#include <algorithm>

namespace PoolPaneDialogs {

namespace {

// Goes in front of each added paragraph rather than after it, so a message with a single paragraph
// doesn't end in blank lines.
const QString paragraphBreak = QStringLiteral("\n\n");

QString itOrThem(qsizetype count)
{
    return count == 1 ? QStringLiteral("it") : QStringLiteral("them");
}

QString quoted(const QString &name)
{
    return u'"' + name + u'"';
}

// An id without a tree node gives an empty string, since the titles that use this take a plain
// name. deleteQuestion() looks its node up itself because it has to keep "not found" apart from a
// name.
QString nameOf(TesselDocument &document, const QString &id)
{
    const std::optional<TesselNode> node = document.pool().treeNode(id);
    return node ? node->name : QString();
}

} // namespace

// The C locale keeps the decimal point and the unit names the same whatever the user's language,
// to match the English sentences around them. Units step by 1000, so 1500000 gives "1.5 MB".
QString byteCount(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString deleteTitle(qsizetype pendingCount, const std::optional<QString> &singleName)
{
    if (pendingCount == 1 && singleName)
        return QStringLiteral("Delete ") + quoted(*singleName) + u'?';
    return QStringLiteral("Delete ") + QString::number(pendingCount) + QStringLiteral(" objects?");
}

// The undo note is present on every path; the file and link paragraphs are appended only when
// there is something to report. The pronoun follows the number of objects, not of files: one
// object with two files reads "belongs to it, in 2 files".
QString deleteMessage(
    qsizetype pendingCount, bool anyHasChildren, const QList<qint64> &cacheFileSizes, qsizetype linkCount)
{
    const QString pronoun = itOrThem(pendingCount);
    QString message = anyHasChildren ? QStringLiteral("This deletes ") + pronoun
            + QStringLiteral(" and everything inside. This can be undone (Ctrl+Z).")
                                     : QStringLiteral("This can be undone (Ctrl+Z).");
    if (!cacheFileSizes.isEmpty()) {
        qint64 total = 0;
        // A negative size adds nothing to the total, but its file is still counted: sizes 1500 and
        // -1 read "1.5 kB" and "in 2 files".
        for (const qint64 size : cacheFileSizes)
            total += std::max<qint64>(0, size);
        message += paragraphBreak + byteCount(total);
        if (cacheFileSizes.size() == 1)
            message
                += QStringLiteral(" of cached analysis data on disk belongs to it. That file goes to the Trash too, "
                                  "unless you choose to keep it; undo brings the object back but not the file.");
        else
            message += QStringLiteral(" of cached analysis data on disk belongs to ") + pronoun
                + QStringLiteral(", in ") + QString::number(cacheFileSizes.size())
                + QStringLiteral(" files. Those files go to the Trash too, unless you choose to keep them; undo "
                                 "brings the objects back but not the files.");
    }
    // Zero links add no paragraph. With several links the noun still turns on the number of
    // objects: three links to one object read "this automation", three links to two objects "these
    // objects".
    if (linkCount == 1)
        message += paragraphBreak
            + QStringLiteral("One parameter elsewhere is linked to this automation. The link is removed with it; undo "
                             "restores both.");
    else if (linkCount > 1)
        message += paragraphBreak + QString::number(linkCount) + QStringLiteral(" parameters elsewhere are linked to ")
            + (pendingCount == 1 ? QStringLiteral("this automation") : QStringLiteral("these objects"))
            + QStringLiteral(". The links are removed with ") + pronoun + QStringLiteral("; undo restores both.");
    return message;
}

// In both forms the first button, and no other, answers Return, and it is the one that takes the
// cached data along.
QList<Button> deleteButtons(bool hasCacheFiles)
{
    using Role = Button::Role;
    if (hasCacheFiles)
        return {{QStringLiteral("Delete, With Cached Data"), Role::destructive, true},
            {QStringLiteral("Delete, Keep Cached Data"), Role::destructive, false},
            {QStringLiteral("Cancel"), Role::cancel, false}};
    return {{QStringLiteral("Delete"), Role::destructive, true}, {QStringLiteral("Cancel"), Role::cancel, false}};
}

Question deleteQuestion(TesselDocument &document, const QSet<QString> &pendingIDs)
{
    DocumentPool &pool = document.pool();
    std::optional<QString> single;
    // The name stays unset for several ids or for one without a node, and the title then falls
    // back to the count.
    if (pendingIDs.size() == 1)
        if (const std::optional<TesselNode> node = pool.treeNode(*pendingIDs.begin()))
            single = node->name;
    const TesselDocument::ObjectIndex &index = document.objectIndex();
    // An id for which the index gives no object counts as childless. One object with sub-objects
    // is enough to make the message speak of "everything inside".
    const bool anyHasChildren = std::any_of(pendingIDs.begin(), pendingIDs.end(), [&](const QString &id) {
        const TesselObjectPtr object = index.value(id);
        return object && !object->subObjects().empty();
    });
    const QList<TesselObjectDataCache::OwnedFile> files
        = pendingIDs.isEmpty() ? QList<TesselObjectDataCache::OwnedFile>() : pool.cacheFilesOwned(pendingIDs);
    QList<qint64> sizes;
    for (const TesselObjectDataCache::OwnedFile &file : files)
        sizes.append(file.byteSize);
    // The sizes and the button choice come from the same file list, so the paragraph about cached
    // data and the button that keeps it appear together or not at all.
    return {deleteTitle(pendingIDs.size(), single),
        deleteMessage(pendingIDs.size(), anyHasChildren, sizes, pool.automationLinkCount(pendingIDs)),
        deleteButtons(!files.isEmpty())};
}

// The order matters: list the owned files, delete the objects, list again, then trash the
// difference. The first list has to come before the delete because it is the record of what the
// objects owned while they were all present.
void answerDelete(TesselDocument &document, const QSet<QString> &pendingIDs, DeleteChoice choice)
{
    if (choice == DeleteChoice::cancel || pendingIDs.isEmpty())
        return;
    DocumentPool &pool = document.pool();
    // Stays empty when the cached data is to be kept, which ends the function right after the
    // deletes, before any file is touched.
    const QList<TesselObjectDataCache::OwnedFile> listed = choice == DeleteChoice::withCachedData
        ? pool.cacheFilesOwned(pendingIDs)
        : QList<TesselObjectDataCache::OwnedFile>();
    for (const QString &id : pendingIDs)
        pool.deleteTreeNode(id, false);
    if (listed.isEmpty())
        return;
    // Locked objects survive the delete; whatever they still own stays on disk.
    const QList<TesselObjectDataCache::OwnedFile> kept = pool.cacheFilesOwned(pendingIDs);
    // Only files that lost their owner are trashed. If A owns file a, B owns file b and B is
    // locked, the first list is a and b, the second is b, and only a goes.
    QList<TesselObjectDataCache::OwnedFile> orphaned;
    for (const TesselObjectDataCache::OwnedFile &file : listed)
        if (!kept.contains(file))
            orphaned.append(file);
    pool.trashCacheFiles(orphaned);
}

QString previewCacheTitle(const QStringList &pendingIDs, const QString &singleName)
{
    if (pendingIDs.size() < 2)
        return QStringLiteral("Generate a preview cache for ") + quoted(singleName) + u'?';
    return QStringLiteral("Generate preview caches for ") + QString::number(pendingIDs.size())
        + QStringLiteral(" videos?");
}

// Picks one of three wordings: no places, at least one unknown size, or a full estimate. The width
// is only quoted in the last one; it plays no part in the sum here.
QString previewCacheMessage(const QStringList &places, const QList<std::optional<qint64>> &sizes, qint64 maxWidth)
{
    if (places.isEmpty())
        return QStringLiteral("This will generate a preview cache for this video.");
    // One destination is named only if every video shares it; otherwise a general phrase covers
    // both possibilities.
    const bool samePlace
        = std::all_of(places.begin(), places.end(), [&](const QString &place) { return place == places.first(); });
    const QString place
        = samePlace ? places.first() : QStringLiteral("next to each source file or in the cache folder");
    const qsizetype count = places.size();
    // A size list shorter than the places counts as missing sizes too. One unknown size drops the
    // whole estimate, so a partial sum is never shown as the total.
    const bool anyMissing = sizes.size() < count
        || std::any_of(sizes.begin(), sizes.end(), [](const std::optional<qint64> &size) { return !size; });
    if (anyMissing) {
        if (count == 1)
            return QStringLiteral("This will generate a preview cache ") + place
                + QStringLiteral(". Its size can't be estimated yet \u2014 the source's own header "
                                 "(duration/frame rate/dimensions) wasn't read successfully on import.");
        return QStringLiteral("This will generate ") + QString::number(count) + QStringLiteral(" preview caches ")
            + place
            + QStringLiteral(". Their size can't be estimated yet \u2014 the header (duration/frame rate/dimensions) "
                             "of at least one of the videos wasn't read successfully on import.");
    }
    // Each optional holds a value here, because the branch above returned if one was empty. Two
    // videos of 1000000 and 500000 bytes read "1.5 MB in all".
    qint64 total = 0;
    for (const std::optional<qint64> &size : sizes)
        total += *size;
    return QStringLiteral("This will generate approximately ") + byteCount(total)
        + (count > 1 ? QStringLiteral(" in all") : QString()) + u' ' + place + QStringLiteral(", at ")
        + QString::number(maxWidth) + QStringLiteral("px wide.");
}

QList<Button> previewCacheButtons()
{
    return {{QStringLiteral("Generate"), Button::Role::normal, true},
        {QStringLiteral("Not Now"), Button::Role::cancel, false}};
}

Question previewCacheQuestion(TesselDocument &document)
{
    DocumentPool &pool = document.pool();
    const QStringList pending = pool.videoFileNodeIDsPendingCacheGeneration();
    QStringList places;
    QList<std::optional<qint64>> sizes;
    // Place and size are appended in the same pass, so both lists stay as long as the pending list
    // and in its order, as previewCacheMessage() expects.
    for (const QString &id : pending) {
        places.append(pool.previewCacheDestinationDescription(id));
        sizes.append(pool.estimatedPreviewCacheSize(id));
    }
    const QString single = pending.size() == 1 ? nameOf(document, pending.first()) : QString();
    return {previewCacheTitle(pending, single),
        previewCacheMessage(places, sizes, document.settings().videoPreviewMaxWidth), previewCacheButtons()};
}

// Counts below two take the form with the name, so the caller has to supply a name when exactly
// one video is pending.
QString audioExtractionTitle(qsizetype pendingCount, const QString &singleName)
{
    if (pendingCount < 2)
        return quoted(singleName) + QStringLiteral(" contains audio. Extract it to a separate Audio File?");
    return QString::number(pendingCount)
        + QStringLiteral(" videos contain audio. Extract it to a separate Audio File for each?");
}

QString audioExtractionMessage(qsizetype pendingCount)
{
    if (pendingCount > 1)
        return QStringLiteral(
            "A VideoPlayer strip never produces sound on its own \u2014 extracting creates a separate Audio File next "
            "to each video, playable through the ordinary Audio File player. You can do this later too, from each "
            "video's own pool context menu.");
    return QStringLiteral(
        "A VideoPlayer strip never produces sound on its own \u2014 extracting creates a separate Audio File next to "
        "the video, playable through the ordinary Audio File player. You can do this later too, from the video's own "
        "pool context menu.");
}

QList<Button> audioExtractionButtons()
{
    return {{QStringLiteral("Extract"), Button::Role::normal, true},
        {QStringLiteral("Not Now"), Button::Role::cancel, false}};
}

// The pending list is read once and feeds both title and message, so they agree on singular or
// plural.
Question audioExtractionQuestion(TesselDocument &document)
{
    const QStringList pending = document.pool().videoFileNodeIDsPendingAudioExtractionPrompt();
    const QString single = pending.size() == 1 ? nameOf(document, pending.first()) : QString();
    return {
        audioExtractionTitle(pending.size(), single), audioExtractionMessage(pending.size()), audioExtractionButtons()};
}

} // namespace PoolPaneDialogs
