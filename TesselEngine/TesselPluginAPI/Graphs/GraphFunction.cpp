/*
 * Lets a function graph run wherever a function is expected. The exposed inputs are worked out
 * once from the graph and then drive the slots offered, the `needsInput` answer and the objects
 * gathered in `perform`, so the slot names agree in all three. `perform` hands those objects to
 * the runner, then publishes the result or reports an error through the context.
 */
#include "GraphFunction.h"

#include "TesselPluginAPI/Functions/TesselFunctionContext.h"

GraphFunction::GraphFunction(TesselFunctionGraphPtr graph)
    : m_graph(std::move(graph))
{ }

GraphFunction::~GraphFunction() = default;

const std::vector<TesselExposedGraphInput> &GraphFunction::exposedGraphInputs() const
{
    // The optional separates "not yet worked out" from "worked out and empty", so a failed lookup
    // is kept as an empty list and not tried again.
    if (!m_exposedInputs) {
        m_exposedInputs = m_graph ? TesselFunctionGraphRunner::exposedInputDescriptorsForGraph(m_graph).value_or(
                              std::vector<TesselExposedGraphInput>())
                                  : std::vector<TesselExposedGraphInput>();
    }
    return *m_exposedInputs;
}

std::vector<TesselInputDescriptor> GraphFunction::inputDescriptors() const
{
    std::vector<TesselInputDescriptor> descriptors;
    for (const TesselExposedGraphInput &input : exposedGraphInputs())
        descriptors.push_back(TesselInputDescriptor::descriptorWithPurpose(input.slot, input.type));
    return descriptors;
}

std::vector<TesselParameter> GraphFunction::parameterSchema() const
{
    return {};
}

bool GraphFunction::needsInput() const
{
    return !exposedGraphInputs().empty();
}

void GraphFunction::perform()
{
    const std::shared_ptr<TesselFunctionContext> host = context();
    if (!m_graph) {
        if (host)
            host->reportError(QStringLiteral("GraphFunction: no graph"));
        return;
    }
    QHash<QString, TesselObjectPtr> external;
    for (const TesselExposedGraphInput &input : exposedGraphInputs()) {
        // A slot with no bound object is left out of the map instead of being entered as null.
        if (TesselObjectPtr object = objectForPurpose(input.slot))
            external.insert(input.slot, object);
    }
    TesselFunctionGraphRunResult result = TesselFunctionGraphRunner::runGraph(m_graph, host, external);
    if (!result.succeeded()) {
        if (host)
            host->reportError(QStringLiteral("GraphFunction: ") + *result.error());
        return;
    }
    // Reached on success alone; the failing paths return without setting an output.
    setOutputObject(result.output());
}
