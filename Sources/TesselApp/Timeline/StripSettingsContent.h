#pragma once

#include "TesselApp/Strips/Strip.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class DocumentStrips;
class TesselDocument;
class TesselPreferences;

/// The strip's own player fallbacks that the settings popover edits, one undo step per change.
enum class StripSetting {
    audioFile,
    videoFile,
    midiMessage,
    midiChannel,
    controller,
    midiValueSource,
    oscIPAddress,
    oscPort,
    oscAddress,
    oscValueSource,
    shellCommand,
    shellValueSource,
    shellKind,
    csoundInstrument,
    csoundGroup,
    csoundGroupMode,
    showsClassPicker,
};

/// One row of the settings popover, top to bottom.
struct StripSettingsRow
{
    enum class Kind { caption, help, menu, textField, integerField, segments, stepper, toggle, warning, note };
    Kind kind = Kind::caption;
    QString text;
    std::optional<StripSetting> setting;
    QString placeholder;
    /// Menus: (id, title) pairs after the none row.
    QList<std::pair<QString, QString>> options;
    QString noneTitle;
    std::optional<QString> selection;
    /// Segments: the titles and the chosen one.
    QStringList segments;
    int selectedSegment = 0;
    /// Fields: the text shown; steppers and toggles: the value.
    QString fieldText;
    qint64 value = 0;
    bool on = false;

    friend bool operator==(const StripSettingsRow &, const StripSettingsRow &) = default;
};

/// The values the popover reads besides the strip.
struct StripSettingsContext
{
    QString defaultMIDIMessage = QStringLiteral("noteOn");
    qint64 defaultMIDIControllerNumber = 1;
    QString defaultMIDIValueSource;
    QString defaultOSCIPAddress;
    qint64 defaultOSCPort = 0;
    QString defaultOSCAddress;
    QString defaultOSCValueSource;
    QStringList audioFileNames;
    QStringList videoFileNames;
    bool patchHasAnything = false;
    QString patchName;
    QStringList instruments;
    bool hasKLV = false;
    bool stripShowsKLV = false;
    bool showsClassPicker = false;

    /// Everything from the document and the preferences as they are now.
    static StripSettingsContext of(TesselDocument &document, const Strip &strip, const TesselPreferences *prefs);
};

/// The popover's content for a strip: header, the rows of its player kind, footer.
struct StripSettingsContent
{
    QString header;
    std::optional<QString> topic;
    QList<StripSettingsRow> rows;
    QString footer;

    static StripSettingsContent of(const Strip &strip, const StripSettingsContext &context);

    friend bool operator==(const StripSettingsContent &, const StripSettingsContent &) = default;
};

/// The writes of the popover's fields: text as typed (empty clears), integers parsed whole (anything
/// else clears), the channel stored one below the shown number.
namespace StripSettingsWrites {
void text(DocumentStrips &strips, const QString &stripID, StripSetting setting, const QString &typed);
void choice(DocumentStrips &strips, const QString &stripID, StripSetting setting, const std::optional<QString> &id);
void group(DocumentStrips &strips, const QString &stripID, std::optional<qint64> group);
} // namespace StripSettingsWrites
