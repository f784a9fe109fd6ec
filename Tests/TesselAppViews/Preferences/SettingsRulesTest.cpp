// The settings panes' rules apart from their widgets: the pane table, the device and size menus,
// key normalisation and duplicates, the Updates mapping and the value texts.
#include <TesselApp/Preferences/Views/SettingsPane.h>
#include <TesselApp/Preferences/Views/SettingsRules.h>

#include <QtCore/QUuid>

#include <gtest/gtest.h>

namespace {

using namespace SettingsRules;

// Each option becomes "id=title", so one list comparison checks ids, titles and order together. An
// entry with an empty id, as System Default has, starts with "=".
QStringList titles(const Options &options)
{
    QStringList list;
    for (const TesselSmallMenuOption &option : options)
        list.append(option.id + QLatin1Char('=') + option.title);
    return list;
}

TEST(SettingsRules, ThePaneTableOffersTwelvePanesWithoutDMX)
{
    const QStringList expected{"Appearance", "Timeline", "Shortcuts", "Analysis", "Notation", "Transport", "Audio",
        "MIDI", "OSC / Shell", "Video", "External Programs", "Updates"};
    QStringList offered;
    for (const SettingsPane &pane : SettingsPane::offered())
        offered.append(pane.rawValue());
    EXPECT_EQ(offered, expected);
    // The full table has one pane more than the offered list. The size is asserted first because
    // last() needs a list that isn't empty.
    ASSERT_EQ(SettingsPane::allCases().size(), 13);
    EXPECT_EQ(SettingsPane::allCases().last().rawValue(), QStringLiteral("DMX"));
    EXPECT_EQ(SettingsPane{SettingsPane::oscShell}.icon(), QStringLiteral("terminal"));
    EXPECT_EQ(SettingsPane{SettingsPane::updates}.icon(), QStringLiteral("arrow.down.circle"));
    EXPECT_EQ(SettingsPane{SettingsPane::video}.id(), QStringLiteral("Video"));
    for (const SettingsPane &pane : SettingsPane::allCases())
        EXPECT_EQ(SettingsPane::fromRawValue(pane.rawValue()), pane);
    // Near misses in case, spacing and a trailing blank, and the empty text, must give no pane at
    // all: the match is exact, with no trimming and no fallback to a default pane.
    for (const char *text : {"appearance", "OSC/Shell", "", "Updates "})
        EXPECT_EQ(SettingsPane::fromRawValue(QString::fromUtf8(text)), std::nullopt) << text;
}

TEST(SettingsRules, OutputDeviceOptionsAndChoices)
{
    const std::vector<TesselAudioDevice> devices{{1, "Built-in", "hw:0"}, {2, "USB", "usb-1"}};
    struct Case
    {
        std::vector<TesselAudioDevice> devices;
        std::optional<QString> uid;
        std::optional<QString> name;
        QStringList expected;
    };
    // A stored uid that no listed device has is added at the end, marked as not connected. Its
    // stored name is the title, or the uid itself where no name is stored, as in the "gone" row. A
    // uid that is listed adds no second entry.
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt, {"=System Default"}},
        {{}, "usb-1", "USB", {"=System Default", "usb-1=USB (not connected)"}},
        {devices, std::nullopt, std::nullopt, {"=System Default", "hw:0=Built-in", "usb-1=USB"}},
        {devices, "usb-1", "USB", {"=System Default", "hw:0=Built-in", "usb-1=USB"}},
        {devices, "gone", std::nullopt, {"=System Default", "hw:0=Built-in", "usb-1=USB", "gone=gone (not connected)"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(titles(outputDeviceOptions(c.devices, c.uid, c.name)), c.expected);

    // The outer optional says whether the choice counts, the inner one which device it sets.
    // std::in_place builds a filled outer with an empty inner; a plain std::nullopt would mean
    // "ignore this choice" instead.
    EXPECT_EQ(outputDeviceChoice(QString(), devices), std::optional<std::optional<TesselAudioDevice>>(std::in_place))
        << "System Default clears both";
    EXPECT_EQ(outputDeviceChoice("usb-1", devices), std::optional(std::optional(devices[1])));
    EXPECT_EQ(outputDeviceChoice("gone", devices), std::nullopt) << "a device not connected changes nothing";
}

TEST(SettingsRules, BufferAndDestinationChoicesReadSignedDecimalIds)
{
    EXPECT_EQ(titles(bufferSizeOptions()).first(), QStringLiteral("0=Device Default"));
    EXPECT_EQ(titles(bufferSizeOptions())[4], QStringLiteral("256=256 frames"));
    EXPECT_EQ(bufferSizeOptions().size(), 9);
    struct Case
    {
        const char *id;
        // Two levels again: an empty outer value means the text could not be read as a number,
        // while an empty inner value is what "0" gives, the entry for the default or for none.
        std::optional<std::optional<qint64>> buffer;
        std::optional<std::optional<qint32>> destination;
    };
    using B = std::optional<qint64>;
    using D = std::optional<qint32>;
    // The rows try the edges of both widths. 4294967296 is 2^32, so it fits the 64-bit buffer size
    // but not the 32-bit destination; the twenty nines fit neither. A leading plus is read, but a
    // leading space or a sign without digits is refused.
    const Case cases[] = {
        {"0", B(), D()},
        {"256", B(256), D(256)},
        {"+64", B(64), D(64)},
        {"-7", B(-7), D(-7)},
        {"-2147483648", B(-2147483648LL), D(std::numeric_limits<qint32>::min())},
        {"4294967296", B(4294967296LL), std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
        {" 12", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bufferSizeChoice(QString::fromLatin1(c.id)), c.buffer) << c.id;
        EXPECT_EQ(destinationChoice(QString::fromLatin1(c.id)), c.destination) << c.id;
    }
    EXPECT_EQ(titles(destinationOptions({{-5, "Synth"}})), QStringList({"0=None", "-5=Synth"}));
}

TEST(SettingsRules, KeysKeepTheirLastCharacterAndDuplicatesAreExact)
{
    struct Case
    {
        QString typed;
        QString shortcut;
        QString mute;
    };
    // "Last character" means what a reader sees as one, not the last UTF-16 unit. "e" with a
    // combining accent and the keyboard symbol are two units each; cutting to one would leave a
    // bare accent or half a surrogate pair.
    const Case cases[] = {
        {"", "", "m"},
        {"a", "a", "a"},
        {"ab", "b", "b"},
        {"xyz", "z", "z"},
        {QString::fromUtf8("e\u0301"), QString::fromUtf8("e\u0301"), QString::fromUtf8("e\u0301")},
        {QString::fromUtf8("ae\u0301"), QString::fromUtf8("e\u0301"), QString::fromUtf8("e\u0301")},
        {QString::fromUtf8("a\U0001F3B9"), QString::fromUtf8("\U0001F3B9"), QString::fromUtf8("\U0001F3B9")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(normalisedShortcutKey(c.typed), c.shortcut) << c.typed.toStdString();
        // The second argument is the default key, used when nothing is typed: "" gives "m" here,
        // while a function shortcut's key stays empty.
        EXPECT_EQ(normalisedBuiltInKey(c.typed, "m"), c.mute) << c.typed.toStdString();
    }
    const auto shortcut = [](const char *key) {
        return FunctionShortcut{QUuid::createUuid(), QString::fromLatin1(key), QStringLiteral("Legato")};
    };
    // Keys are compared as they stand: "L" is not "l", " m" is not "m", and two empty keys are no
    // duplicate. That leaves "l" alone in the set.
    EXPECT_EQ(duplicateShortcutKeys({shortcut("l"), shortcut("L"), shortcut("l"), shortcut(""), shortcut(""),
                  shortcut("m"), shortcut(" m")}),
        QSet<QString>({"l"}));
    EXPECT_EQ(duplicateWarning("l"),
        QString::fromUtf8("\"l\" is already used by another shortcut \u2014 only the first one will run."));
}

TEST(SettingsRules, UpdatesMappingAndValueTexts)
{
    // Not asked looks the same as off, but the way back yields on or off alone, so using the
    // toggle settles the question.
    EXPECT_FALSE(updatesToggleShown(UpdateCheckSetting::notAsked));
    EXPECT_FALSE(updatesToggleShown(UpdateCheckSetting::off));
    EXPECT_TRUE(updatesToggleShown(UpdateCheckSetting::on));
    EXPECT_EQ(updatesSettingFor(true), UpdateCheckSetting::on);
    EXPECT_EQ(updatesSettingFor(false), UpdateCheckSetting::off);

    EXPECT_EQ(textSizeText(0), QStringLiteral("Default"));
    EXPECT_EQ(textSizeText(1), QStringLiteral("+1"));
    EXPECT_EQ(textSizeText(-3), QStringLiteral("-3"));
    EXPECT_EQ(textSizeText(8), QStringLiteral("+8"));
    // Halves round away from zero: 33.5 gives 34 and -0.5 gives -1, not 0. The unit may be left
    // out.
    EXPECT_EQ(roundedText(33.5, "%"), QStringLiteral("34%"));
    EXPECT_EQ(roundedText(-0.5, "%"), QStringLiteral("-1%"));
    EXPECT_EQ(roundedText(264), QStringLiteral("264"));
    // The number splits into thousands, the next two digits and the last one: 6181 is 6, 18 and 1,
    // while 7003 is 7, 00 and 3, with the middle part shown as a plain 0.
    EXPECT_EQ(csoundVersionText(6180), QStringLiteral("6.18.0"));
    EXPECT_EQ(csoundVersionText(6181), QStringLiteral("6.18.1"));
    EXPECT_EQ(csoundVersionText(7003), QStringLiteral("7.0.3"));

    struct Row
    {
        const char *message;
        bool controller;
        bool parameter;
    };
    // The controller row belongs to "cc" alone, the parameter row to "pb" and "pc" as well. "CC"
    // shows neither, as the names are compared with their case.
    for (const Row &row : {Row{"noteOn", false, false}, Row{"cc", true, true}, Row{"pb", false, true},
             Row{"pc", false, true}, Row{"CC", false, false}}) {
        EXPECT_EQ(midiShowsController(QString::fromLatin1(row.message)), row.controller) << row.message;
        EXPECT_EQ(midiShowsParameter(QString::fromLatin1(row.message)), row.parameter) << row.message;
    }
}

TEST(SettingsRules, TheNotFoundAdviceDropsOnlyTheCheckAgainRequest)
{
    const QStringList lines = lilyPondNotFoundAdvice().split(QLatin1Char('\n'));
    // The count is asserted because the lines are read by index below, up to lines[3].
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0],
        QStringLiteral(
            "The Notation Preview uses LilyPond, and Tessel can't find it. Install it in one of these ways:"));
    EXPECT_TRUE(lines[1].isEmpty());
    EXPECT_FALSE(lilyPondNotFoundAdvice().contains(QStringLiteral("Check Again")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("(lilypond-2.24.4, for instance)")));
}

} // namespace
