/*
 * Builds the settings sections for transport, audio and MIDI as lists of widgets whose controls
 * read and write TesselPreferences directly. Most controls come from the PaneControls helpers; a
 * menu that has to translate between its ids and an enum or an optional value spells out its own
 * closures. Where one setting governs another control, bind.follow watches the key of the first
 * and adjusts the second. The closures keep references to the preferences, and the device menus
 * also to the view, so both must outlive the widgets. The sections are made without passing a
 * parent, which leaves it to the caller to place them.
 */
#include "TesselApp/Preferences/Views/PlaybackPanes.h"

#include "TesselApp/Preferences/Views/PaneControls.h"
#include "TesselApp/Preferences/Views/PaneSections.h"
#include "TesselApp/Preferences/Views/SettingsView.h"

#include <TesselPlayback/MIDIPlayer.h>

#include <QtWidgets/QLabel>

namespace {

using namespace PaneControls;

/// A Double field 60 wide followed by "dB" in the primary style.
QWidget *decibelField(PreferenceBindings &bind, const char *key, double (P::*get)() const, void (P::*set)(double))
{
    // The gap of 4 has to be written out because the style argument comes after it in the
    // parameter list.
    return PreferenceBindings::withUnit(doubleField(bind, key, get, set, 60), QStringLiteral("dB"), 4, false);
}

} // namespace

// The cursor menu works on strings while the preference is an enum, so it converts both ways with
// rawString and playbackCursorBehaviorFromRawString. The log setting is a plain bool and needs
// only toggle.
QList<QWidget *> PlaybackPanes::transport(PreferenceBindings &bind)
{
    P &prefs = bind.prefs();
    return {
        paneSection(QStringLiteral("Transport"), QStringLiteral("What the playhead does the moment playback stops."),
            {paneRow(QStringLiteral("On stop"),
                bind.menu(
                    QStringLiteral("pref.playbackCursorBehavior"),
                    [] {
                        // The id comes first and the title second. The ids must be spelled exactly
                        // as rawString gives them, or the menu could not match the current value
                        // to an entry.
                        return Options{{QStringLiteral("stayAtStopPosition"), QStringLiteral("Stay where it stopped")},
                            {QStringLiteral("returnToStart"), QStringLiteral("Jump back to the start")}};
                    },
                    [&prefs] { return P::rawString(prefs.playbackCursorBehavior()); },
                    [&prefs](const QString &id) {
                        // An id that names no behaviour yields an empty optional, and the stored
                        // setting is left as it was.
                        if (const auto behavior = P::playbackCursorBehaviorFromRawString(id))
                            prefs.setPlaybackCursorBehavior(*behavior);
                    }))}),
        paneSection(QStringLiteral("Logs"),
            QStringLiteral(
                "Applies to the Player, Shell, and Csound logs alike — each Play starts a clean log instead of "
                "piling every run's output into one scrollback."),
            {paneRow(QStringLiteral("Clear before each run"),
                toggle(
                    bind, "pref.clearLogsBeforeEachRun", &P::clearLogsBeforeEachRun, &P::setClearLogsBeforeEachRun))})};
}

