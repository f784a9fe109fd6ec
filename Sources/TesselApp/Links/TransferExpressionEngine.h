#pragma once

#include "TesselApp/Links/TransferFunctionCache.h"

#include <QtCore/QtGlobal>

#include <chrono>

/// The JavaScript evaluator of transfer expressions: one engine per thread, so `evaluate` takes no
/// lock and may be called from any thread. The prelude's names (sin, clip, PI, ...) are globals of
/// a frozen world: nothing one expression assigns reaches another. Each text is compiled once per
/// thread and remembered, failures too; the memory holds at most 256 texts and is emptied whole
/// when a new one would pass that. Compiling and calling are each limited to 50 ms: an expression
/// that runs longer is interrupted, gives x, and counts as failing from then on. One given less
/// time than that (`evaluateWithin`) and interrupted is not held against it. Nothing runs a regular
/// expression (`ExpressionSandbox`): a match backtracks in native code where the interrupt cannot
/// reach it, so whatever would match one fails as `regularExpression` and counts as failing.
class TransferExpressionEngine final : public TransferFunctionCache
{
public:
    static constexpr qsizetype cacheLimit = 256;
    static constexpr std::chrono::milliseconds timeLimit{50};

    double evaluate(const QString &expression, double x) override;
    Outcome evaluateWithin(const QString &expression, double x, std::chrono::nanoseconds within) override;

    /// Texts compiled on the calling thread so far (refused loop texts are not compiled).
    static qint64 compileCount();
    /// Texts remembered on the calling thread.
    static qsizetype cachedCount();
    /// Whether the text is refused before it is compiled: it names for, while or do as a word.
    static bool containsLoopKeyword(const QString &expression);
};
