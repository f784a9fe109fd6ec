/*
 * Gives the plug-in interfaces their out-of-line destructors and the defaults of their optional
 * operations. The two-argument descriptorForObject drops the configuration and falls through to
 * the plug-in's one-argument version, while the other defaults answer nothing. applyDefaultValues
 * asks the plug-in for its values and writes into the child just the keys it lacks.
 */
#include "TesselPluginProtocols.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

TesselPluginObject::~TesselPluginObject() = default;

QString TesselPluginObject::pluginClassName() const
{
    const char *mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence free as the deleter; when it fails,
    // the mangled name is used.
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
    // The plain name: no namespaces, no template arguments.
    const qsizetype templateStart = name.indexOf(u'<');
    // Template arguments go first, so that a :: inside them is not taken for the class's own
    // scope: a::B<c::D> becomes a::B, then B.
    if (templateStart > 0)
        name.truncate(templateStart);
    const qsizetype scope = name.lastIndexOf(QStringLiteral("::"));
    if (scope >= 0)
        name = name.mid(scope + 2);
    return name;
}

TesselFunctionPlugin::~TesselFunctionPlugin() = default;
TesselRecipePlugin::~TesselRecipePlugin() = default;
TesselChildViewPlugin::~TesselChildViewPlugin() = default;
TesselContainerViewPlugin::~TesselContainerViewPlugin() = default;

TesselChildDrawDescriptor TesselChildViewPlugin::descriptorForObject(
    const TesselObjectPtr &object, const std::optional<TCDictionary> &)
{
    return descriptorForObject(object);
}

std::optional<TCDictionary> TesselChildViewPlugin::defaultValuesForObject(
    const TesselObjectPtr &, const std::optional<TCDictionary> &)
{
    return std::nullopt;
}

std::optional<TCDictionary> TesselChildViewPlugin::defaultConfiguration()
{
    return std::nullopt;
}

QStringList TesselChildViewPlugin::applyDefaultValues(
    TesselChildViewPlugin &plugin, const TesselObjectPtr &child, const std::optional<TCDictionary> &configuration)
{
    QStringList written;
    if (!child || child->isFolded() || child->isEffectivelyLocked())
        return written;
    const std::optional<TCDictionary> defaults = plugin.defaultValuesForObject(child, configuration);
    if (!defaults)
        return written;
    for (const TCDictionaryEntry &entry : *defaults) {
        // The key's presence decides, so a stored value stays even where it differs from the
        // default; null defaults are neither written nor reported.
        if (child->dictionary().contains(entry.key.view()) || entry.value.isNull())
            continue;
        child->setValueForKey(entry.value, entry.key);
        written.append(entry.key.string());
    }
    return written;
}
