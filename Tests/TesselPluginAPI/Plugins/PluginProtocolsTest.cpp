/*
 * Pins down the plug-in interface: the exported symbol names, the ABI number, the defaults of the
 * two descriptor structs and what TesselChildViewPlugin does when a plug-in leaves optional
 * operations out. Two small plug-ins drive the last part, one overriding just the required
 * operations and one built on it that adds the rest. The static applyDefaultValues ties them to a
 * child: it asks the plug-in for values, writes the missing ones into the child and returns the
 * keys it wrote.
 */
#include "../Support/PluginAPITestSupport.h"

#include <TesselPluginAPI/Plugins/TesselPluginABI.h>
#include <TesselPluginAPI/Plugins/TesselPluginProtocols.h>

#include <TesselCore/ObjectModel/TesselObject.h>

#include <gtest/gtest.h>

using namespace PluginAPITest;

namespace {

TEST(PluginProtocols, SymbolNamesAndVersion)
{
    // The sample library exports its functions under these very names, so a changed constant would
    // no longer find them in libraries already built.
    EXPECT_STREQ(TesselFunctionPluginFactorySymbolName, "TesselMakeFunctionPlugin");
    EXPECT_STREQ(TesselRecipePluginFactorySymbolName, "TesselMakeRecipePlugin");
    EXPECT_STREQ(TesselChildViewPluginFactorySymbolName, "TesselMakeChildViewPlugin");
    EXPECT_STREQ(TesselContainerViewPluginFactorySymbolName, "TesselMakeContainerViewPlugin");
    EXPECT_STREQ(TesselPluginABIVersionSymbolName, "TesselPluginABIVersion");
    EXPECT_EQ(TESSEL_PLUGIN_ABI_VERSION, 1u);
}

TEST(PluginProtocols, DrawDescriptorDefaults)
{
    // A plug-in that fills in only some fields hands the others to the host with these values, so
    // changing a default changes how such plug-ins draw.
    const TesselChildDrawDescriptor d;
    EXPECT_EQ(d.shape, 1);
    EXPECT_FALSE(d.modulation);
    EXPECT_FALSE(d.pulseRampUp);
    EXPECT_FALSE(d.pulseRampDown);
    EXPECT_EQ(d.fillRed, 1.0);
    EXPECT_EQ(d.fillGreen, 1.0);
    EXPECT_EQ(d.fillBlue, 1.0);
    EXPECT_EQ(d.pulseStyle, 0);
    EXPECT_EQ(d.pulseCount, 0);
    EXPECT_EQ(d.pulseFrequencyHz, 0.0);
    // Null rather than merely empty, which lets a label that was never set be told from one set to
    // empty text.
    EXPECT_TRUE(d.pulseLabel.isNull());
    EXPECT_TRUE(d.modulationLabel.isNull());
    EXPECT_TRUE(d.label.isNull());
}

TEST(PluginProtocols, AxisSpecDefaults)
{
    const TesselContainerAxisSpec a;
    EXPECT_EQ(a.valueKey, "volume");
    EXPECT_EQ(a.defaultRangeMin, -80.0);
    EXPECT_EQ(a.defaultRangeMax, 6.0);
    EXPECT_EQ(a.valueStep, 1.0);
    EXPECT_EQ(a.valueStepCoarse, 6.0);
    EXPECT_EQ(a.valueStepFine, 0.25);
    EXPECT_EQ(a.valueUnit, "dB");
    // The two bounds below are both 0.0, so the flag has to start out false or they would read as
    // a range without width.
    EXPECT_FALSE(a.hasValidRange);
    EXPECT_EQ(a.validRangeMin, 0.0);
    EXPECT_EQ(a.validRangeMax, 0.0);
    EXPECT_FALSE(a.flexibleParameter);
}

/// Only the required operations.
class PlainChildView : public TesselChildViewPlugin
{
public:
    using TesselChildViewPlugin::descriptorForObject;
    // Overriding one overload hides the others of that name; the using-declaration above keeps the
    // variant with a configuration callable on this class.
    TesselChildDrawDescriptor descriptorForObject(const TesselObjectPtr &) override
    {
        TesselChildDrawDescriptor d;
        d.label = QStringLiteral("plain");
        return d;
    }
    QString containerTypeName() const override { return QStringLiteral("Plain"); }
};

/// Every optional operation.
class FullChildView : public PlainChildView
{
public:
    TesselChildDrawDescriptor descriptorForObject(
        const TesselObjectPtr &object, const std::optional<TCDictionary> &configuration) override
    {
        // The qualified name is needed: the override in this class hides the variant with one
        // argument.
        TesselChildDrawDescriptor d = PlainChildView::descriptorForObject(object);
        // The fallback text is for an absent configuration, not for one that lacks the key.
        d.label = configuration ? configuration->value(u"label").text() : QStringLiteral("unconfigured");
        return d;
    }
    std::optional<TCDictionary> defaultValuesForObject(
        const TesselObjectPtr &, const std::optional<TCDictionary> &) override
    {
        // Three keys so that one can collide with what the child already has while the others are
        // still free.
        return TCDictionary({{"name", "from plug-in"}, {"shapeCode", 3}, {"pan", 0.5}});
    }
    std::optional<TCDictionary> defaultConfiguration() override { return TCDictionary({{"label", "default"}}); }
};

TEST(PluginProtocols, OptionalOperationsFallBack)
{
    PlainChildView plain;
    const TCDictionary configuration{{"label", "configured"}};
    // Without the configuration variant, descriptorForObject(object) answers even with a configuration.
    EXPECT_EQ(plain.descriptorForObject(TesselObject::make(), configuration).label, "plain");
    EXPECT_EQ(plain.defaultValuesForObject(TesselObject::make(), configuration), std::nullopt);
    EXPECT_EQ(plain.defaultConfiguration(), std::nullopt);
    EXPECT_EQ(plain.pluginClassName(), "PlainChildView");
    // A plug-in that offers no defaults is no error: nothing is written and the list is empty.
    EXPECT_TRUE(TesselChildViewPlugin::applyDefaultValues(plain, TesselObject::make(), configuration).isEmpty());

    FullChildView full;
    TesselChildViewPlugin &host = full;
    EXPECT_EQ(host.descriptorForObject(TesselObject::make(), configuration).label, "configured");
    EXPECT_EQ(host.descriptorForObject(TesselObject::make(), std::nullopt).label, "unconfigured");
    EXPECT_EQ(host.defaultConfiguration(), TCDictionary({{"label", "default"}}));
}

TEST(PluginProtocols, DefaultValuesNeverReplaceWhatAChildHas)
{
    FullChildView plugin;
    TesselObjectPtr child = TesselObject::make();
    child->setValueForKey(TCValue("mine"), TCKey("name"));
    // Three values are offered but "name" is taken, so two keys are written and returned.
    EXPECT_EQ(
        TesselChildViewPlugin::applyDefaultValues(plugin, child, std::nullopt), QStringList({"shapeCode", "pan"}));
    EXPECT_EQ(child->valueForKey(u"name"), TCValue("mine"));
    EXPECT_EQ(child->valueForKey(u"shapeCode"), TCValue(3));
    child->setValueForKey(TCValue(0.9), TCKey("pan"));
    // All three keys exist by now, so a second run writes nothing and 0.9 is not set back to 0.5.
    EXPECT_TRUE(TesselChildViewPlugin::applyDefaultValues(plugin, child, std::nullopt).isEmpty());
    EXPECT_EQ(child->valueForKey(u"pan"), TCValue(0.9));

    // Folded children are left alone.
    TesselObjectPtr folded = TesselObject::make();
    // A single sub-object is enough to make the child count as folded.
    folded->addSubObject(TesselObject::make(), false);
    EXPECT_TRUE(TesselChildViewPlugin::applyDefaultValues(plugin, folded, std::nullopt).isEmpty());
    EXPECT_FALSE(folded->dictionary().contains(u"shapeCode"));
    // ... and so are locked ones.
    TesselObjectPtr locked = TesselObject::make();
    locked->setValueForKey(TCValue(true), TCKey("locked"));
    EXPECT_TRUE(TesselChildViewPlugin::applyDefaultValues(plugin, locked, std::nullopt).isEmpty());
}

} // namespace
