/*
 * Builds the section lists for three preference panes. Controls are wired in both directions: a
 * user's edit calls a setter on the preferences object, and a callback registered under a "pref."
 * key reads the value back into the widget. The small builders at the top make composite controls,
 * and the three public functions put controls into rows and rows into sections. The values live in
 * the preferences object, not here; the callbacks hold it by reference, so it must outlive them.
 */
#include "TesselApp/Preferences/Views/AppearancePanes.h"

#include "TesselApp/Shell/TesselUpdateServer.h"

#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Preferences/Views/PaneControls.h"
#include "TesselApp/Preferences/Views/PaneSections.h"
#include "TesselApp/Preferences/Views/PreferenceBindings.h"
#include "TesselApp/Preferences/Views/SettingsRules.h"

#include <Controls/FontFamilyPicker.h>
#include <Controls/TesselTooltips.h>

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

namespace {

using namespace PaneControls;

// Puts the items side by side, in list order, in a new box without margins. The layout makes the
// box their parent, so they are deleted with it; the box itself has no parent yet, and the caller
// must place it in a tree.
QWidget *hStack(const QList<QWidget *> &items, int spacing)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *item : items)
        layout->addWidget(item);
    return box;
}

// Makes an empty label for a value that changes while it is on show. Callers pass only the
// horizontal alignment, as vertical centring is added here.
QLabel *valueLabel(int width, Qt::Alignment alignment)
{
    auto *label = new QLabel;
    QFont font = label->font();
    font.setPointSize(11);
    // The second family is the fallback where the first isn't installed. Digits of equal width
    // keep the text from jittering as the value changes.
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setMinimumWidth(width);
    return label;
}

/// The slider (×10 for its fraction) and the rounded value text of a Double preference.
QWidget *slider(PreferenceBindings &bind, const QString &key, std::function<double()> get,
    std::function<void(double)> set, int minimum, int maximum, const QString &suffix)
{
    auto *bar = new QSlider(Qt::Horizontal);
    bar->setObjectName(QStringLiteral("slider"));
    // QSlider holds whole numbers only, so positions are tenths of the value: a range of 0 to 100
    // becomes 0 to 1000, and 12.3 sits at position 123.
    bar->setRange(minimum * 10, maximum * 10);
    bar->setFixedWidth(140);
    QLabel *value = valueLabel(32, Qt::AlignRight);
    value->setObjectName(QStringLiteral("sliderValue"));
    // Dividing by 10.0 and not 10 keeps the fraction: position 125 gives 12.5, where integer
    // division would give 12. With bind as its context, the connection ends when bind is
    // destroyed.
    QObject::connect(bar, &QSlider::valueChanged, &bind, [set](int position) { set(position / 10.0); });
    bind.follow({key}, [bar, value, get, suffix] {
        // Without the blocker, setValue would emit valueChanged and write the slider's rounding
        // back: a stored 33.33 goes to position 333 and would be saved as 33.3. A stored value
        // outside the range would likewise be replaced by the nearest end; as it is, only the
        // handle moves there.
        const QSignalBlocker quiet(bar);
        bar->setValue(int(std::lround(get() * 10)));
        // The text comes from the stored value, not from the handle, so it isn't held to the
        // slider's range.
        value->setText(SettingsRules::roundedText(get(), suffix));
    });
    return hStack({bar, value}, 8);
}

