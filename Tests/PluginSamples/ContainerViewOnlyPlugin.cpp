// A plug-in library with a container-view plug-in and nothing else: the function, recipe and
// child-view factories are missing.

#include <TesselPluginAPI/Plugins/TesselPluginABI.h>

namespace {

/// A tilt axis from 0 to 90.
class TiltContainerView : public TesselContainerViewPlugin
{
public:
    QString containerTypeName() const override { return QStringLiteral("SampleTilt"); }
    TesselContainerAxisSpec axisSpec() const override
    {
        TesselContainerAxisSpec axis;
        axis.valueKey = QStringLiteral("tilt");
        axis.defaultRangeMin = 0;
        axis.defaultRangeMax = 90;
        axis.valueStep = 1;
        axis.valueStepCoarse = 10;
        axis.valueStepFine = 0.1;
        return axis;
    }
};

} // namespace

TESSEL_PLUGIN_ABI()
TESSEL_EXPORT_CONTAINER_VIEW_PLUGIN(TiltContainerView)
