#pragma once

#include <QtCore/QString>

#include <chrono>
#include <cstdint>
#include <vector>

/// One ApplyFormula run in the formula host (Sources/TesselFormulaHost): the process is started for
/// the run, answers the results of every event, and is stopped whole (SIGKILL) when the run passes
/// its time limit; its address space is bounded by `RLIMIT_AS`. Nothing of the run's engine is in
/// Tessel's memory, and every text it answers is cut to a readable length.
namespace FormulaProcess {

struct Request
{
    QString expression;
    double offset = 0;
    double total = 0;
    bool startIsKey = false;
    /// Five an event, in the order of the run (see FormulaHostProtocol.h).
    std::vector<double> events;
    /// One an event: whether it has a number to give the expression.
    std::vector<bool> evaluated;
    /// For the whole run, from the moment the host has the request.
    std::chrono::milliseconds timeLimit{2000};
    /// How far the host's address space may grow while the expression runs.
    std::int64_t memoryMargin = std::int64_t(1) << 30;
};

enum class Outcome {
    Finished,
    ParseError,
    TimedOut,
    OutOfMemory,
    /// The host ended or broke off before it answered; `text` says how.
    Ended,
    NotStarted,
};

struct Answer
{
    Outcome outcome = Outcome::NotStarted;
    /// The parse error, or how the host ended or could not start.
    QString text;
    /// One for each event; not finite where nothing is to be written.
    std::vector<double> results;
    unsigned long failed = 0;
    QString firstFailure;
};

/// The program run: beside the running executable, else where the build puts it.
QString hostPath();

/// Runs the request to its end (blocking the calling thread for at most the time limit past the start).
Answer run(const Request &request);

} // namespace FormulaProcess