// Two step buttons around a read-only value. A click changes only the preference; the label and
// the enabled states are set in the follow callback, so the widget keeps no count of its own.
QWidget *textSizeControl(PreferenceBindings &bind)
{
    // prefs is itself a reference, so the lambdas capturing it by reference refer to the
    // preferences object and stay valid after this function returns.
    P &prefs = bind.prefs();
    auto *smaller = new QToolButton;
    smaller->setObjectName(QStringLiteral("smaller"));
    smaller->setIcon(QIcon(QStringLiteral(":/TesselUI/symbols/minus.circle.svg")));
    smaller->setAutoRaise(true);
    tesselTooltip(smaller, QStringLiteral("Smaller"));
    auto *larger = new QToolButton;
    larger->setObjectName(QStringLiteral("larger"));
    larger->setIcon(QIcon(QStringLiteral(":/TesselUI/symbols/plus.circle.svg")));
    larger->setAutoRaise(true);
    tesselTooltip(larger, QStringLiteral("Larger"));
    QLabel *value = valueLabel(56, Qt::AlignHCenter);
    value->setObjectName(QStringLiteral("textSizeValue"));
    QObject::connect(smaller, &QToolButton::clicked, &bind,
        [&prefs] { prefs.setUiFontSizeAdjustment(prefs.uiFontSizeAdjustment() - 1); });
    QObject::connect(larger, &QToolButton::clicked, &bind,
        [&prefs] { prefs.setUiFontSizeAdjustment(prefs.uiFontSizeAdjustment() + 1); });
    bind.follow({QStringLiteral("pref.uiFontSizeAdjustment")}, [&prefs, smaller, larger, value] {
        const qint64 adjustment = prefs.uiFontSizeAdjustment();
        // The limits tested are the last values that allow one more step: at -2 a click gives -3,
        // which turns Smaller off, and at 7 a click gives 8, which turns Larger off. The buttons
        // thus reach from -3 to 8.
        smaller->setEnabled(adjustment >= -2);
        larger->setEnabled(adjustment <= 7);
        value->setText(SettingsRules::textSizeText(adjustment));
    });
    return hStack({smaller, value, larger}, 10);
}

QWidget *selectionChoice(PreferenceBindings &bind)
{
    P &prefs = bind.prefs();
    auto *standard = new QRadioButton(QStringLiteral("Tessel default"));
    auto *custom = new QRadioButton(QStringLiteral("Custom"));
    // The group makes the two buttons exclusive and gives them ids, 1 standing for true. It is no
    // widget and no layout adopts it, so the first button is made its parent and frees it.
    auto *group = new QButtonGroup(standard);
    group->addButton(standard, 0);
    group->addButton(custom, 1);
    // idClicked comes from clicks, not from setChecked, so the callback below can set the buttons
    // without writing the preference back, and needs no signal blocker.
    QObject::connect(
        group, &QButtonGroup::idClicked, &bind, [&prefs](int id) { prefs.setUseCustomSelectionColour(id == 1); });
    // Only the button to turn on is touched, and the group turns the other off. Unchecking the
    // current one instead would do nothing, as an exclusive group keeps its checked button
    // checked.
    bind.follow({QStringLiteral("pref.useCustomSelectionColour")},
        [&prefs, standard, custom] { (prefs.useCustomSelectionColour() ? custom : standard)->setChecked(true); });
    return hStack({standard, custom}, 12);
}

// A text field and a colour well over one preference, held as hex text. They share the key, and an
// edit in one reaches the other only by way of the preference.
QWidget *fontColourControl(PreferenceBindings &bind)
{
    P &prefs = bind.prefs();
    const QString key = QStringLiteral("pref.defaultFontColour");
    // This setter passes on what was typed without testing it, so the preference may hold text
    // that isn't a colour, and the well's getter below has to cope with that.
    QLineEdit *text = bind.textField(
        key, [&prefs] { return prefs.defaultFontColour(); },
        [&prefs](const QString &typed) { prefs.setDefaultFontColour(typed); }, QStringLiteral("Label colour"), 90);
    text->setObjectName(QStringLiteral("fontColourText"));
    QWidget *well = bind.colourWell(
        key,
        [&prefs, text] {
            // When the stored text doesn't parse as a colour, the well shows the field's current
            // text colour at full opacity. This is for display alone; nothing is stored.
            if (const std::optional<TesselColour> colour = TesselColour::fromHex(prefs.defaultFontColour()))
                return *colour;
            const QColor label = text->palette().color(QPalette::WindowText).toRgb();
            return TesselColour{label.redF(), label.greenF(), label.blueF(), 1};
        },
        [&prefs](const TesselColour &colour) {
            // Turns a component into two upper-case hex digits. Clamping comes first because a
            // value above 1 could need three. For example, 0.5 gives 127.5, rounds to 128 and
            // becomes 80; 0.04 gives 10.2, rounds to 10 and is padded to 0A.
            const auto digits = [](double component) {
                return QStringLiteral("%1")
                    .arg(int(std::lround(std::clamp(component, 0.0, 1.0) * 255)), 2, 16, QLatin1Char('0'))
                    .toUpper();
            };
            // Red 1, green 0.5 and blue 0 are stored as FF8000: six digits, without a leading #
            // and without the alpha.
            prefs.setDefaultFontColour(digits(colour.red) + digits(colour.green) + digits(colour.blue));
        },
        false);
    return hStack({text, well}, 6);
}

