/*
 * Builds the settings sections for OSC and shell output, video and DMX as lists of widgets bound
 * to TesselPreferences. The functions keep no state: values are read and written through the
 * bindings, and the closures given to the sampling sections and segmented controls refer to the
 * preferences, which must outlive the widgets. Controls with a direct getter and setter use the
 * PaneControls helpers. Each pane also has an automation sampling section from SettingsView with
 * its own rate key, so the rates can be set apart. The sections are made without passing a parent,
 * so the caller has to place them.
 */
#include "TesselApp/Preferences/Views/PlayerPanes.h"

#include "TesselApp/Preferences/Views/PaneControls.h"
#include "TesselApp/Preferences/Views/PaneSections.h"
#include "TesselApp/Preferences/Views/SettingsView.h"

#include <QtCore/QStandardPaths>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace {

using namespace PaneControls;

// Lines up two controls with a text between them and a unit at the end, as in 1920 × 1080 px.
// PreferenceBindings::withUnit covers a single control with a unit; this is for a pair that shares
// one row. The returned box has no parent yet and has to be put into a row or layout by the
// caller.
QWidget *row2(QWidget *first, const QString &middle, QWidget *second, const QString &unit)
{
    auto *box = new QWidget;
    // Constructing the layout with the box installs it there, so the widgets added below become
    // children of the box and are deleted with it.
    auto *layout = new QHBoxLayout(box);
    // A layout's default margins would indent the fields against the controls of neighbouring
    // rows, so they are removed.
    layout->setContentsMargins(0, 0, 0, 0);
    // The same gap of 4 that separates a number from its unit in doubleWithUnit, which keeps the
    // two kinds of row alike.
    layout->setSpacing(4);
    layout->addWidget(first);
    // Appends a label at the current end of the layout, so where it appears depends on when it is
    // called. The pointers are captured by value, and the closure is used only within this
    // function.
    const auto unitText = [box, layout](const QString &text) {
        auto *label = new QLabel(text, box);
        // Using a palette role instead of a fixed colour lets the muted text follow the active
        // palette.
        label->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(label);
    };
    // This call must stay between the two addWidget calls, since the layout shows its items from
    // first to last in the order they were added.
    unitText(middle);
    layout->addWidget(second);
    unitText(unit);
    return box;
}

} // namespace

// Searches the executable path for each known shell and returns the names of those found. With
// bash and csh installed but not zsh, the result is {bash, csh}; with none of them it is an empty
// list. It reads no preference and writes none.
QStringList PlayerPanes::installedShellKinds()
{
    QStringList kinds;
    // The order of this list is the order of the menu. A shell added here becomes selectable, so
    // whatever runs the commands has to understand its name too.
    for (const char *kind : {"bash", "zsh", "csh"})
        if (!QStandardPaths::findExecutable(QString::fromLatin1(kind)).isEmpty())
            kinds.append(QString::fromLatin1(kind));
    // The plain names are returned, not the paths that were found, because the name is what the
    // shell preference stores.
    return kinds;
}

