/*
 * Answers each question about a player kind from one table of id, label and optional help topic.
 * The full option list is built from the table once, the offered list filters it anew on every
 * call, and the label and topic lookups walk the rows until an id matches.
 */
#include "TesselApp/Timeline/PlayerKindVocabulary.h"

#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <Values/TesselFeatures.h>

namespace {
struct KindRow
{
    QString id;
    QString label;
    std::optional<QString> topic;
};

const QList<KindRow> &rows()
{
    // Built on the first call; the order of the rows is the order of the menu.
    static const QList<KindRow> table{
        {PlayerKindAudioFile, QStringLiteral("Audio"), QStringLiteral("Audio Playback")},
        {PlayerKindCsound, QStringLiteral("Csound"), QStringLiteral("Csound Playback")},
        {PlayerKindDMX, QStringLiteral("DMX"), std::nullopt},
        {PlayerKindMIDI, QStringLiteral("MIDI"), QStringLiteral("MIDI Playback")},
        {PlayerKindOSC, QStringLiteral("OSC"), QStringLiteral("OSC Playback")},
        {PlayerKindShell, QStringLiteral("Shell"), QStringLiteral("Shell Playback")},
        {PlayerKindVideo, QStringLiteral("Video"), QStringLiteral("Video Playback")},
    };
    return table;
}
} // namespace

namespace PlayerKindVocabulary {

const QList<PlayerKindOption> &allPlayerKindOptions()
{
    static const QList<PlayerKindOption> options = [] {
        QList<PlayerKindOption> out;
        for (const KindRow &row : rows())
            out << PlayerKindOption{row.id, row.label};
        return out;
    }();
    return options;
}

QList<PlayerKindOption> playerKindOptions()
{
    QList<PlayerKindOption> out;
    // The view passed to the feature check borrows the id's UTF-16 units without a copy, so it
    // must not outlive `option`.
    for (const PlayerKindOption &option : allPlayerKindOptions())
        if (TesselFeatures::offers(std::u16string_view(
                reinterpret_cast<const char16_t *>(option.id.utf16()), std::size_t(option.id.size()))))
            out << option;
    return out;
}

QString displayName(const QString &kind)
{
    for (const KindRow &row : rows())
        if (row.id == kind)
            return row.label;
    return kind;
}

std::optional<QString> topicID(const QString &kind)
{
    for (const KindRow &row : rows())
        if (row.id == kind)
            return row.topic;
    return std::nullopt;
}

} // namespace PlayerKindVocabulary
