#pragma once

#include "TesselApp/Plugins/ChildViewPluginLoader.h"
#include "TesselApp/Plugins/ContainerViewPluginLoader.h"
#include "TesselApp/Strips/Strip.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPluginAPI/Plugins/TesselPluginProtocols.h>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

/// The value-axis description of a container type.
struct ContainerTypeSpec
{
    QString valueKey;
    Strip::ValueRange defaultRange;
    double valueStep = 1;
    double valueStepCoarse = 1;
    double valueStepFine = 1;
    QString valueUnit;
    std::optional<Strip::ValueRange> validRange;

    ContainerTypeSpec() = default;
    ContainerTypeSpec(QString key, Strip::ValueRange range, double step, double coarse, double fine, QString unit,
        std::optional<Strip::ValueRange> valid = std::nullopt);
    /// The type as a plug-in describes its axis.
    explicit ContainerTypeSpec(const TesselContainerAxisSpec &axis);
    friend bool operator==(const ContainerTypeSpec &, const ContainerTypeSpec &) = default;
};

/// The built-in container types and the rules that need no document.
namespace ContainerTypes {

bool isMainThread();

/// The 13 rows of value-plane types.
const QHash<QString, ContainerTypeSpec> &containerTypeSpecs();
/// The row of `name`; the "Volume" row for no name or a name without a row.
ContainerTypeSpec containerTypeSpec(const std::optional<QString> &name);
/// The flexible-axis candidates in their order.
const QStringList &flexibleAxisCandidates();
/// The 17 built-in type names, sorted.
const QStringList &builtInContainerTypeNames();
/// The axis of the container-view plug-in registered under `name` (main thread only); a description that
/// does not describe its ranges is ignored with a warning.
std::optional<TesselContainerAxisSpec> pluginAxisSpec(const QString &name);
bool isFlexibleContainerType(const QString &name);
std::optional<QString> yAxisFamily(const QString &name);
/// Every type a layer may be set to: built-ins and loaded plug-ins, in code-unit order.
QStringList containerTypeNames();
std::optional<QString> defaultContainerType(const TesselObject &object);
bool canLoad(const TesselObject &object, const QString &containerType);
bool offersSeq2Auto(const TesselObject &object, const QString &containerType);
bool isPanningStrip(const Strip &strip);
bool isAnnotationStrip(const Strip &strip);
/// Whether the strip's value axis is a structure layer's: a row per nesting level, whole steps.
bool showsStructureLevels(const Strip &strip);
/// Whether `object` is a sequence: a plain object, an alias sequence or an automation.
bool isSequence(const TesselObject &object);

} // namespace ContainerTypes
