// A child-view plug-in registered as "KLV": the container type whose strips take Csound instrument
// classes, their look and the instrument matrix. Class 2 draws as a band labelled with the name.

#include <TesselPluginAPI/Plugins/TesselPluginABI.h>

namespace {

class KLVChildView : public TesselChildViewPlugin
{
public:
    using TesselChildViewPlugin::descriptorForObject;

    TesselChildDrawDescriptor descriptorForObject(const TesselObjectPtr &object) override
    {
        TesselChildDrawDescriptor descriptor;
        descriptor.shape = 2;
        descriptor.label = object ? object->valueForKey(u"name").text() : QString();
        return descriptor;
    }
    QString containerTypeName() const override { return QStringLiteral("KLV"); }
    std::optional<TCDictionary> defaultConfiguration() override
    {
        TCArray classes;
        for (int i = 0; i < 10; ++i)
            classes.append(i == 2 ? TCValue(TCDictionary{{TCKey("shape"), TCValue("band")}}) : TCValue(TCDictionary()));
        return TCDictionary{{TCKey("classes"), TCValue(classes)}};
    }
};

} // namespace

TESSEL_PLUGIN_ABI()
TESSEL_EXPORT_CHILD_VIEW_PLUGIN(KLVChildView)