// Creates the controls that need closures, object names or a dependency first, then puts them into
// the sections of the returned list. The view is needed only for its cached list of audio outputs;
// the menu does not query the hardware from here.
QList<QWidget *> PlaybackPanes::audio(SettingsView &view, PreferenceBindings &bind)
{
    P &prefs = bind.prefs();
    TesselSmallMenu *device = bind.menu(
        QStringLiteral("pref.outputDeviceUID"),
        [&view, &prefs] {
            // The cached list and the stored uid and name are read whenever this closure is
            // called, not copied once as textMenu does, so a refreshed cache can reach the menu
            // without rebuilding the pane.
            return SettingsRules::outputDeviceOptions(
                view.cachedAudioOutputs(), prefs.outputDeviceUID(), prefs.outputDeviceName());
        },
        [&prefs] { return prefs.outputDeviceUID().value_or(QString()); },
        [&view, &prefs](const QString &id) {
            // The result has two levels. An empty outer value means the id was not recognised and
            // nothing is changed. A filled outer value with an empty inner one is a valid choice
            // of no particular device, which clears the preference. With both filled, the inner
            // value is the chosen device.
            const auto choice = SettingsRules::outputDeviceChoice(id, view.cachedAudioOutputs());
            if (!choice)
                return;
            // The uid and name are set or cleared together, since the options above are built from
            // both; changing one alone would leave the name of one device beside the uid of
            // another.
            prefs.setOutputDeviceUID(*choice ? std::optional((*choice)->uid) : std::nullopt);
            prefs.setOutputDeviceName(*choice ? std::optional((*choice)->name) : std::nullopt);
        });
    device->setObjectName(QStringLiteral("outputDevice"));
    // A missing buffer size is shown under the id "0", so for this menu an unset preference and a
    // stored 0 look the same. The setter tests only whether the id was understood, not what it
    // stands for.
    TesselSmallMenu *buffer = bind.menu(
        QStringLiteral("pref.audioBufferSize"), [] { return SettingsRules::bufferSizeOptions(); },
        [&prefs] { return QString::number(prefs.audioBufferSize().value_or(0)); },
        [&prefs](const QString &id) {
            if (const auto frames = SettingsRules::bufferSizeChoice(id))
                prefs.setAudioBufferSize(*frames);
        });
    buffer->setObjectName(QStringLiteral("bufferSize"));
    QWidget *duration = doubleWithUnit(bind, "pref.audioFileFadeMilliseconds", &P::audioFileFadeMilliseconds,
        &P::setAudioFileFadeMilliseconds, QStringLiteral("ms"));
    // The name goes on the widget that holds both the number field and its unit, not on the field
    // itself.
    duration->setObjectName(QStringLiteral("fadeDuration"));
    // Qt disables child widgets along with their parent, so the field and its "ms" grey out
    // together. The stored duration is not touched and is there again when fades are switched back
    // on. The key must be the one given to the fade toggle below.
    bind.follow({QStringLiteral("pref.audioFileFadesEnabled")},
        [duration, &prefs] { duration->setEnabled(prefs.audioFileFadesEnabled()); });
    // The string that is stored for a law is also the title the user reads, so changing a title
    // here would mean separating the two.
    Options panLaws;
    for (const QString &law : P::panLawChoices())
        panLaws.append({law, law});
    return {paneSection(QStringLiteral("Audio output"), std::nullopt,
                {paneRow(QStringLiteral("Output device"), device), paneRow(QStringLiteral("Buffer size"), buffer)}),
        paneSection(QStringLiteral("Audio file output"),
            QStringLiteral("A short linear fade at the start and end of every scheduled window avoids the clicks an "
                           "abrupt cut can otherwise produce. The duration applies to both the fade-in and the "
                           "fade-out."),
            {paneRow(QStringLiteral("Fade in/out"),
                 toggle(bind, "pref.audioFileFadesEnabled", &P::audioFileFadesEnabled, &P::setAudioFileFadesEnabled)),
                paneRow(QStringLiteral("Duration"), duration)}),
        paneSection(QStringLiteral("Panning"),
            QStringLiteral("How much a source loses as it crosses between two channels. The two differ only at the "
                           "midpoint, and only in which quantity they hold constant there: equal power keeps a "
                           "travelling source at a steady perceived loudness, linear keeps a downstream mono sum level "
                           "at the cost of a dip in the middle."),
            {paneRow(QStringLiteral("Pan law"), textMenu(bind, "pref.panLaw", panLaws, &P::panLaw, &P::setPanLaw))}),
        paneSection(QStringLiteral("Start position mapping"),
            QStringLiteral(
                "An event plays the slice of its audio file that its own \"audioStart\" points at. On "
                "(default): linking an audio file also links \"audioStart\" to the event's own position on "
                "the timeline, for itself and everything inside it, so moving an event moves the slice it "
                "plays. Off: a freshly linked event plays from the beginning of the file until you give it a "
                "start of its own."),
            {paneRow(QStringLiteral("Link start to timeline position"),
                toggle(bind, "pref.autoLinkAudioFileStartToPosition", &P::autoLinkAudioFileStartToPosition,
                    &P::setAutoLinkAudioFileStartToPosition))}),
        SettingsView::automationSamplingSection(
            bind,
            QStringLiteral("How often the audio player reads the curves an event's parameters are linked to — volume, "
                           "pan and spread. The player interpolates between these readings, so this only has to be "
                           "fine enough to follow the curve's own shape."),
            QStringLiteral("pref.automationRateAudio"), [&prefs] { return prefs.automationRateAudio(); },
            [&prefs](double rate) { prefs.setAutomationRateAudio(rate); })};
}

