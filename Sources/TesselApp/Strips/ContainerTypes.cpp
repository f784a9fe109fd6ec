/*
 * Answers what a strip needs to know about its container types: their value axes, their names and
 * which objects they can load. Built-in axes come from a fixed table, while plugin types are asked
 * through the shared loaders, which are used on the main thread only. Objects are matched by type
 * name or dynamic_cast: defaultContainerType proposes a type for an object, and canLoad tests a
 * given pair. The strip predicates at the end look only at the layers' container types.
 */
#include "TesselApp/Strips/ContainerTypes.h"

#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Plugins/PrivateComponents.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>

#include <algorithm>

Q_LOGGING_CATEGORY(lcStrips, "de.dravolt.tessel.strips")

ContainerTypeSpec::ContainerTypeSpec(QString key, Strip::ValueRange range, double step, double coarse, double fine,
    QString unit, std::optional<Strip::ValueRange> valid)
    : valueKey(std::move(key))
    , defaultRange(range)
    , valueStep(step)
    , valueStepCoarse(coarse)
    , valueStepFine(fine)
    , valueUnit(std::move(unit))
    , validRange(valid)
{ }

// Copies a plugin's axis as it stands; reversed ranges are turned away in pluginAxisSpec, not
// here. The valid range stays empty unless the plugin declares one.
ContainerTypeSpec::ContainerTypeSpec(const TesselContainerAxisSpec &axis)
    : valueKey(axis.valueKey)
    , defaultRange{axis.defaultRangeMin, axis.defaultRangeMax}
    , valueStep(axis.valueStep)
    , valueStepCoarse(axis.valueStepCoarse)
    , valueStepFine(axis.valueStepFine)
    , valueUnit(axis.valueUnit)
{
    if (axis.hasValidRange)
        validRange = Strip::ValueRange{axis.validRangeMin, axis.validRangeMax};
}

