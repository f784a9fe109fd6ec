#pragma once

#include "TesselPluginAPI/Functions/Function.h"
#include "TesselPluginAPI/Plugins/TesselChildDrawDescriptor.h"
#include "TesselPluginAPI/Plugins/TesselContainerAxisSpec.h"
#include "TesselPluginAPI/Recipes/Recipe.h"
#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QString>

#include <optional>
#include <vector>

// The four plug-in interfaces. A plug-in library's factory answers one object (owned by the caller,
// deleted through its virtual destructor); the host checks with dynamic_cast that it implements
// the kind's interface. Each interface's key function (its destructor) is defined in
// libTesselPluginAPI, so its typeinfo exists once and dynamic_cast works across libraries opened
// with RTLD_LOCAL. Hosts call these on the main thread.
//
// The declaration order of the virtuals is part of the plug-in ABI: append only, and bump
// TESSEL_PLUGIN_ABI_VERSION when you do.

/// The root of the four interfaces.
class TESSEL_PLUGIN_API TesselPluginObject
{
public:
    virtual ~TesselPluginObject();
    /// The plain (unqualified) class name, for "… doesn't conform to …" messages. By default the
    /// object's own C++ class name.
    virtual QString pluginClassName() const;
};

/// More functions.
class TESSEL_PLUGIN_API TesselFunctionPlugin : public TesselPluginObject
{
public:
    ~TesselFunctionPlugin() override;
    /// Every class is registered under its own name; a taken name keeps its first class.
    virtual std::vector<TesselFunctionClass> functionClasses() const = 0;
};

/// More recipes.
class TESSEL_PLUGIN_API TesselRecipePlugin : public TesselPluginObject
{
public:
    ~TesselRecipePlugin() override;
    virtual std::vector<TesselRecipeClass> recipeClasses() const = 0;
};

/// How the children of a container type are drawn.
class TESSEL_PLUGIN_API TesselChildViewPlugin : public TesselPluginObject
{
public:
    ~TesselChildViewPlugin() override;

    virtual TesselChildDrawDescriptor descriptorForObject(const TesselObjectPtr &object) = 0;
    /// The container type whose layers this plug-in draws.
    virtual QString containerTypeName() const = 0;

    // Optional operations. A plug-in that overrides only one descriptorForObject adds
    // `using TesselChildViewPlugin::descriptorForObject;` so that the other stays visible.

    /// Hosts always call this one; the configuration is built from the host's settings for the
    /// container type, or nothing. By default it answers descriptorForObject(object).
    virtual TesselChildDrawDescriptor descriptorForObject(
        const TesselObjectPtr &object, const std::optional<TCDictionary> &configuration);
    /// Values a child should carry to be drawn well; nothing means not implemented.
    virtual std::optional<TCDictionary> defaultValuesForObject(
        const TesselObjectPtr &object, const std::optional<TCDictionary> &configuration);
    /// The plug-in's own configuration defaults; nothing means not implemented.
    virtual std::optional<TCDictionary> defaultConfiguration();

    /// Writes into the child each default value it does not have yet: nothing is ever overwritten,
    /// and folded or locked children are left alone. Answers the keys written.
    static QStringList applyDefaultValues(
        TesselChildViewPlugin &plugin, const TesselObjectPtr &child, const std::optional<TCDictionary> &configuration);
};

/// A container type with its own value axis.
class TESSEL_PLUGIN_API TesselContainerViewPlugin : public TesselPluginObject
{
public:
    ~TesselContainerViewPlugin() override;
    virtual QString containerTypeName() const = 0;
    virtual TesselContainerAxisSpec axisSpec() const = 0;
};
