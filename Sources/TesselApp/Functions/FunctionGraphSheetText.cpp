/*
 * Turns the destinations of one exposed graph input into a single label, counting function names
 * first so that repeated ones can be told apart by node id.
 */
#include "TesselApp/Functions/FunctionGraphSheetText.h"

#include <TesselPluginAPI/Graphs/TesselFunctionGraph.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraphRunner.h>

#include <QtCore/QHash>
#include <QtCore/QStringList>

QString FunctionGraphSheetText::rowLabel(const TesselExposedGraphInput &input)
{
    QHash<QString, int> uses;
    for (const TesselGraphInputDestination &destination : input.destinations)
        ++uses[destination.functionName];
    QStringList parts;
    for (const TesselGraphInputDestination &destination : input.destinations) {
        if (destination.functionName == u"Output" && destination.purpose == TesselFunctionGraphOutputPurpose) {
            parts.append(QStringLiteral("Output"));
            continue;
        }
        // The count is of destinations, not nodes: one Transpose node fed at two purposes also
        // counts 2 and shows its node id.
        const QString &who = uses.value(destination.functionName) >= 2 ? destination.nodeId : destination.functionName;
        parts.append(who + QStringLiteral(" \u00b7 ") + destination.purpose);
    }
    return parts.join(QStringLiteral(", "));
}
