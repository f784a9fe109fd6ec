/*
 * Builds the contents of two preference panes as lists of section widgets, each section holding
 * labelled rows. Every editable control is tied to one preference through the bindings object
 * passed in, by a "pref." key together with a getter and a setter on the shared preferences
 * object. Controls that need an object name or a unit suffix are made first and then placed in
 * their rows. Nothing is kept between calls: the pointers go back to the caller in display order.
 */
#include "TesselApp/Preferences/Views/AnalysisPanes.h"

#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Preferences/Views/PaneControls.h"
#include "TesselApp/Preferences/Views/PaneSections.h"
#include "TesselApp/Preferences/Views/PreferenceBindings.h"
#include "TesselApp/Preferences/Views/SettingsRules.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>

namespace {

using P = TesselPreferences;
using Options = SettingsRules::Options;
using namespace PaneControls;

} // namespace

// Returns two sections, tuning first and then the Audio2FFT defaults. No parent is passed to them
// here and no pointer to them is retained.
QList<QWidget *> AnalysisPanes::analysis(PreferenceBindings &bind)
{
    P &prefs = bind.prefs();
    // Both lambdas capture by reference, yet they stay usable after this function returns, because
    // `prefs` is itself a reference to the object behind `bind`. That object must therefore
    // outlive any use of the callbacks; capturing a local copy instead would leave them dangling.
    QLineEdit *reference = bind.doubleField(
        QStringLiteral("pref.referenceTuningHz"), [&prefs] { return prefs.referenceTuningHz(); },
        [&prefs](double hertz) { prefs.setReferenceTuningHz(hertz); }, 60);
    // The name goes on the line edit itself, before withUnit combines it with the "Hz" label, so a
    // lookup by object name reaches the editable field.
    reference->setObjectName(QStringLiteral("referenceTuning"));
    Options overlaps;
    // Each option pairs bare digits with a display form: "8" gives {"8", "×8"}. The digits are
    // plain ASCII, so fromLatin1 is enough for them, but the "×" needs QStringLiteral, since its
    // UTF-8 bytes read as Latin-1 would come out as two characters.
    for (const char *factor : {"2", "4", "8", "16", "32", "64", "128"})
        overlaps.append({QString::fromLatin1(factor), QStringLiteral("×") + QString::fromLatin1(factor)});
    // For FFT size and window, sameTitles takes a single list, so one text serves as both value
    // and label, and rewording an entry such as "Gauss" changes both. Overlap passes its own pairs
    // because its labels differ from its values. The FFT sizes double at each step from 512 to
    // 16384.
    return {
        paneSection(QStringLiteral("Tuning"),
            QStringLiteral("The frequency A4 (MIDI note 69, \"a'\") maps to — every pitch/frequency conversion in "
                           "the app (Pitch/Cent containers, FFT's pitch axis, notation export) is computed relative "
                           "to this."),
            {paneRow(QStringLiteral("Reference (Hz)"), PreferenceBindings::withUnit(reference, QStringLiteral("Hz")))}),
        paneSection(QStringLiteral("Audio2FFT defaults"),
            QStringLiteral("Seeds the parameter sheet when you open Audio2FFT; still editable there per run."),
            {paneRow(QStringLiteral("FFT size"),
                 integerMenu(bind, "pref.defaultFFTSize",
                     sameTitles({QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048"),
                         QStringLiteral("4096"), QStringLiteral("8192"), QStringLiteral("16384")}),
                     &P::defaultFFTSize, &P::setDefaultFFTSize)),
                paneRow(QStringLiteral("Overlap"),
                    integerMenu(
                        bind, "pref.defaultFFTOverlap", overlaps, &P::defaultFFTOverlap, &P::setDefaultFFTOverlap)),
                paneRow(QStringLiteral("Window"),
                    textMenu(bind, "pref.defaultFFTWindow",
                        sameTitles({QStringLiteral("Hann"), QStringLiteral("Hamming"), QStringLiteral("Blackman"),
                            QStringLiteral("Gauss")}),
                        &P::defaultFFTWindow, &P::setDefaultFFTWindow))})};
}

