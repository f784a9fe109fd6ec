#pragma once

#include "TesselPluginAPI/Functions/Function.h"
#include "TesselPluginAPI/Graphs/TesselFunctionGraphRunner.h"

#include <optional>
#include <vector>

/// A function graph wrapped as an ordinary function: its inputs are the graph's exposed Inputs
/// (bound under their slotList), and perform runs the graph with the function's context.
class TESSEL_PLUGIN_API GraphFunction : public Function
{
    TESSEL_FUNCTION(GraphFunction)

public:
    GraphFunction() = default;
    explicit GraphFunction(TesselFunctionGraphPtr graph);
    ~GraphFunction() override;

    const TesselFunctionGraphPtr &graph() const { return m_graph; }
    /// Worked out on the first call and kept; empty when the graph's inputs cannot be worked out.
    const std::vector<TesselExposedGraphInput> &exposedGraphInputs() const;
    bool hasComputedExposedInputs() const { return m_exposedInputs.has_value(); }

    /// One slot per exposed input: purpose = its slot, type = its type.
    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    /// Empty: a graph's parameters live in its nodes.
    std::vector<TesselParameter> parameterSchema() const override;
    /// Whether the graph exposes an input.
    bool needsInput() const override;
    void perform() override;

private:
    TesselFunctionGraphPtr m_graph;
    mutable std::optional<std::vector<TesselExposedGraphInput>> m_exposedInputs;
};
