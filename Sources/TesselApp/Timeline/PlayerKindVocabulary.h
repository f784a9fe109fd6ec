#pragma once

#include <Values/StripPlaybackRowInputs.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

/// The player kinds as the timeline names them: the menu of a strip's playback row, the labels
/// and the help topic of each kind.
namespace PlayerKindVocabulary {

/// Every kind in the menu's order, DMX included; made once.
const QList<PlayerKindOption> &allPlayerKindOptions();
/// The kinds this build offers (DMX only with its feature switch).
QList<PlayerKindOption> playerKindOptions();
/// The label of a known kind; any other text unchanged.
QString displayName(const QString &kind);
/// The help topic of a kind; none for DMX and unknown texts.
std::optional<QString> topicID(const QString &kind);

} // namespace PlayerKindVocabulary
