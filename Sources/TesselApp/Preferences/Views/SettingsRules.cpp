/*
 * Turns stored preferences into menu options and display texts, and turns picked ids and typed
 * text back into values to store, without touching a widget or a preference. The choice functions
 * pair with the option builders, whose ids they read back. Their nested optional separates two
 * answers: an empty outer one means change nothing, an empty inner one means clear the stored
 * value.
 */
#include "TesselApp/Preferences/Views/SettingsRules.h"

#include "TesselApp/Shell/LilyPondToolchain.h"

#include <QtCore/QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace SettingsRules {

std::optional<qint64> readInteger(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype at = 0;
    const bool negative = text.front() == u'-';
    if (text.front() == u'+' || negative)
        ++at;
    if (at == text.size())
        return std::nullopt;
    // Unsigned, as the magnitude of the lowest `qint64`, 2^63, is one more than the signed type
    // can hold.
    quint64 magnitude = 0;
    for (; at < text.size(); ++at) {
        const QChar digit = text[at];
        if (digit < u'0' || digit > u'9')
            return std::nullopt;
        const quint64 next = magnitude * 10 + quint64(digit.unicode() - u'0');
        // The first test catches a product that has wrapped round, the second a magnitude above
        // 2^63. Exactly 2^63 passes for now, and is refused below unless the text has a minus.
        if (magnitude > (std::numeric_limits<quint64>::max() - 9) / 10 || next > quint64(1) << 63)
            return std::nullopt;
        magnitude = next;
    }
    if (!negative && magnitude > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    // Negated while unsigned, where 2^63 wraps to itself and converts to the lowest `qint64`;
    // negating it as signed would overflow.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

Options outputDeviceOptions(const std::vector<TesselAudioDevice> &devices, const std::optional<QString> &chosenUID,
    const std::optional<QString> &chosenName)
{
    Options options{{QString(), QStringLiteral("System Default")}};
    bool found = false;
    for (const TesselAudioDevice &device : devices) {
        options.append({device.uid, device.name});
        found = found || (chosenUID && device.uid == *chosenUID);
    }
    // Keeps the stored device on the menu while it is away, so the selection still matches an
    // entry; its UID stands in for a missing name.
    if (chosenUID && !found)
        options.append({*chosenUID, chosenName.value_or(*chosenUID) + QStringLiteral(" (not connected)")});
    return options;
}

std::optional<std::optional<TesselAudioDevice>> outputDeviceChoice(
    const QString &id, const std::vector<TesselAudioDevice> &devices)
{
    if (id.isEmpty())
        return std::optional<TesselAudioDevice>();
    for (const TesselAudioDevice &device : devices)
        if (device.uid == id)
            return std::optional(device);
    // Reached for the "(not connected)" entry, whose device is not in the list: picking it leaves
    // the stored one alone.
    return std::nullopt;
}

Options bufferSizeOptions()
{
    Options options{{QStringLiteral("0"), QStringLiteral("Device Default")}};
    for (int frames : {32, 64, 128, 256, 512, 1024, 2048, 4096})
        options.append({QString::number(frames), QString::number(frames) + QStringLiteral(" frames")});
    return options;
}

std::optional<std::optional<qint64>> bufferSizeChoice(const QString &id)
{
    const std::optional<qint64> frames = readInteger(id);
    if (!frames)
        return std::nullopt;
    // Both branches fill the outer optional, so "0" reads as clear, not as no change.
    return *frames == 0 ? std::optional<qint64>() : frames;
}

Options destinationOptions(const std::vector<TesselMIDIDestination> &destinations)
{
    Options options{{QStringLiteral("0"), QStringLiteral("None")}};
    for (const TesselMIDIDestination &destination : destinations)
        options.append({QString::number(destination.id), destination.name});
    return options;
}

std::optional<std::optional<qint32>> destinationChoice(const QString &id)
{
    const std::optional<qint64> number = readInteger(id);
    // Checked before narrowing: 4294967297 cut to 32 bits would pass as destination 1.
    if (!number || *number < std::numeric_limits<qint32>::min() || *number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return *number == 0 ? std::optional<qint32>() : std::optional(qint32(*number));
}

namespace {

QString lastGrapheme(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype end = finder.position();
    const qsizetype start = finder.toPreviousBoundary();
    // Empty text has no earlier boundary, which the finder reports as -1.
    if (start < 0)
        return text;
    return text.mid(start, end - start);
}

bool isSingleGrapheme(const QString &text)
{
    return lastGrapheme(text).size() == text.size();
}

} // namespace

QString normalisedShortcutKey(const QString &text)
{
    // Counts what the user sees as characters, not UTF-16 units: "ab" becomes "b", while an "e"
    // with a combining accent stays whole at size 2.
    if (text.isEmpty() || isSingleGrapheme(text))
        return text;
    return lastGrapheme(text);
}

QString normalisedBuiltInKey(const QString &text, const QString &defaultKey)
{
    if (text.isEmpty())
        return defaultKey;
    return normalisedShortcutKey(text);
}

QSet<QString> duplicateShortcutKeys(const QList<FunctionShortcut> &shortcuts)
{
    QHash<QString, int> counts;
    for (const FunctionShortcut &shortcut : shortcuts)
        if (!shortcut.key.isEmpty())
            ++counts[shortcut.key];
    QSet<QString> duplicates;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > 1)
            duplicates.insert(it.key());
    return duplicates;
}

QString duplicateWarning(const QString &key)
{
    return QLatin1Char('"') + key + QLatin1Char('"')
        + QStringLiteral(" is already used by another shortcut — only the first one will run.");
}

bool updatesToggleShown(UpdateCheckSetting setting)
{
    return setting == UpdateCheckSetting::on;
}

UpdateCheckSetting updatesSettingFor(bool on)
{
    return on ? UpdateCheckSetting::on : UpdateCheckSetting::off;
}

QString textSizeText(qint64 adjustment)
{
    if (adjustment == 0)
        return QStringLiteral("Default");
    return QString::asprintf("%+d", int(adjustment));
}

QString roundedText(double value, const QString &suffix)
{
    return QString::asprintf("%lld", static_cast<long long>(std::round(value))) + suffix;
}

bool midiShowsController(const QString &message)
{
    return message == u"cc";
}

bool midiShowsParameter(const QString &message)
{
    return message == u"cc" || message == u"pb" || message == u"pc";
}

QString csoundVersionText(int version)
{
    // The minor part has two digits: 6180 / 1000 = 6, 618 % 100 = 18 and 6180 % 10 = 0.
    return QStringLiteral("%1.%2.%3").arg(version / 1000).arg((version / 10) % 100).arg(version % 10);
}

QString lilyPondNotFoundAdvice()
{
    // Needs the toolchain's exact wording; if the phrase is not in the text, nothing is removed.
    return LilyPondToolchain::notFoundText().remove(QStringLiteral(", then click Check Again"));
}

} // namespace SettingsRules
