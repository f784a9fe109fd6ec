/*
 * Builds the rows of a strip's settings popover and turns edits back into writes on the strip.
 * StripSettingsContext::of first gathers what is needed from the document, the preferences and the
 * plugin loader. StripSettingsContent::of then works from the strip and that context alone.
 * Editable rows carry a StripSetting, and the functions text and choice switch on it to find the
 * matching setter in DocumentStrips. Ids and titles built for the rows are compared again when a
 * choice is written, so both halves must change together.
 */
#include "TesselApp/Timeline/StripSettingsContent.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Plugins/ChildViewPluginLoader.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/PlayerKindVocabulary.h"
#include "TesselApp/Timeline/StripFieldText.h"

#include <TesselPlayback/MIDIPlayer.h>
#include <TesselPluginAPI/Playback/TesselPlayer.h>

namespace {
using Row = StripSettingsRow;

// Relies on caption being the default kind of a row.
Row caption(const QString &text)
{
    Row row;
    row.text = text;
    return row;
}

Row help(const QString &text)
{
    Row row;
    row.kind = Row::Kind::help;
    row.text = text;
    return row;
}

// An unset override leaves the field empty, so the placeholder shows through.
Row textField(StripSetting setting, const QString &placeholder, const std::optional<QString> &value)
{
    Row row;
    row.kind = Row::Kind::textField;
    row.setting = setting;
    row.placeholder = placeholder;
    row.fieldText = value.value_or(QString());
    return row;
}

// An unset value gives an empty field, not "0", which keeps a stored 0 distinct from no override.
Row integerField(StripSetting setting, const QString &placeholder, const std::optional<qint64> &value)
{
    Row row;
    row.kind = Row::Kind::integerField;
    row.setting = setting;
    row.placeholder = placeholder;
    if (value)
        row.fieldText = QString::number(*value);
    return row;
}

// The name serves as both id and title, so the id handed to choice is the very text stored as the
// override. The none row is not among the options; it exists only as noneTitle.
Row fileMenu(StripSetting setting, const QStringList &names, const std::optional<QString> &selection)
{
    Row row;
    row.kind = Row::Kind::menu;
    row.setting = setting;
    row.placeholder = QStringLiteral("\u2014");
    row.noneTitle = QStringLiteral("None");
    for (const QString &name : names)
        row.options << std::pair{name, name};
    row.selection = selection;
    return row;
}

QStringList namesOf(TesselDocument &document, const QString &type)
{
    QStringList out;
    for (const FunctionRuns::Candidate &candidate : document.functions().candidateObjects(type))
        out << candidate.name;
    return out;
}
} // namespace

// Without preferences the initial values in the struct stay in force, for example "noteOn" and
// controller 1.
StripSettingsContext StripSettingsContext::of(
    TesselDocument &document, const Strip &strip, const TesselPreferences *prefs)
{
    StripSettingsContext c;
    if (prefs) {
        c.defaultMIDIMessage = prefs->defaultMIDIMessage();
        c.defaultMIDIControllerNumber = prefs->defaultMIDIControllerNumber();
        c.defaultMIDIValueSource = prefs->defaultMIDIValueSource();
        c.defaultOSCIPAddress = prefs->defaultOSCIPAddress();
        c.defaultOSCPort = prefs->defaultOSCPort();
        c.defaultOSCAddress = prefs->defaultOSCAddress();
        c.defaultOSCValueSource = prefs->defaultOSCValueSource();
    }
    // The candidate names are looked up just for the player kind whose menu lists them; for other
    // kinds the list stays empty.
    if (strip.playerKind == PlayerKindAudioFile)
        c.audioFileNames = namesOf(document, QStringLiteral("AudioFile"));
    if (strip.playerKind == PlayerKindVideo)
        c.videoFileNames = namesOf(document, QStringLiteral("VideoFile"));
    const CsoundDocumentPatch &patch = document.csound().csoundPatch();
    c.patchHasAnything = patch.hasAnything();
    // With an empty patch the name and instruments stay empty, and the content shows a warning in
    // their place.
    if (c.patchHasAnything) {
        const CsoundPatch value = patch.patch();
        c.patchName = value.name;
        // The description becomes the menu id that choice later passes to
        // CsoundInstrumentID::fromText, so the two have to agree on the text format.
        for (const CsoundInstrumentMapping &mapping : value.instruments)
            c.instruments << mapping.instrument.description();
    }
    c.hasKLV = ChildViewPluginLoader::shared().hasKLV();
    c.stripShowsKLV = DocumentInspector::stripShowsKLV(strip);
    c.showsClassPicker = document.viewState().showsCsoundClassPicker();
    return c;
}

