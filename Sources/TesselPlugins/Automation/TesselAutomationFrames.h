#pragma once

// Reducing a curve of frames to a few automation points with fitted shapes.

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselPluginAPI/Functions/Function.h>

#include <QtCore/QString>

#include <functional>
#include <set>
#include <vector>

/// The frames of an Envelope or PitchContour: its samples, else its "envelope" value (a contour's curve).
std::vector<double> TOEnvelopeFrames(const Envelope &envelope);

/// Fills the automation with points for `key`, one frame every `step` seconds transformed by
/// `transform`; reads the function's "tolerance" and "keepAllSteps" parameters.
void TOBuildAutomationFromFrames(const Function &function, Automation &automation, const std::vector<double> &frames,
    const QString &key, const std::function<double(double)> &transform, double step, double minimumDuration);

/// Adds to `keep` the indices that Ramer–Douglas–Peucker keeps between first and last, measuring
/// vertical distance to the chord. Iterative, so long inputs cannot exhaust the stack.
void TORDPSimplify(const std::vector<double> &times, const std::vector<double> &values, std::size_t first,
    std::size_t last, std::set<std::size_t> &keep, double tolerance);

/// What Env2Auto and PiCo2Auto share: their parameters and their steps, for one key and transform.
class TesselFramesToAutomation : public Function
{
public:
    std::vector<TesselParameter> parameterSchema() const override;
    QString outputType() const override;

protected:
    /// `kind` names the input in messages ("Envelope" or "PitchContour").
    void performWith(const QString &kind, const QString &key, const std::function<double(double)> &transform);
};
