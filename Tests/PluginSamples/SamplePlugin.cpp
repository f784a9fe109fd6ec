// The sample plug-in library: two toy functions, a function named like one the host registers
// first, a recipe that numbers its leaves, a child-view and a container-view plug-in.

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Plugins/TesselPluginABI.h>
#include <TesselPluginAPI/Recipes/RecipeContext.h>

namespace {

/// Scales the "level" of its source by "factor" into a new object.
class SampleScale : public Function
{
    TESSEL_FUNCTION(SampleScale)

public:
    std::vector<TesselParameter> parameterSchema() const override
    {
        return {TesselParameter::parameterWithKey(
            QStringLiteral("factor"), QStringLiteral("Factor"), TesselParameterKind::Number, TCValue(2.0))};
    }

    // The result object is requested only once a source is found, so a call without a source makes
    // nothing. A source level of 3 with a factor of 2 gives the new object level 6; the source
    // itself is only read.
    void perform() override
    {
        TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
        if (!source) {
            // The context may be null, and then the function ends without a report.
            if (auto host = context())
                host->reportError(QStringLiteral("SampleScale: no source"));
            return;
        }
        TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
        if (!result)
            return;
        // Reading through realValue() makes the product a floating-point number, even when the
        // stored level is an integer.
        const double level = source->valueForKey(u"level").realValue();
        result->setValueForKey(TCValue(level * valueForKey(QStringLiteral("factor")).realValue()), TCKey("level"));
    }
};

/// Makes a tone from its parameters alone.
class SampleTone : public Function
{
    TESSEL_FUNCTION(SampleTone)

public:
    // Goes with needsInput() returning false: perform() asks for no source object, so none is
    // declared.
    std::vector<TesselInputDescriptor> inputDescriptors() const override { return {}; }
    std::vector<TesselParameter> parameterSchema() const override
    {
        return {TesselParameter::parameterWithKey(
            QStringLiteral("level"), QStringLiteral("Level"), TesselParameterKind::Integer, TCValue(7))};
    }
    bool needsInput() const override { return false; }

    void perform() override
    {
        if (TesselObjectPtr tone = outputObjectOfType(QStringLiteral("TesselObject"))) {
            tone->setValueForKey(TCValue("tone"), TCKey("name"));
            // The parameter is passed on as the value it is, without the conversion to a real
            // number that SampleScale makes.
            tone->setValueForKey(valueForKey(QStringLiteral("level")), TCKey("level"));
        }
    }
};

/// Named like a function the host registers before loading plug-ins: never used.
class Legato : public Function
{
    TESSEL_FUNCTION(Legato)

public:
    // A type name of its own tells this class from the host's function of the same name.
    QString outputType() const override { return QStringLiteral("PluginLegato"); }
};

/// Numbers its leaves 0, 1, 2, ... in the jelly; "count" of them (3 when unset).
class SampleGrid : public Recipe
{
    TESSEL_RECIPE(SampleGrid)

public:
    // Leaves are made between beginCooking() and endCookingNamed(), and the jelly is finished
    // after its last leaf. A count of 3 gives leaves starting at 0, 1 and 2, each of duration 1,
    // so they lie end to end as "cell 0" to "cell 2".
    void cook() override
    {
        auto kitchen = context();
        if (!kitchen)
            return;
        const TCValue stored = valueForKey(QStringLiteral("count"));
        // Only a null value falls back to 3. A stored 0 or a negative count skips the loop, yet
        // the role is still finished and the cooking ended.
        const std::int64_t count = stored.isNull() ? 3 : stored.integerValue();
        kitchen->beginCooking();
        AliasSequencePtr jelly = kitchen->jelly();
        for (std::int64_t i = 0; i < count; ++i) {
            // The index serves as the leaf's key, so cooking again with the same count asks for
            // the same keys.
            TesselObjectPtr leaf = kitchen->leafForKey(TCValue(i), jelly);
            leaf->setValueForKey(TCValue(static_cast<double>(i)), TCKey("start"));
            leaf->setValueForKey(TCValue(1.0), TCKey("duration"));
            leaf->setValueForKey(TCValue(QStringLiteral("cell %1").arg(i)), TCKey("name"));
        }
        kitchen->finishRole(jelly);
        kitchen->endCookingNamed(QStringLiteral("Cook Grid"));
    }
};

class SampleFunctionPlugin : public TesselFunctionPlugin
{
public:
    // Legato is listed with the others, so the host meets the name clash while it registers this
    // plug-in's functions.
    std::vector<TesselFunctionClass> functionClasses() const override
    {
        return {TesselFunctionClass::of<SampleScale>(), TesselFunctionClass::of<SampleTone>(),
            TesselFunctionClass::of<Legato>()};
    }
};

class SampleRecipePlugin : public TesselRecipePlugin
{
public:
    std::vector<TesselRecipeClass> recipeClasses() const override { return {TesselRecipeClass::of<SampleGrid>()}; }
};

/// Draws children as shape 2 labelled with their name; has no configuration variant.
class SampleChildView : public TesselChildViewPlugin
{
public:
    using TesselChildViewPlugin::descriptorForObject;

    TesselChildDrawDescriptor descriptorForObject(const TesselObjectPtr &object) override
    {
        TesselChildDrawDescriptor descriptor;
        descriptor.shape = 2;
        descriptor.fillRed = 0.5;
        // A null object gets an empty label instead of being dereferenced.
        descriptor.label = object ? object->valueForKey(u"name").text() : QString();
        return descriptor;
    }
    QString containerTypeName() const override { return QStringLiteral("SampleLayer"); }
};

/// A pan axis clamped to -1..1.
class SampleContainerView : public TesselContainerViewPlugin
{
public:
    // Differs from the type name of SampleChildView, so the two views belong to separate container
    // types.
    QString containerTypeName() const override { return QStringLiteral("SamplePan"); }
    TesselContainerAxisSpec axisSpec() const override
    {
        TesselContainerAxisSpec axis;
        axis.valueKey = QStringLiteral("pan");
        axis.defaultRangeMin = -1;
        axis.defaultRangeMax = 1;
        // Across the whole axis, a width of 2, these steps make 20 normal, 4 coarse or 200 fine
        // moves.
        axis.valueStep = 0.1;
        axis.valueStepCoarse = 0.5;
        axis.valueStepFine = 0.01;
        axis.valueUnit = QString();
        // The valid range equals the default range here, so the axis starts out showing every
        // value it permits.
        axis.hasValidRange = true;
        axis.validRangeMin = -1;
        axis.validRangeMax = 1;
        return axis;
    }
};

} // namespace

// The ABI version is exported beside the factories so that a host can check it before calling one
// of them. Each factory hands out one plug-in object, which is why all three functions share
// SampleFunctionPlugin.
TESSEL_PLUGIN_ABI()
TESSEL_EXPORT_FUNCTION_PLUGIN(SampleFunctionPlugin)
TESSEL_EXPORT_RECIPE_PLUGIN(SampleRecipePlugin)
TESSEL_EXPORT_CHILD_VIEW_PLUGIN(SampleChildView)
TESSEL_EXPORT_CONTAINER_VIEW_PLUGIN(SampleContainerView)