// Works as one chain over the player kind. A strip without a kind is treated as having an empty
// one, and a kind that matches no branch gets no rows but still a header, topic and footer.
StripSettingsContent StripSettingsContent::of(const Strip &strip, const StripSettingsContext &context)
{
    StripSettingsContent content;
    const QString kind = strip.playerKind.value_or(QString());
    content.header = (strip.name.isEmpty() ? QStringLiteral("This strip") : strip.name) + QStringLiteral(" \u2014 ")
        + PlayerKindVocabulary::displayName(kind);
    content.topic = PlayerKindVocabulary::topicID(kind);
    QList<Row> &rows = content.rows;
    if (kind == PlayerKindAudioFile) {
        rows << caption(QStringLiteral("Audio file (overrides an audioFile set in the object tree)"))
             << fileMenu(StripSetting::audioFile, context.audioFileNames, strip.audioFileNameOverride);
    } else if (kind == PlayerKindVideo) {
        rows << caption(QStringLiteral("Video file (overrides a videoFile set in the object tree)"))
             << fileMenu(StripSetting::videoFile, context.videoFileNames, strip.videoFileNameOverride);
    } else if (kind == PlayerKindMIDI) {
        rows << caption(QStringLiteral("Message kind"));
        Row menu;
        menu.kind = Row::Kind::menu;
        menu.setting = StripSetting::midiMessage;
        // Placeholder and none row share one text, so an unset override names the message that
        // applies through the preferences.
        menu.placeholder = menu.noneTitle = QStringLiteral("Default (")
            + MIDIPlayer::midiMessageDisplayName(context.defaultMIDIMessage) + QStringLiteral(")");
        for (const QString &choice : MIDIPlayer::midiMessageChoices)
            menu.options << std::pair{choice, MIDIPlayer::midiMessageDisplayName(choice)};
        menu.selection = strip.midiMessageOverride;
        rows << menu;
        rows << caption(QStringLiteral("Channel (1\u201316, blank = Preferences default)"));
        // The field starts out empty because the stored channel needs converting first: stored 0
        // shows as "1" and stored 9 as "10". If the conversion does not fit, the field stays
        // empty.
        Row channel = integerField(StripSetting::midiChannel, QString(), std::nullopt);
        if (strip.midiChannelOverride)
            if (const std::optional<qint64> shown = StripFieldText::shownChannel(*strip.midiChannelOverride))
                channel.fieldText = QString::number(*shown);
        rows << channel;
        // The message in effect decides the rows below, not the override alone. A strip without an
        // override and a default of "cc" gets both the controller and the parameter row; "pb" and
        // "pc" get the parameter row only, and "noteOn" gets neither.
        const QString message = strip.midiMessageOverride.value_or(context.defaultMIDIMessage);
        if (message == u"cc")
            rows << caption(QStringLiteral("Controller # (cc, blank = Preferences default)"))
                 << integerField(StripSetting::controller, QString::number(context.defaultMIDIControllerNumber),
                        strip.ctlIdOverride);
        if (message == u"cc" || message == u"pb" || message == u"pc")
            rows << caption(QStringLiteral("Parameter (which key's value to send)"))
                 << textField(
                        StripSetting::midiValueSource, context.defaultMIDIValueSource, strip.midiValueSourceOverride);
    } else if (kind == PlayerKindOSC) {
        // Placeholders show the values from the context, which a blank field leaves in force.
        // Without preferences the port placeholder reads "0".
        rows << caption(QStringLiteral("IP Address"))
             << textField(StripSetting::oscIPAddress, context.defaultOSCIPAddress, strip.oscIPAddressOverride)
             << caption(QStringLiteral("Port"))
             << integerField(StripSetting::oscPort, QString::number(context.defaultOSCPort), strip.oscPortOverride)
             << caption(QStringLiteral("Label"))
             << textField(StripSetting::oscAddress, context.defaultOSCAddress, strip.oscAddressOverride)
             << caption(QStringLiteral("Parameter (which key's value to send)"))
             << textField(StripSetting::oscValueSource, context.defaultOSCValueSource, strip.oscValueSourceOverride);
    } else if (kind == PlayerKindShell) {
        // Unlike the MIDI and OSC fields, the placeholders here are examples of what to type, not
        // defaults that apply.
        rows << help(QStringLiteral(
            "A \"shellCommand\" or \"shellValueSource\" set on a sequence in the inspector wins over these."))
             << caption(QStringLiteral("Command (each \"$VAL\" is replaced)"))
             << textField(StripSetting::shellCommand, QStringLiteral("e.g. say $VAL"), strip.shellCommandOverride)
             << caption(QStringLiteral("Parameter (which key's value is $VAL)"))
             << textField(StripSetting::shellValueSource, QStringLiteral("e.g. pitch"), strip.shellValueSourceOverride)
             << caption(QStringLiteral("Shell kind (blank = Preferences default)"));
        Row segments;
        segments.kind = Row::Kind::segments;
        segments.setting = StripSetting::shellKind;
        segments.segments
            = {QStringLiteral("(default)"), QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("csh")};
        // The search starts at index 1, past "(default)", so only real shell names match. "zsh"
        // gives 2; an unknown name gives -1, which is raised to 0 and selects "(default)".
        segments.selectedSegment = strip.shellKindOverride
            ? std::max<int>(0, int(segments.segments.indexOf(*strip.shellKindOverride, 1)))
            : 0;
        rows << segments;
    } else if (kind == PlayerKindCsound) {
        if (context.patchHasAnything) {
            rows << caption(QStringLiteral("Patch: ") + context.patchName)
                 << help(QStringLiteral("Set \"csoundInstrument\" (the instrument's number or name) on a sequence in "
                                        "the inspector \u2014 every child event inherits it. This picker only sets "
                                        "this strip's own fallback."));
            // Group mode needs the picker as well as a stored group. When either picker flag is
            // off, a strip that has a group still gets the plain instrument menu.
            const bool picker = context.hasKLV && context.stripShowsKLV;
            const bool groupMode = picker && strip.csoundInstrumentGroup.has_value();
            if (picker) {
                Row mode;
                mode.kind = Row::Kind::segments;
                mode.setting = StripSetting::csoundGroupMode;
                // The order ties in with selectedSegment below, where 1 means "Group". That title
                // is also the id choice compares against, so renaming it here alone would make
                // every pick clear the group.
                mode.segments = {QStringLiteral("Fixed Number"), QStringLiteral("Group")};
                mode.selectedSegment = groupMode ? 1 : 0;
                rows << mode;
            }
            if (groupMode) {
                rows << help(QStringLiteral("Group (an event's own class picks the rest \u2014 Inspector)"));
                Row stepper;
                stepper.kind = Row::Kind::stepper;
                stepper.setting = StripSetting::csoundGroup;
                // The dereference is valid because groupMode is true only when the strip has a
                // group.
                stepper.value = *strip.csoundInstrumentGroup;
                // Group 3 reads "Group 3 (instruments 300–399)". A group too large for the label
                // leaves the text empty while the value is kept.
                stepper.text = StripFieldText::groupLabel(stepper.value);
                rows << stepper;
                Row toggle;
                toggle.kind = Row::Kind::toggle;
                toggle.setting = StripSetting::showsClassPicker;
                toggle.text = QStringLiteral("Class and Category in the Inspector");
                // This value comes from the document's view state, not from the strip.
                toggle.on = context.showsClassPicker;
                rows << toggle;
            } else {
                rows << caption(QStringLiteral("Instrument (blank = none)"));
                // An empty list is replaced by a note, so a menu holding nothing but "(none)" is
                // not offered.
                if (!context.instruments.isEmpty()) {
                    Row menu;
                    menu.kind = Row::Kind::menu;
                    menu.setting = StripSetting::csoundInstrument;
                    menu.placeholder = QStringLiteral("\u2014");
                    menu.noneTitle = QStringLiteral("(none)");
                    for (const QString &instrument : context.instruments)
                        menu.options << std::pair{instrument, instrument};
                    // Selected by description, the same text the options use as their ids.
                    if (strip.csoundInstrumentOverride)
                        menu.selection = strip.csoundInstrumentOverride->description();
                    rows << menu;
                } else {
                    Row note;
                    note.kind = Row::Kind::note;
                    note.text = QStringLiteral("This patch has no instruments yet.");
                    rows << note;
                }
            }
        } else {
            Row warning;
            warning.kind = Row::Kind::warning;
            warning.text = QStringLiteral("This document has no Csound patch yet");
            rows << warning;
            Row note;
            note.kind = Row::Kind::help;
            // The text contains italic markup, so it reads as intended only where help rows are
            // drawn as rich text.
            note.text
                = QStringLiteral("Write one, or choose a patch file, in <i>Players \u25b8 Csound Patch\u2026</i>.");
            rows << note;
        }
    }
    // Audio, video and Csound strips have no Preferences step in their fallback, so their footer
    // leaves it out. Any other kind, including an unset one, gets the longer text.
    content.footer = kind == PlayerKindAudioFile || kind == PlayerKindCsound || kind == PlayerKindVideo
        ? QStringLiteral("Blank falls through to whatever the loaded sequence's own object tree sets, if anything.")
        : QStringLiteral("Blank falls through to what the loaded sequence's own object tree sets, then to the "
                         "Preferences default, in that order.");
    return content;
}

