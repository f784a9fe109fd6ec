/*
 * Provides a child-view plug-in with canned answers for the pool tests: it gives the same defaults
 * for each object and logs each request, so tests can check order, number and configuration.
 */
#pragma once

#include <TesselPluginAPI/Plugins/TesselPluginProtocols.h>

#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace ChildViewTesting {

/// A child-view plug-in that answers fixed defaults (or none) and records who asked with what.
class FakeChildView : public TesselChildViewPlugin
{
public:
    explicit FakeChildView(QString type, std::optional<TCDictionary> defaults)
        : m_type(std::move(type))
        , m_defaults(std::move(defaults))
    { }
    using TesselChildViewPlugin::descriptorForObject;
    TesselChildDrawDescriptor descriptorForObject(const TesselObjectPtr &) override { return {}; }
    QString containerTypeName() const override { return m_type; }
    std::optional<TCDictionary> defaultValuesForObject(
        const TesselObjectPtr &object, const std::optional<TCDictionary> &configuration) override
    {
        // Logged before answering, so a request counts even when the answer is nullopt.
        askedFor.append(object->uuid());
        configurations.push_back(configuration);
        return m_defaults;
    }

    QStringList askedFor;
    // Entry i belongs to the uuid at index i of askedFor.
    std::vector<std::optional<TCDictionary>> configurations;

private:
    QString m_type;
    // nullopt means no answer, which differs from an empty dictionary.
    std::optional<TCDictionary> m_defaults;
};

} // namespace ChildViewTesting