// Stands between the menu, which works with string ids, and the preference, which holds an
// AuxiliaryPanelKind. rawString gives the id to show; a picked id is parsed back into a kind, and
// one that names no kind leaves the preference as it was.
TesselSmallMenu *auxiliaryMenu(PreferenceBindings &bind, const QString &key, std::function<AuxiliaryPanelKind()> get,
    std::function<void(AuxiliaryPanelKind)> set)
{
    // The first string of each pair is an id that has to match what rawString gives and
    // auxiliaryPanelKindFromRawString accepts; the second is only the title, as with videoPreview
    // and Video. The table is static, so it is built once and the lambda below can use it without
    // a capture.
    static const SettingsRules::Options options{{QStringLiteral("none"), QStringLiteral("None")},
        {QStringLiteral("meters"), QStringLiteral("Meters")}, {QStringLiteral("videoPreview"), QStringLiteral("Video")},
        {QStringLiteral("logs"), QStringLiteral("Logs")}};
    TesselSmallMenu *menu = bind.menu(
        key, [] { return options; }, [get] { return rawString(get()); },
        [set](const QString &id) {
            if (const std::optional<AuxiliaryPanelKind> kind = auxiliaryPanelKindFromRawString(id))
                set(*kind);
        });
    menu->setMaximumWidth(160);
    return menu;
}

} // namespace