namespace StripSettingsWrites {

// Both readings of the typed text are prepared first, and each case takes the one that suits its
// field. Empty input clears either way. "abc" in the port field clears the override, while in a
// text field it is stored as typed, with surrounding blanks kept.
void text(DocumentStrips &strips, const QString &stripID, StripSetting setting, const QString &typed)
{
    const std::optional<QString> value = typed.isEmpty() ? std::nullopt : std::optional(typed);
    const std::optional<qint64> number = StripFieldText::parsedInteger(typed);
    switch (setting) {
    case StripSetting::midiChannel:
        // A typed 1 is stored as 0. Text that is not an integer, or a number that cannot be
        // lowered by one, clears the override.
        strips.setStripMIDIChannelOverride(stripID, number ? StripFieldText::storedChannel(*number) : std::nullopt);
        return;
    case StripSetting::controller:
        strips.setStripCtlIdOverride(stripID, number);
        return;
    case StripSetting::oscPort:
        strips.setStripOSCPortOverride(stripID, number);
        return;
    case StripSetting::midiValueSource:
        strips.setStripMIDIValueSourceOverride(stripID, value);
        return;
    case StripSetting::oscIPAddress:
        strips.setStripOSCIPAddressOverride(stripID, value);
        return;
    case StripSetting::oscAddress:
        strips.setStripOSCAddressOverride(stripID, value);
        return;
    case StripSetting::oscValueSource:
        strips.setStripOSCValueSourceOverride(stripID, value);
        return;
    case StripSetting::shellCommand:
        strips.setStripShellCommandOverride(stripID, value);
        return;
    case StripSetting::shellValueSource:
        strips.setStripShellValueSourceOverride(stripID, value);
        return;
    // Settings that are not typed, such as menus and segments, fall through without a write.
    default:
        return;
    }
}

// An id without a value stands for the none row and clears the override.
void choice(DocumentStrips &strips, const QString &stripID, StripSetting setting, const std::optional<QString> &id)
{
    switch (setting) {
    case StripSetting::audioFile:
        strips.setStripAudioFileNameOverride(stripID, id);
        return;
    case StripSetting::videoFile:
        strips.setStripVideoFileNameOverride(stripID, id);
        return;
    case StripSetting::midiMessage:
        strips.setStripMIDIMessageOverride(stripID, id);
        return;
    case StripSetting::shellKind:
        // "(default)" is a segment title and not a shell, so it is turned into no override. The
        // text must match the first segment built in StripSettingsContent::of.
        strips.setStripShellKindOverride(stripID, id && *id != u"(default)" ? id : std::nullopt);
        return;
    case StripSetting::csoundInstrument:
        strips.setStripCsoundInstrumentOverride(
            stripID, id ? CsoundInstrumentID::fromText(*id) : std::optional<CsoundInstrumentID>());
        return;
    case StripSetting::csoundGroupMode: {
        // The strip is looked up again because the current group is needed below; an unknown id
        // writes nothing.
        const Strip *strip = strips.strip(stripID);
        if (!strip)
            return;
        // Choosing "Group" keeps a group the strip already has and otherwise starts at 0. Every
        // other id, such as "Fixed Number", and a missing id remove the group, which is what
        // switches the popover back to the instrument menu.
        group(strips, stripID, id == u"Group" ? std::optional(strip->csoundInstrumentGroup.value_or(0)) : std::nullopt);
        return;
    }
    default:
        return;
    }
}

// Takes the stepper's number directly and also serves choice for the mode switch; no value removes
// the group.
void group(DocumentStrips &strips, const QString &stripID, std::optional<qint64> group)
{
    strips.setStripCsoundInstrumentGroup(stripID, group);
}

} // namespace StripSettingsWrites