QList<QWidget *> PlayerPanes::oscShell(PreferenceBindings &bind)
{
    // Needed only for the sampling section, whose getter and setter are passed as closures; the
    // other controls take member pointers and fetch the preferences themselves.
    P &prefs = bind.prefs();
    // The sampling section stands between OSC and Shell because its rate concerns OSC messages
    // alone; a shell command is run once per event.
    return {paneSection(QStringLiteral("OSC output"),
                QStringLiteral("oscIPAddress/oscPort/oscAddress/oscValueSource are inherited from the nearest ancestor "
                               "that has one; these fill in when none is set anywhere."),
                {paneRow(QStringLiteral("IP Address"),
                     textField(bind, "pref.defaultOSCIPAddress", &P::defaultOSCIPAddress, &P::setDefaultOSCIPAddress, 0,
                         QStringLiteral("127.0.0.1"))),
                    paneRow(QStringLiteral("Default port"),
                        intField(bind, "pref.defaultOSCPort", &P::defaultOSCPort, &P::setDefaultOSCPort, 80)),
                    paneRow(QStringLiteral("Default label"),
                        textField(bind, "pref.defaultOSCAddress", &P::defaultOSCAddress, &P::setDefaultOSCAddress, 0,
                            QStringLiteral("/tessel/…"))),
                    paneRow(QStringLiteral("Default parameter"),
                        textField(bind, "pref.defaultOSCValueSource", &P::defaultOSCValueSource,
                            &P::setDefaultOSCValueSource, 0, QStringLiteral("volume")))}),
        SettingsView::automationSamplingSection(
            bind,
            QStringLiteral("An event whose value parameter is linked to a curve sends a message at this rate for as "
                           "long as the event lasts, instead of one message at its onset. A reading equal to the last "
                           "one sent is not sent again. Shell takes no automation at all — a command runs once per "
                           "event, with the value it has at onset."),
            QStringLiteral("pref.automationRateOSC"), [&prefs] { return prefs.automationRateOSC(); },
            [&prefs](double rate) { prefs.setAutomationRateOSC(rate); }),
        paneSection(QStringLiteral("Shell output"),
            QStringLiteral(
                "A strip assigned to Shell runs a shell command for every due event. Set \"shellCommand\" "
                "(the command text) on a sequence in the inspector — every child event inherits it, the "
                "same way \"audioFile\" does. \"shellKind\" says which shell interprets it (bash/zsh/csh); it "
                "follows the same lookup — the object tree, then a strip's own override, then the default "
                "below. \"shellValueSource\" names another key (e.g. \"pitch\") whose value, read fresh from "
                "each event, replaces every \"$VAL\" in the command text before it runs — one shared script, "
                "different results per event."),
            {paneRow(QStringLiteral("Default shell"),
                textMenu(bind, "pref.defaultShellKind", sameTitles(installedShellKinds()), &P::defaultShellKind,
                    &P::setDefaultShellKind))})};
}