// The list keeps the order in which sections are appended. Each bound control ties a key to a
// getter and a setter, and the compiler can't tell whether the three belong together, since many
// preferences share a type. When copying a row, change all three: a wrong key misses the updates
// of the value shown, and a wrong setter overwrites another preference.
QList<QWidget *> AppearancePanes::appearance(PreferenceBindings &bind)
{
    P &prefs = bind.prefs();
    QList<QWidget *> sections;
    sections.append(paneSection(QStringLiteral("Text size"),
        QStringLiteral("Scales the small technical-detail text throughout the app — the inspector, the pool, a strip's "
                       "layer controls, and its playback controls — which all share one font size now. Menus and "
                       "dialogues are unaffected."),
        {paneRow(QString(), textSizeControl(bind))}));
    sections.append(paneSection(QStringLiteral("Tooltips"),
        QStringLiteral("A tip appears when the pointer has rested on a control for half a second."),
        {paneRow(QStringLiteral("Show tooltips"),
            bind.toggle(
                QStringLiteral("pref.showTooltips"), [&prefs] { return prefs.showTooltips(); },
                [&prefs](bool on) { prefs.setShowTooltips(on); }))}));
    sections.append(paneSection(QStringLiteral("Inspector value precision"),
        QStringLiteral("The exact number of decimal places a numeric parameter shows in the Inspector — never more, "
                       "never fewer. 0 shows plain, unpadded numbers instead."),
        {paneRow(QStringLiteral("Decimal places"),
            bind.stepper(
                QStringLiteral("pref.inspectorDecimalPlaces"), [&prefs] { return prefs.inspectorDecimalPlaces(); },
                [&prefs](qint64 places) { prefs.setInspectorDecimalPlaces(places); }, 0, 8))}));
    // Nothing here ties the colour row to the radio buttons, so the custom colour can be set
    // before switching to it.
    sections.append(paneSection(QStringLiteral("Selection colour"),
        QStringLiteral("Used for selected events, the rubber-band selection, the pool's own row highlight, and the "
                       "active strip/layer indicator."),
        {paneRow(QString(), selectionChoice(bind)),
            paneRow(QStringLiteral("Colour"),
                colourWell(bind, "pref.customSelectionColour", &P::customSelectionColour, &P::setCustomSelectionColour,
                    true))}));
    sections.append(paneSection(QStringLiteral("Playback cursor"),
        QStringLiteral("The vertical line marking the playback cursor in the timeline."),
        {paneRow(QStringLiteral("Colour"),
             colourWell(
                 bind, "pref.playbackCursorColour", &P::playbackCursorColour, &P::setPlaybackCursorColour, true)),
            paneRow(QStringLiteral("Width"),
                PreferenceBindings::withUnit(
                    bind.doubleField(
                        QStringLiteral("pref.playbackCursorWidth"), [&prefs] { return prefs.playbackCursorWidth(); },
                        [&prefs](double width) { prefs.setPlaybackCursorWidth(width); }, 50),
                    QStringLiteral("pt")))}));

    // This picker is wired by hand, where its neighbours get both directions from one helper call:
    // setOnPick stores the picked name, and the follow callback puts the stored name into the
    // picker.
    auto *family = new FontFamilyPicker;
    family->setFixedSize(180, 20);
    family->setOnPick([&prefs](const QString &name) { prefs.setDefaultFontName(name); });
    bind.follow(
        {QStringLiteral("pref.defaultFontName")}, [family, &prefs] { family->setFamily(prefs.defaultFontName()); });
    sections.append(paneSection(QStringLiteral("Annotation font"),
        QStringLiteral(
            "The font an Annotation strip's events are drawn in. Any event — or any sequence above it — can "
            "override each of these on its own, with the parameters \"fontName\", \"fontSize\", "
            "\"fontWeight\", \"fontItalic\" and \"fontColor\" in the Inspector; these are what is used where "
            "nothing does. Leave the family empty for the system font, or the colour empty to follow the "
            "theme's own label colour instead of a fixed one. The event boxes are as tall as three lines of "
            "the largest font in their own layer."),
        {paneRow(QStringLiteral("Family"), family),
            paneRow(QStringLiteral("Size"),
                PreferenceBindings::withUnit(
                    bind.doubleField(
                        QStringLiteral("pref.defaultFontSize"), [&prefs] { return prefs.defaultFontSize(); },
                        [&prefs](double size) { prefs.setDefaultFontSize(size); }, 50),
                    QStringLiteral("pt"))),
            paneRow(QStringLiteral("Weight"),
                bind.menu(
                    QStringLiteral("pref.defaultFontWeight"),
                    [] {
                        // The weight goes to and from the preference as text, with no enum between
                        // as in auxiliaryMenu, so changing a word here changes what gets stored
                        // and not just what is shown.
                        return sameTitles({QStringLiteral("light"), QStringLiteral("regular"), QStringLiteral("medium"),
                            QStringLiteral("semibold"), QStringLiteral("bold")});
                    },
                    [&prefs] { return prefs.defaultFontWeight(); },
                    [&prefs](const QString &weight) { prefs.setDefaultFontWeight(weight); })),
            paneRow(QStringLiteral("Italic"),
                bind.toggle(
                    QStringLiteral("pref.defaultFontItalic"), [&prefs] { return prefs.defaultFontItalic(); },
                    [&prefs](bool on) { prefs.setDefaultFontItalic(on); })),
            paneRow(QStringLiteral("Colour"), fontColourControl(bind))}));

    // Shortens the sections that hold a single labelled well. Those with several rows call
    // paneSection directly.
    const auto oneWell = [](const QString &header, const QString &footer, const QString &label, QWidget *well) {
        return paneSection(header, footer, {paneRow(label, well)});
    };
    sections.append(oneWell(QStringLiteral("Envelope colour"),
        QStringLiteral("Double-click an envelope in its strip to give it an individual colour; this is the default for "
                       "one that doesn't have one yet."),
        QStringLiteral("Default envelope colour"),
        colourWell(
            bind, "pref.defaultEnvelopeColour", &P::defaultEnvelopeColour, &P::setDefaultEnvelopeColour, false)));
    sections.append(oneWell(QStringLiteral("Pitch contour colour"),
        QStringLiteral("Double-click a pitch contour in its strip to give it an individual colour; this is the default "
                       "for one that doesn't have one yet."),
        QStringLiteral("Default pitch contour colour"),
        colourWell(bind, "pref.defaultPitchContourColour", &P::defaultPitchContourColour,
            &P::setDefaultPitchContourColour, false)));
    sections.append(paneSection(QStringLiteral("FFT spectrogram colours"),
        QStringLiteral("Double-click an FFT's spectrogram in its strip to give it its own mid/loud colours; these are "
                       "the default for one that doesn't have any yet. Quiet is always a fixed black."),
        {paneRow(QStringLiteral("Default mid colour"),
             colourWell(bind, "pref.defaultFFTMidColour", &P::defaultFFTMidColour, &P::setDefaultFFTMidColour, false)),
            paneRow(QStringLiteral("Default loud colour"),
                colourWell(
                    bind, "pref.defaultFFTHighColour", &P::defaultFFTHighColour, &P::setDefaultFFTHighColour, false))},
        false));
    // The null entry in the row list is deliberate: it parts the automation pair from the panning
    // pair. Code that walks these rows has to allow for null.
    sections.append(paneSection(QStringLiteral("Curve colours"),
        QStringLiteral(
            "Points (a curve's own breakpoints) and segments (the progression drawn between them), per curve "
            "container type."),
        {paneRow(QStringLiteral("Automation point colour"),
             colourWell(bind, "pref.defaultAutomationPointColour", &P::defaultAutomationPointColour,
                 &P::setDefaultAutomationPointColour, false)),
            paneRow(QStringLiteral("Automation segment colour"),
                colourWell(bind, "pref.defaultAutomationSegmentColour", &P::defaultAutomationSegmentColour,
                    &P::setDefaultAutomationSegmentColour, false)),
            nullptr,
            paneRow(QStringLiteral("Panning point colour"),
                colourWell(bind, "pref.defaultPanningPointColour", &P::defaultPanningPointColour,
                    &P::setDefaultPanningPointColour, false)),
            paneRow(QStringLiteral("Panning segment colour"),
                colourWell(bind, "pref.defaultPanningSegmentColour", &P::defaultPanningSegmentColour,
                    &P::setDefaultPanningSegmentColour, false))},
        false));
    sections.append(oneWell(QStringLiteral("Parameter link colour"),
        QStringLiteral("A linked parameter's own row in the Inspector, and an alias event's perimeter ring in a strip. "
                       "Audio, video and automation links keep their own fixed colours, so you can tell at a glance "
                       "what kind of link you are looking at."),
        QStringLiteral("Colour"),
        colourWell(bind, "pref.defaultLinkColour", &P::defaultLinkColour, &P::setDefaultLinkColour, false)));
    sections.append(oneWell(QStringLiteral("Local-time ruler colour"),
        QStringLiteral("The secondary local-time ruler shown above the canvas on a strip whose sequence starts after "
                       "zero (Timeline pane)."),
        QStringLiteral("Colour"),
        colourWell(bind, "pref.localRulerColour", &P::localRulerColour, &P::setLocalRulerColour, true)));
    return sections;
}

