#pragma once

#include "TesselApp/Document/TesselObjectDataCache.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class TesselDocument;

/// The three questions of the pool column: deleting objects, generating video preview caches and
/// extracting a video's sound. Texts are built from plain facts (tables test them) or read from the
/// document each time they are shown; the answers are the document operations behind the buttons.
namespace PoolPaneDialogs {

struct Button
{
    enum class Role { destructive, cancel, normal };
    QString text;
    Role role = Role::normal;
    /// Answers Return.
    bool isDefault = false;
    friend bool operator==(const Button &, const Button &) = default;
};

struct Question
{
    QString title;
    QString message;
    QList<Button> buttons;
};

/// "1.2 kB": decimal units, one decimal.
QString byteCount(qint64 bytes);

// Delete.
/// "Delete "<name>"?" for one found object, else "Delete N objects?".
QString deleteTitle(qsizetype pendingCount, const std::optional<QString> &singleName);
/// Up to three paragraphs joined with "\n\n": the undo note, the cache files, the links.
QString deleteMessage(
    qsizetype pendingCount, bool anyHasChildren, const QList<qint64> &cacheFileSizes, qsizetype linkCount);
/// Three buttons with cache files, else two.
QList<Button> deleteButtons(bool hasCacheFiles);
Question deleteQuestion(TesselDocument &document, const QSet<QString> &pendingIDs);

enum class DeleteChoice { withCachedData, keepCachedData, cancel };
/// Deletes each pending object without bypassing locks. With the cached data, the files of the
/// objects that are gone afterwards go to the Trash; a locked survivor keeps its files.
void answerDelete(TesselDocument &document, const QSet<QString> &pendingIDs, DeleteChoice choice);

// Preview caches.
QString previewCacheTitle(const QStringList &pendingIDs, const QString &singleName);
/// `places` and `sizes` are per pending video, in order.
QString previewCacheMessage(const QStringList &places, const QList<std::optional<qint64>> &sizes, qint64 maxWidth);
QList<Button> previewCacheButtons();
Question previewCacheQuestion(TesselDocument &document);

// Sound extraction.
QString audioExtractionTitle(qsizetype pendingCount, const QString &singleName);
QString audioExtractionMessage(qsizetype pendingCount);
QList<Button> audioExtractionButtons();
Question audioExtractionQuestion(TesselDocument &document);

} // namespace PoolPaneDialogs