// Offers the destination and the defaults used for events that name no value of their own. Two of
// the rows matter only for some messages, so they are added by hand and shown or hidden as the
// default message changes.
QList<QWidget *> PlaybackPanes::midi(SettingsView &view, PreferenceBindings &bind)
{
    P &prefs = bind.prefs();
    // As with the buffer size, no stored destination appears as the id "0". An id that
    // destinationChoice cannot read leaves the preference alone.
    TesselSmallMenu *destination = bind.menu(
        QStringLiteral("pref.midiDestinationID"),
        [&view] { return SettingsRules::destinationOptions(view.cachedMIDIDestinations()); },
        [&prefs] { return QString::number(prefs.midiDestinationID().value_or(0)); },
        [&prefs](const QString &id) {
            if (const auto chosen = SettingsRules::destinationChoice(id))
                prefs.setMidiDestinationID(*chosen);
        });
    destination->setObjectName(QStringLiteral("midiDestination"));
    // The choice itself stays the id that is stored, while the display name is used only as the
    // title, so wording can change without affecting saved settings.
    Options messages;
    for (const QString &choice : MIDIPlayer::midiMessageChoices)
        messages.append({choice, MIDIPlayer::midiMessageDisplayName(choice)});
    QLineEdit *parameter = textField(bind, "pref.defaultMIDIValueSource", &P::defaultMIDIValueSource,
        &P::setDefaultMIDIValueSource, 160, QStringLiteral("key name"));
    // The stepper runs from 0 to 127 because a MIDI controller number is a seven-bit value.
    PrefRow *controllerRow = paneRow(QStringLiteral("Default controller #"),
        stepper(bind, "pref.defaultMIDIControllerNumber", &P::defaultMIDIControllerNumber,
            &P::setDefaultMIDIControllerNumber, 0, 127),
        QStringLiteral("The controller a Control Change event sends on when neither its tree nor its strip names one"));
    controllerRow->setObjectName(QStringLiteral("controllerRow"));
    PrefRow *parameterRow = paneRow(QStringLiteral("Default parameter"), parameter,
        QStringLiteral("Which key's value is sent when neither the event's tree nor its strip names one"));
    parameterRow->setObjectName(QStringLiteral("parameterRow"));
    // The rows that are always visible go in here. Channels are stored as 1 to 16, the way users
    // count them, not as the 0 to 15 found in MIDI status bytes.
    PrefSection *output = paneSection(QStringLiteral("MIDI output"),
        QStringLiteral(
            "A strip assigned to MIDI sends events to this destination — a synth, a DAW's virtual port, or "
            "an ALSA or JACK MIDI port. \"midiChannel\" is inherited from the nearest ancestor that has one; "
            "this default fills in when none is set anywhere."),
        {paneRow(QStringLiteral("Destination"), destination),
            paneRow(QStringLiteral("Default channel"),
                stepper(bind, "pref.defaultMIDIChannel", &P::defaultMIDIChannel, &P::setDefaultMIDIChannel, 1, 16)),
            paneRow(QStringLiteral("Default message"),
                textMenu(
                    bind, "pref.defaultMIDIMessage", messages, &P::defaultMIDIMessage, &P::setDefaultMIDIMessage))},
        true);
    // paneSection creates its dividers internally and does not hand them out. These two are made
    // here so that their pointers can be kept and each hidden along with its row.
    auto *controllerDivider = new PrefDivider;
    auto *parameterDivider = new PrefDivider;
    // Each divider goes in just before its row. When both rows are hidden, the section then ends
    // at the message row with no line left over beneath it.
    output->addRow(controllerDivider);
    output->addRow(controllerRow);
    output->addRow(parameterDivider);
    output->addRow(parameterRow);
    // Hidden rows keep their values; only the stored message decides what shows.
    bind.follow({QStringLiteral("pref.defaultMIDIMessage")},
        [&prefs, controllerRow, parameterRow, controllerDivider, parameterDivider] {
            // The two flags are worked out separately, so a message may show either row, both or
            // neither. If only the parameter applies, the controller row and its divider vanish
            // and the parameter divider sits directly under the message row.
            const QString message = prefs.defaultMIDIMessage();
            const bool controller = SettingsRules::midiShowsController(message);
            const bool parameter = SettingsRules::midiShowsParameter(message);
            controllerRow->setVisible(controller);
            controllerDivider->setVisible(controller);
            parameterRow->setVisible(parameter);
            parameterDivider->setVisible(parameter);
        });
    return {output,
        paneSection(QStringLiteral("Velocity"),
            QStringLiteral("A Note On's velocity comes from the event's \"volume\", in dB, in a straight line from the "
                           "quietest level (velocity 1) to the loudest (velocity 127). Anything quieter is sent as 1, "
                           "anything louder as 127; an event without a volume is sent as loud as the loudest level. "
                           "Midi2Seq and Export MIDI File use the same range."),
            {paneRow(QStringLiteral("Velocity 1 at"),
                 decibelField(bind, "pref.midiVelocityFloorDB", &P::midiVelocityFloorDB, &P::setMidiVelocityFloorDB)),
                paneRow(QStringLiteral("Velocity 127 at"),
                    decibelField(
                        bind, "pref.midiVelocityCeilingDB", &P::midiVelocityCeilingDB, &P::setMidiVelocityCeilingDB))}),
        SettingsView::automationSamplingSection(
            bind,
            QStringLiteral(
                "A Control Change, Pitch Bend or Program Change event whose value parameter is linked to a "
                "curve sends a message at this rate for as long as the event lasts, every message carrying "
                "its own timestamp. Note On velocity is not affected: a note takes one value, at its onset. A "
                "reading that lands on the same controller step as the last one sent is not sent again, so a "
                "flat stretch of curve costs nothing."),
            QStringLiteral("pref.automationRateMIDI"), [&prefs] { return prefs.automationRateMIDI(); },
            [&prefs](double rate) { prefs.setAutomationRateMIDI(rate); })};
}