// Two rows here depend on a toggle in their own section: the dim amount and the sticky guides.
// Both are made ahead of the section so that a follow callback can hold a pointer to the row and
// enable or disable it.
QList<QWidget *> AppearancePanes::timeline(PreferenceBindings &bind)
{
    P &prefs = bind.prefs();
    QList<QWidget *> sections;
    sections.append(paneSection(QStringLiteral("Auxiliary panels"),
        QStringLiteral("The small panel at the bottom of each side column — the Pool on the left, the Inspector on the "
                       "right. These pick what a NEW document starts with; an existing document reopens with whatever "
                       "it was saved showing."),
        {paneRow(QStringLiteral("Left"),
             auxiliaryMenu(
                 bind, QStringLiteral("pref.defaultPoolAuxiliaryKind"),
                 [&prefs] { return prefs.defaultPoolAuxiliaryKind(); },
                 [&prefs](AuxiliaryPanelKind kind) { prefs.setDefaultPoolAuxiliaryKind(kind); })),
            paneRow(QStringLiteral("Right"),
                auxiliaryMenu(
                    bind, QStringLiteral("pref.defaultInspectorAuxiliaryKind"),
                    [&prefs] { return prefs.defaultInspectorAuxiliaryKind(); },
                    [&prefs](AuxiliaryPanelKind kind) { prefs.setDefaultInspectorAuxiliaryKind(kind); }))}));

    // One slider step is 0.1 percent: 35.5 sits at position 355 of 1000.
    PrefRow *dimAmount = paneRow(QStringLiteral("Dim amount"),
        slider(
            bind, QStringLiteral("pref.inactiveLayerDimPercent"), [&prefs] { return prefs.inactiveLayerDimPercent(); },
            [&prefs](double percent) { prefs.setInactiveLayerDimPercent(percent); }, 0, 100, QStringLiteral("%")));
    dimAmount->setObjectName(QStringLiteral("dimAmountRow"));
    // Listens to the toggle's key, not the row's own. Disabling the row also disables the slider
    // in it, as Qt passes the state on to children; the stored percentage is untouched and shows
    // again when dimming is turned back on.
    bind.follow({QStringLiteral("pref.dimInactiveLayers")},
        [dimAmount, &prefs] { dimAmount->setEnabled(prefs.dimInactiveLayers()); });
    sections.append(paneSection(QStringLiteral("Inactive layers"),
        QStringLiteral(
            "The active layer in a strip's z-stack draws at full strength; the others behind it dim, so it's "
            "clear which one you're editing."),
        {paneRow(QStringLiteral("Dim layers behind the active one"),
             bind.toggle(
                 QStringLiteral("pref.dimInactiveLayers"), [&prefs] { return prefs.dimInactiveLayers(); },
                 [&prefs](bool on) { prefs.setDimInactiveLayers(on); })),
            dimAmount}));

    // The height slider runs from 60 to 600 as positions 600 to 6000, so dragging can store
    // fractions such as 120.5.
    sections.append(paneSection(QStringLiteral("Strips"),
        QStringLiteral(
            "The height a newly-created strip is born with. \"Set Strips to Default Height\" (View menu) "
            "applies this to every strip already on screen.\n\nThe readiness badge shows, on each strip, how "
            "many of its events its player could actually play — an event with no shell command, no linked "
            "file or no OSC address counts as not ready. Muted events are left out of both numbers."),
        {paneRow(QStringLiteral("Show readiness badge"),
             bind.toggle(
                 QStringLiteral("pref.showStripReadiness"), [&prefs] { return prefs.showStripReadiness(); },
                 [&prefs](bool on) { prefs.setShowStripReadiness(on); })),
            paneRow(QStringLiteral("Default strip height"),
                slider(
                    bind, QStringLiteral("pref.defaultStripHeight"), [&prefs] { return prefs.defaultStripHeight(); },
                    [&prefs](double height) { prefs.setDefaultStripHeight(height); }, 60, 600, QString()))}));

    // Works like the dim amount: the row can be used only while guides are shown, and its own
    // setting survives being disabled.
    PrefRow *sticky = paneRow(QStringLiteral("Guides stick until the selection changes"),
        bind.toggle(
            QStringLiteral("pref.stickyGuides"), [&prefs] { return prefs.stickyGuides(); },
            [&prefs](bool on) { prefs.setStickyGuides(on); }));
    sticky->setObjectName(QStringLiteral("stickyGuidesRow"));
    bind.follow({QStringLiteral("pref.showGuides")}, [sticky, &prefs] { sticky->setEnabled(prefs.showGuides()); });
    sections.append(paneSection(QStringLiteral("Guides"),
        QStringLiteral("A thin crosshair at the pointer — vertical across every strip, horizontal within the active "
                       "one — with the exact position at each edge."),
        {paneRow(QStringLiteral("Show guides while moving, resizing, or selecting an event"),
             bind.toggle(
                 QStringLiteral("pref.showGuides"), [&prefs] { return prefs.showGuides(); },
                 [&prefs](bool on) { prefs.setShowGuides(on); })),
            sticky}));
    sections.append(paneSection(QStringLiteral("Fold / unfold animation"),
        QStringLiteral("Small dots trace where a fold's events went, or where an unfold's came from."),
        {paneRow(QStringLiteral("Show fold/unfold animation"),
            bind.toggle(
                QStringLiteral("pref.showFoldAnimation"), [&prefs] { return prefs.showFoldAnimation(); },
                [&prefs](bool on) { prefs.setShowFoldAnimation(on); }))}));
    return sections;
}

QList<QWidget *> AppearancePanes::updates(PreferenceBindings &bind)
{
    P &prefs = bind.prefs();
    // The preference isn't used as a plain on/off value: updatesToggleShown turns it into the
    // state of the box, and updatesSettingFor turns a click into the value to store. The two have
    // to agree, or the box would no longer show what was just clicked.
    QCheckBox *toggle = bind.toggle(
        QStringLiteral("pref.updateCheck"), [&prefs] { return SettingsRules::updatesToggleShown(prefs.updateCheck()); },
        [&prefs](bool on) { prefs.setUpdateCheck(SettingsRules::updatesSettingFor(on)); });
    toggle->setObjectName(QStringLiteral("updateCheckToggle"));
    // The host name is taken from the constant in TesselUpdateServer, so this text follows when
    // the constant changes.
    return {paneSection(QStringLiteral("Updates"),
        QStringLiteral("Tessel looks at ") + QLatin1String(TesselUpdateServer::host)
            + QStringLiteral(" at most once a day, when it starts, and says when a newer version is there. It sends "
                             "nothing but an ordinary web request. Help ▸ Check for Updates… looks at once."),
        {paneRow(QStringLiteral("Check for updates automatically"), toggle)})};
}