namespace ContainerTypes {

bool isMainThread()
{
    return isOnMainThread();
}

const QHash<QString, ContainerTypeSpec> &containerTypeSpecs()
{
    // Built once on the first call, with other threads waiting meanwhile, and constant afterwards,
    // so lookups are not bound to the main thread.
    static const QHash<QString, ContainerTypeSpec> table = [] {
        // After the range come the normal, coarse and fine steps: volume moves by 1, 6 or 0.25 dB.
        const ContainerTypeSpec volume(QStringLiteral("volume"), {-80, 6}, 1, 6, 0.25, QStringLiteral("dB"));
        const ContainerTypeSpec pitch(QStringLiteral("pitchF"), {24, 108}, 1, 12, 0.01, QString());
        const ContainerTypeSpec frequency(QStringLiteral("frequency"), {30, 16000}, 10, 100, 1, QStringLiteral("Hz"));
        QHash<QString, ContainerTypeSpec> t;
        t.insert(QStringLiteral("Volume"), volume);
        t.insert(QStringLiteral("Cent"),
            ContainerTypeSpec(QStringLiteral("cent"), {-50, 50}, 1, 10, 0.1, QString(QChar(0x00A2))));
        t.insert(QStringLiteral("Pitch"), pitch);
        t.insert(QStringLiteral("Frequency"), frequency);
        t.insert(QStringLiteral("Glissando"), pitch);
        // The default window reaches 10 beyond the valid range on both sides, so events at 0 or
        // 100 do not sit on its edge. No other entry sets a valid range.
        t.insert(QStringLiteral("Opacity"),
            ContainerTypeSpec(
                QStringLiteral("opacity"), {-10, 110}, 5, 25, 1, QStringLiteral("%"), Strip::ValueRange{0, 100}));
        t.insert(QStringLiteral("Annotation"), ContainerTypeSpec(QStringLiteral("positionY"), {-50, 50}, 5, 25, 1, {}));
        t.insert(QStringLiteral("PitchGrid"), pitch);
        t.insert(QStringLiteral("TimeGrid"), volume);
        t.insert(QStringLiteral("FFT(lin)"), frequency);
        t.insert(QStringLiteral("PitchContour"), pitch);
        // The half units at the ends leave room around whole values: -5 to -1 here, and 1 and 2
        // for Panning below.
        t.insert(QStringLiteral("Structure"), ContainerTypeSpec(QStringLiteral("start"), {-5.5, -0.5}, 1, 1, 1, {}));
        t.insert(QStringLiteral("Panning"), ContainerTypeSpec(QStringLiteral("pan"), {0.5, 2.5}, 0.1, 1, 0.01, {}));
        return t;
    }();
    return table;
}

ContainerTypeSpec containerTypeSpec(const std::optional<QString> &name)
{
    const auto &table = containerTypeSpecs();
    // A missing name and a name without a table entry, such as "Envelope" or a plugin's type, both
    // end at the Volume axis.
    if (name) {
        const auto it = table.constFind(*name);
        if (it != table.constEnd())
            return *it;
    }
    return table.value(QStringLiteral("Volume"));
}

const QStringList &flexibleAxisCandidates()
{
    // Each of these names has its own entry in containerTypeSpecs, so none depends on the Volume
    // fallback.
    static const QStringList names{QStringLiteral("Cent"), QStringLiteral("Frequency"), QStringLiteral("Opacity"),
        QStringLiteral("Pitch"), QStringLiteral("Volume")};
    return names;
}

const QStringList &builtInContainerTypeNames()
{
    // Automation, Envelope, FFT(log) and Flex are listed here but have no entry in the axis table,
    // so containerTypeSpec answers Volume for them. A new name needs a table entry as well if it
    // is to have another axis.
    static const QStringList names{QStringLiteral("Annotation"), QStringLiteral("Automation"), QStringLiteral("Cent"),
        QStringLiteral("Envelope"), QStringLiteral("FFT(lin)"), QStringLiteral("FFT(log)"), QStringLiteral("Flex"),
        QStringLiteral("Frequency"), QStringLiteral("Glissando"), QStringLiteral("Opacity"), QStringLiteral("Panning"),
        QStringLiteral("Pitch"), QStringLiteral("PitchContour"), QStringLiteral("PitchGrid"),
        QStringLiteral("Structure"), QStringLiteral("TimeGrid"), QStringLiteral("Volume")};
    return names;
}

std::optional<TesselContainerAxisSpec> pluginAxisSpec(const QString &name)
{
    Q_ASSERT(isMainThread());
    const auto &plugins = ContainerViewPluginLoader::shared().plugins;
    const auto it = plugins.constFind(name);
    // A registered name may hold a null plugin, which counts as not found.
    if (it == plugins.constEnd() || !*it)
        return std::nullopt;
    TesselContainerAxisSpec axis = (*it)->axisSpec();
    // One reversed range rejects the whole axis, not just that range. Equal ends pass.
    if (axis.defaultRangeMin > axis.defaultRangeMax
        || (axis.hasValidRange && axis.validRangeMin > axis.validRangeMax)) {
        qCWarning(lcStrips) << "Ignoring the axis of container type" << name << "because a range is reversed";
        return std::nullopt;
    }
    return axis;
}

bool isFlexibleContainerType(const QString &name)
{
    if (name == u"Flex" || name == u"Automation")
        return true;
    // The loader may not be read on another thread, so a plugin type counts as not flexible there
    // instead of running into the assertion in pluginAxisSpec.
    if (!isMainThread())
        return false;
    const std::optional<TesselContainerAxisSpec> axis = pluginAxisSpec(name);
    return axis && axis->flexibleParameter;
}

// Gives types with the same kind of y axis one common name: Pitch and FFT(log) both answer
// "Pitch". None means that the type has no fixed family, as with Flex or a plugin whose parameter
// is flexible.
std::optional<QString> yAxisFamily(const QString &name)
{
    if (name == u"TimeGrid" || name == u"Flex" || name == u"Automation")
        return std::nullopt;
    if (name == u"Volume" || name == u"Envelope")
        return QStringLiteral("dB");
    if (name == u"Pitch" || name == u"PitchGrid" || name == u"FFT(log)" || name == u"PitchContour"
        || name == u"Glissando")
        return QStringLiteral("Pitch");
    if (name == u"Frequency" || name == u"FFT(lin)")
        return QStringLiteral("Frequency");
    // Built-in types not named above, such as Cent and Opacity, get this far too, so asking for
    // them also requires the main thread.
    Q_ASSERT(isMainThread());
    const auto &plugins = ContainerViewPluginLoader::shared().plugins;
    const auto it = plugins.constFind(name);
    // A name without a plugin forms its own family: "Cent" answers "Cent".
    if (it == plugins.constEnd() || !*it)
        return name;
    // The plugin is asked directly, so one whose ranges pluginAxisSpec would reject still has a
    // family.
    const TesselContainerAxisSpec axis = (*it)->axisSpec();
    if (axis.flexibleParameter)
        return std::nullopt;
    // Translates the plugin's key into the family name used above, so a plugin on "volume" joins
    // Volume and Envelope. A key that is not translated becomes the family itself.
    if (axis.valueKey == u"volume")
        return QStringLiteral("dB");
    if (axis.valueKey == u"pitch")
        return QStringLiteral("Pitch");
    if (axis.valueKey == u"frequency")
        return QStringLiteral("Frequency");
    return axis.valueKey;
}

QStringList containerTypeNames()
{
    Q_ASSERT(isMainThread());
    // A set, so that a name known to both loaders is added once. Its order is unspecified, which
    // the sort at the end makes up for.
    QSet<QString> pluginNames;
    for (auto it = ChildViewPluginLoader::shared().plugins.cbegin();
         it != ChildViewPluginLoader::shared().plugins.cend(); ++it)
        pluginNames.insert(it.key());
    for (auto it = ContainerViewPluginLoader::shared().plugins.cbegin();
         it != ContainerViewPluginLoader::shared().plugins.cend(); ++it)
        pluginNames.insert(it.key());
    const PrivateComponents &components = PrivateComponents::shared();
    // This runs before the built-in names join, so hiding private components can never remove a
    // built-in type.
    if (components.isHidden)
        pluginNames.subtract(components.privateContainerTypeNames);
    QStringList names = builtInContainerTypeNames();
    for (const QString &name : std::as_const(pluginNames))
        names.append(name);
    // Code-unit order, not the locale's.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a < b; });
    return names;
}

bool isSequence(const TesselObject &object)
{
    return object.isOfType(u"TesselObject") || dynamic_cast<const AliasSequence *>(&object) != nullptr
        || dynamic_cast<const Automation *>(&object) != nullptr;
}

std::optional<QString> defaultContainerType(const TesselObject &object)
{
    // A pitch contour is also an envelope, so it is tested first.
    if (dynamic_cast<const PitchContour *>(&object) != nullptr)
        return QStringLiteral("PitchContour");
    if (dynamic_cast<const Envelope *>(&object) != nullptr)
        return QStringLiteral("Envelope");
    if (dynamic_cast<const FFT *>(&object) != nullptr)
        return QStringLiteral("FFT(log)");
    // An Automation also counts as a sequence in isSequence, yet it gets its own type here. The
    // Volume answer below is for the remaining sequences.
    if (dynamic_cast<const Automation *>(&object) != nullptr)
        return QStringLiteral("Automation");
    if (object.isOfType(u"TesselObject") || dynamic_cast<const AliasSequence *>(&object) != nullptr)
        return QStringLiteral("Volume");
    return std::nullopt;
}

bool canLoad(const TesselObject &object, const QString &type)
{
    const bool isContour = dynamic_cast<const PitchContour *>(&object) != nullptr;
    // A pitch contour passes the cast to Envelope, so it has to be excluded by name to keep the
    // two types apart.
    if (type == u"Envelope")
        return !isContour && dynamic_cast<const Envelope *>(&object) != nullptr;
    if (type == u"PitchContour")
        return isContour;
    if (type == u"FFT(log)" || type == u"FFT(lin)")
        return dynamic_cast<const FFT *>(&object) != nullptr;
    if (type == u"Automation" || type == u"Panning")
        return dynamic_cast<const Automation *>(&object) != nullptr;
    // Every other type name, including a plugin's or an unknown one, accepts any sequence. An
    // Automation can therefore be loaded as Volume too.
    return isSequence(object);
}

bool offersSeq2Auto(const TesselObject &object, const QString &type)
{
    // For these two types canLoad accepts only Automation objects; this covers a TesselObject
    // instead, provided it has at least one sub-object.
    return (type == u"Automation" || type == u"Panning") && object.isOfType(u"TesselObject")
        && object.subObjectsCount() > 0;
}

bool isPanningStrip(const Strip &strip)
{
    // One matching layer is enough, wherever it lies; a strip without layers gives false.
    return std::any_of(strip.layers.begin(), strip.layers.end(),
        [](const StripLayer &layer) { return layer.containerType == u"Panning"; });
}

bool isAnnotationStrip(const Strip &strip)
{
    return std::any_of(strip.layers.begin(), strip.layers.end(),
        [](const StripLayer &layer) { return layer.containerType == u"Annotation"; });
}

bool showsStructureLevels(const Strip &strip)
{
    // Only the first layer counts here, unlike in the two tests above. The check for emptiness
    // must come first, because first() requires a non-empty list.
    return !strip.layers.isEmpty() && strip.layers.first().containerType == u"Structure";
}

} // namespace ContainerTypes