// Keeps the live preview and the exported render apart by giving them separate preferences:
// changing the preview width or cache format leaves the render size and format as they were. Width
// and height of the render are two independent fields, so editing one does not adjust the other to
// keep a ratio.
QList<QWidget *> PlayerPanes::video(PreferenceBindings &bind)
{
    // The segmented controls and the sampling section capture this reference, as they have no
    // PaneControls helper taking member pointers.
    P &prefs = bind.prefs();
    // The pairs given to bind.segmented put the title first and the stored value second, as in
    // H.264 and h264. That is the reverse of the menu options, where the id leads, so pairs cannot
    // be moved from one kind of control to the other unchanged. The setters receive the value
    // unchecked, which means that each value listed must be one the preference understands. The
    // background colour well is created without opacity.
    return {
        paneSection(QStringLiteral("Video Preview (live editing only)"),
            QStringLiteral("Only affects the live Video Preview window and its on-disk frame cache — never the final "
                           "exported file (see \"Video Render\" below for that). Every \"Generate Preview Cache…\" "
                           "pass targets this resolution (aspect-preserved height) and format. Raw is bigger on disk "
                           "but needs no live decode to display; JPEG is smaller but decodes each frame on the fly "
                           "during playback. Cache location: \"Source Directory\" keeps each cache file next to its "
                           "own source video (visible, movable/deletable alongside it); \"Local Cache Directory\" "
                           "keeps them in this document's own cache folder instead, alongside its cached "
                           "Envelope/FFT/PitchContour data."),
            {paneRow(QStringLiteral("Max width"),
                 PreferenceBindings::withUnit(intField(bind, "pref.videoPreviewMaxWidth", &P::videoPreviewMaxWidth,
                                                  &P::setVideoPreviewMaxWidth, 50),
                     QStringLiteral("px"))),
                paneRow(QStringLiteral("Cache format"),
                    bind.segmented(
                        QStringLiteral("pref.videoPreviewCacheFormat"),
                        {{QStringLiteral("raw"), QStringLiteral("raw")},
                            {QStringLiteral("jpeg"), QStringLiteral("jpeg")}},
                        [&prefs] { return prefs.videoPreviewCacheFormat(); },
                        [&prefs](const QString &value) { prefs.setVideoPreviewCacheFormat(value); }, 140)),
                paneRow(QStringLiteral("Cache location"),
                    bind.segmented(
                        QStringLiteral("pref.videoPreviewCacheLocation"),
                        {{QStringLiteral("Source Directory"), QStringLiteral("sourceDirectory")},
                            {QStringLiteral("Local Cache Directory"), QStringLiteral("localCacheDirectory")}},
                        [&prefs] { return prefs.videoPreviewCacheLocation(); },
                        [&prefs](const QString &value) { prefs.setVideoPreviewCacheLocation(value); }, 220))}),
        SettingsView::automationSamplingSection(
            bind,
            QStringLiteral("How often the video player reads the curves an event's placement parameters are linked to "
                           "— targetX/targetY, sourceX/sourceY, sizeX/sizeY and zoom. One reading per frame is plenty; "
                           "the player interpolates between them."),
            QStringLiteral("pref.automationRateVideo"), [&prefs] { return prefs.automationRateVideo(); },
            [&prefs](double rate) { prefs.setAutomationRateVideo(rate); }),
        paneSection(QStringLiteral("Video Background"),
            QStringLiteral(
                "Fills the frame wherever nothing's currently active — both the live Video Preview window and "
                "(as the starting value; the render panel's own control can still override it per export) "
                "\"Render Video to File…\"."),
            {paneRow(QStringLiteral("Colour"),
                colourWell(bind, "pref.defaultVideoBackgroundColour", &P::defaultVideoBackgroundColour,
                    &P::setDefaultVideoBackgroundColour, false))}),
        paneSection(QStringLiteral("Video Render (export to disk)"),
            QStringLiteral("Only the starting values \"Render Video to File…\" opens with — unrelated to, and "
                           "independent of, the \"Video Preview\" resolution/format above. The render always reads the "
                           "original source files at full resolution regardless of what's set there."),
            {paneRow(QStringLiteral("Size"),
                 row2(intField(bind, "pref.defaultVideoRenderWidth", &P::defaultVideoRenderWidth,
                          &P::setDefaultVideoRenderWidth, 50),
                     QStringLiteral("×"),
                     intField(bind, "pref.defaultVideoRenderHeight", &P::defaultVideoRenderHeight,
                         &P::setDefaultVideoRenderHeight, 50),
                     QStringLiteral("px"))),
                paneRow(QStringLiteral("Frame rate"),
                    doubleWithUnit(bind, "pref.defaultVideoRenderFrameRate", &P::defaultVideoRenderFrameRate,
                        &P::setDefaultVideoRenderFrameRate, QStringLiteral("fps"))),
                paneRow(QStringLiteral("Format"),
                    bind.segmented(
                        QStringLiteral("pref.defaultVideoRenderFormat"),
                        {{QStringLiteral("H.264"), QStringLiteral("h264")},
                            {QStringLiteral("HEVC"), QStringLiteral("hevc")},
                            {QStringLiteral("ProRes 422"), QStringLiteral("proRes422")}},
                        [&prefs] { return prefs.defaultVideoRenderFormat(); },
                        [&prefs](const QString &value) { prefs.setDefaultVideoRenderFormat(value); }, 220))}),
        paneSection(QStringLiteral("Start position mapping"),
            QStringLiteral(
                "An event plays the slice of its video file that its own \"videoStart\" points at. On "
                "(default): linking a video file also links \"videoStart\" to the event's own position on "
                "the timeline, for itself and everything inside it, so moving an event moves the slice it "
                "plays. Off: a freshly linked event plays from the beginning of the file until you give it a "
                "start of its own."),
            {paneRow(QStringLiteral("Link start to timeline position"),
                toggle(bind, "pref.autoLinkVideoFileStartToPosition", &P::autoLinkVideoFileStartToPosition,
                    &P::setAutoLinkVideoFileStartToPosition))})};
}

