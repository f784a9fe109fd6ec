// A container-view plug-in registered as "KLV", the container type the private-components switch
// hides.

#include <TesselPluginAPI/Plugins/TesselPluginABI.h>

namespace {

class KLVContainerView : public TesselContainerViewPlugin
{
public:
    QString containerTypeName() const override { return QStringLiteral("KLV"); }
    TesselContainerAxisSpec axisSpec() const override
    {
        TesselContainerAxisSpec axis;
        axis.valueKey = QStringLiteral("klv");
        axis.defaultRangeMin = 0;
        axis.defaultRangeMax = 127;
        axis.valueStep = 1;
        axis.valueStepCoarse = 8;
        axis.valueStepFine = 0.5;
        return axis;
    }
};

} // namespace

TESSEL_PLUGIN_ABI()
TESSEL_EXPORT_CONTAINER_VIEW_PLUGIN(KLVContainerView)
