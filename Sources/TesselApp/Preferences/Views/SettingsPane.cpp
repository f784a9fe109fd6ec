/*
 * Derives each pane's title, symbol name and list position from its enum value, which indexes one
 * table; the list of panes is built once, and looking a title up walks it.
 */
#include "TesselApp/Preferences/Views/SettingsPane.h"

#include <Values/TesselFeatures.h>

namespace {

struct PaneRecord
{
    const char16_t *title;
    const char *icon;
};

// In the order of `SettingsPane::Case`, whose values index this table: `timeline` is 1 and finds
// "Timeline". `dmx` must stay the last case, since `allCases` counts up to it; a new case needs
// its row at the same place.
constexpr PaneRecord records[] = {
    {u"Appearance", "paintpalette"},
    {u"Timeline", "ruler"},
    {u"Shortcuts", "keyboard"},
    {u"Analysis", "waveform"},
    {u"Notation", "music.note"},
    {u"Transport", "play.circle"},
    {u"Audio", "speaker.wave.2"},
    {u"MIDI", "pianokeys"},
    {u"OSC / Shell", "terminal"},
    {u"Video", "film"},
    {u"External Programs", "shippingbox"},
    {u"Updates", "arrow.down.circle"},
    {u"DMX", "lightbulb"},
};

} // namespace

const QList<SettingsPane> &SettingsPane::allCases()
{
    static const QList<SettingsPane> cases = [] {
        QList<SettingsPane> list;
        for (int index = 0; index <= dmx; ++index)
            list.append(SettingsPane{Case(index)});
        return list;
    }();
    return cases;
}

QList<SettingsPane> SettingsPane::offered()
{
    QList<SettingsPane> list;
    for (const SettingsPane &pane : allCases())
        if (pane.value != dmx || TesselFeatures::dmx)
            list.append(pane);
    return list;
}

std::optional<SettingsPane> SettingsPane::fromRawValue(QStringView text)
{
    for (const SettingsPane &pane : allCases())
        if (pane.rawValue() == text)
            return pane;
    return std::nullopt;
}

QString SettingsPane::rawValue() const
{
    return QString::fromUtf16(records[value].title);
}

QString SettingsPane::icon() const
{
    return QString::fromLatin1(records[value].icon);
}