// Shows the serial and the Art-Net section whatever transport is chosen, unlike the MIDI pane,
// which hides rows that do not apply. The transport is only a default that an event can override,
// so the settings of both may be needed in one document. No follow is registered here, and
// switching the transport writes nothing but its own key.
QList<QWidget *> PlayerPanes::dmx(PreferenceBindings &bind)
{
    // As in oscShell, used only by the closures that read and write the sampling rate.
    P &prefs = bind.prefs();
    // The transport menu lists the stored id before its title, so "serial" and "artnet" are what
    // the preference receives. The channel stepper runs from 1 to 512, the number of slots in one
    // DMX universe, counted from 1. The port and universe are plain integer fields with no range
    // given here. The value source is the name of a key, not a level, which is why it is a text
    // field with "volume" as its placeholder.
    return {
        paneSection(QStringLiteral("DMX transport"),
            QStringLiteral("\"dmxTransport\" (serial or artnet), inherited from the nearest ancestor that has one, "
                           "picks which of the two sections below actually gets used for a given event; this "
                           "default fills in when nothing sets it anywhere. Both sections stay editable regardless, "
                           "so switching back and forth never loses either one's values."),
            {paneRow(QStringLiteral("Default transport"),
                textMenu(bind, "pref.defaultDMXTransport",
                    {{QStringLiteral("serial"), QStringLiteral("Serial (Enttec PRO protocol)")},
                        {QStringLiteral("artnet"), QStringLiteral("Art-Net (UDP)")}},
                    &P::defaultDMXTransport, &P::setDefaultDMXTransport))}),
        paneSection(QStringLiteral("Serial — USB DMX (Enttec PRO protocol)"),
            QStringLiteral("The widget's own device path, e.g. /dev/ttyUSB0 — it enumerates as a standard FTDI virtual "
                           "serial port once plugged in and (if needed) its driver installed. \"Enttec PRO\" names the "
                           "wire protocol, not one specific product — any USB-DMX widget that speaks it works here, "
                           "Enttec's own or a compatible one."),
            {paneRow(QStringLiteral("Default device path"),
                textField(bind, "pref.defaultDMXSerialDevice", &P::defaultDMXSerialDevice,
                    &P::setDefaultDMXSerialDevice, 0, QStringLiteral("/dev/ttyUSB…")))}),
        paneSection(QStringLiteral("Art-Net (UDP)"),
            QStringLiteral(
                "dmxIPAddress/dmxPort/dmxUniverse are inherited from the nearest ancestor that has one; these "
                "fill in when none is set anywhere. Port 6454 is the IANA-registered Art-Net port — only "
                "change it if your node uses a nonstandard one."),
            {paneRow(QStringLiteral("Default IP Address"),
                 textField(bind, "pref.defaultDMXIPAddress", &P::defaultDMXIPAddress, &P::setDefaultDMXIPAddress, 0,
                     QStringLiteral("127.0.0.1"))),
                paneRow(QStringLiteral("Default port"),
                    intField(bind, "pref.defaultDMXPort", &P::defaultDMXPort, &P::setDefaultDMXPort, 80)),
                paneRow(QStringLiteral("Default universe"),
                    intField(bind, "pref.defaultDMXUniverse", &P::defaultDMXUniverse, &P::setDefaultDMXUniverse, 80))}),
        paneSection(QStringLiteral("Channel"),
            QStringLiteral("\"dmxChannel\" (1–512) and \"dmxValueSource\" are inherited the same way as every other "
                           "player setting here. \"dmxValueSource\" names another key (e.g. \"volume\") whose value — "
                           "read fresh from each event, clamped to 0–255 — is actually sent; it doesn't hold a value "
                           "itself."),
            {paneRow(QStringLiteral("Default channel"),
                 stepper(bind, "pref.defaultDMXChannel", &P::defaultDMXChannel, &P::setDefaultDMXChannel, 1, 512)),
                paneRow(QStringLiteral("Default parameter"),
                    textField(bind, "pref.defaultDMXValueSource", &P::defaultDMXValueSource,
                        &P::setDefaultDMXValueSource, 0, QStringLiteral("volume")))}),
        SettingsView::automationSamplingSection(
            bind,
            QStringLiteral(
                "An event whose value parameter is linked to a curve sends a channel update at this rate for "
                "as long as the event lasts, instead of one at its onset. A reading that lands on the same "
                "DMX byte as the last one sent is not sent again."),
            QStringLiteral("pref.automationRateDMX"), [&prefs] { return prefs.automationRateDMX(); },
            [&prefs](double rate) { prefs.setAutomationRateDMX(rate); })};
}