// Returns a single section. The four help strings and the thresholds field are prepared first,
// then used as arguments in the row list below.
QList<QWidget *> AnalysisPanes::notation(PreferenceBindings &bind)
{
    P &prefs = bind.prefs();
    const QString h1 = QStringLiteral(
        "By range: each voice uses only the staves its notes reach, out of treble 15ma, treble, bass and bass 15mb, "
        "each with a fixed clef. Single staff: one staff per voice, with clef changes and 8va/15ma brackets.");
    // Zero and very large values are the two ends of one scale, so the field needs no separate
    // switch for "every time" or "first appearance only".
    const QString h2
        = QStringLiteral("Bars of hidden staff after which a reappearing voice restates its clef. 0 repeats "
                         "it every time; a very large number only on a voice's first appearance.");
    // For example, at tempo 120 a beat lasts 0.5 s; with a max. subdivision of 4 the smallest step
    // is 0.125 s, and half of it is 60 ÷ 120 ÷ 2 ÷ 4 = 0.0625 s. A 0.05 s event is then very short
    // and a 0.07 s event is not. This is help text only, so it must be kept in step with the
    // export's own calculation.
    const QString h3 = QStringLiteral(
        "An event shorter than half the smallest notatable subdivision at this tempo and max. subdivision (60 ÷ tempo "
        "÷ 2 ÷ max. subdivision, in seconds) counts as \"very short.\"");
    const QString h4 = QStringLiteral(
        "Prints the reference tuning, e.g. \"a = 438 Hz\", above the first system of a LilyPond score.");
    // The last argument shows the form of an entry: a marking, an equals sign and a level in dB.
    QLineEdit *thresholds
        = textField(bind, "pref.defaultLilyPondDynamicsThresholds", &P::defaultLilyPondDynamicsThresholds,
            &P::setDefaultLilyPondDynamicsThresholds, 0, QStringLiteral("marking=dB …"));
    // Naming the field needs a pointer to it, which is why it is created ahead of the row list
    // rather than inline like the other text field rows.
    thresholds->setObjectName(QStringLiteral("dynamicsThresholds"));
    // In each row the key, getter and setter must belong to the same preference. The compiler does
    // not check this: a setter borrowed from a neighbouring toggle has the same shape and would
    // still build, but edits would land in the wrong preference. In the menus the first string of
    // a pair is the value and the second its label, so "omit" is shown as "Omit"; reword labels
    // freely, but leave the values matching what the preference holds. Tempo is a double and goes
    // through lambdas, while the integer rows pass member pointers.
    return {paneSection(QStringLiteral("Notation export defaults"),
        QStringLiteral(
            "The starting values for ExportLilyPond and ExportMusicXML, and what the Notation Preview and its "
            "MusicXML button use — still editable per run from the Functions menu."),
        {
            paneRow(QStringLiteral("Tempo (BPM)"),
                bind.doubleField(
                    QStringLiteral("pref.defaultLilyPondTempo"), [&prefs] { return prefs.defaultLilyPondTempo(); },
                    [&prefs](double tempo) { prefs.setDefaultLilyPondTempo(tempo); }, 60)),
            paneRow(QStringLiteral("Beats per measure"),
                intField(bind, "pref.defaultLilyPondBeatsPerMeasure", &P::defaultLilyPondBeatsPerMeasure,
                    &P::setDefaultLilyPondBeatsPerMeasure, 60)),
            paneRow(QStringLiteral("Beat unit (note value)"),
                intField(bind, "pref.defaultLilyPondBeatUnit", &P::defaultLilyPondBeatUnit,
                    &P::setDefaultLilyPondBeatUnit, 60)),
            paneRow(QStringLiteral("Max. Subdivision Per Beat"),
                intField(bind, "pref.defaultLilyPondMaxDivider", &P::defaultLilyPondMaxDivider,
                    &P::setDefaultLilyPondMaxDivider, 60)),
            paneRow(QStringLiteral("Staves"),
                textMenu(bind, "pref.defaultLilyPondStaves",
                    {{QStringLiteral("by range (up to 4 staves)"), QStringLiteral("By range (up to 4 staves)")},
                        {QStringLiteral("single staff"), QStringLiteral("Single staff, clef changes")}},
                    &P::defaultLilyPondStaves, &P::setDefaultLilyPondStaves),
                h1),
            paneRow(QStringLiteral("Repeat clef after"),
                PreferenceBindings::withUnit(
                    intField(bind, "pref.defaultLilyPondClefRepeatBars", &P::defaultLilyPondClefRepeatBars,
                        &P::setDefaultLilyPondClefRepeatBars, 50),
                    QStringLiteral("bars hidden")),
                h2),
            paneRow(QStringLiteral("Very short events"),
                textMenu(bind, "pref.defaultLilyPondShortEventHandling",
                    {{QStringLiteral("keep"), QStringLiteral("Keep (minimum divider length)")},
                        {QStringLiteral("omit"), QStringLiteral("Omit")},
                        {QStringLiteral("grace"), QStringLiteral("Grace note")}},
                    &P::defaultLilyPondShortEventHandling, &P::setDefaultLilyPondShortEventHandling),
                h3),
            paneRow(QStringLiteral("Dynamics thresholds"), thresholds),
            paneRow(QStringLiteral("Dynamics fallback"),
                textField(bind, "pref.defaultLilyPondDynamicsFallback", &P::defaultLilyPondDynamicsFallback,
                    &P::setDefaultLilyPondDynamicsFallback, 80)),
            paneRow(QStringLiteral("Use existing dynamics (MapDynamicExpr)"),
                toggle(bind, "pref.defaultLilyPondUseExistingDynamics", &P::defaultLilyPondUseExistingDynamics,
                    &P::setDefaultLilyPondUseExistingDynamics)),
            paneRow(QStringLiteral("Use quarter tones"),
                toggle(bind, "pref.defaultLilyPondUseQuarterTones", &P::defaultLilyPondUseQuarterTones,
                    &P::setDefaultLilyPondUseQuarterTones)),
            paneRow(QStringLiteral("Show cent deviation"),
                toggle(bind, "pref.defaultLilyPondShowCentDeviation", &P::defaultLilyPondShowCentDeviation,
                    &P::setDefaultLilyPondShowCentDeviation)),
            paneRow(QStringLiteral("Show glissando"),
                toggle(bind, "pref.defaultLilyPondShowGlissando", &P::defaultLilyPondShowGlissando,
                    &P::setDefaultLilyPondShowGlissando)),
            paneRow(QStringLiteral("Show dynamics"),
                toggle(bind, "pref.defaultLilyPondShowDynamics", &P::defaultLilyPondShowDynamics,
                    &P::setDefaultLilyPondShowDynamics)),
            paneRow(QStringLiteral("Show tuning reference"),
                toggle(bind, "pref.defaultLilyPondShowTuningReference", &P::defaultLilyPondShowTuningReference,
                    &P::setDefaultLilyPondShowTuningReference),
                h4),
            paneRow(QStringLiteral("Annotation parameter"),
                textField(bind, "pref.defaultLilyPondAnnotationKey", &P::defaultLilyPondAnnotationKey,
                    &P::setDefaultLilyPondAnnotationKey, 120)),
        })};
}
