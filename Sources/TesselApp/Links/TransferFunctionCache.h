#pragma once

#include <QtCore/QString>

#include <chrono>
#include <memory>
#include <optional>

/// Evaluates the transfer expressions of links. An expression that does not compile, fails or
/// gives a number that is not finite leaves x unchanged, so a broken expression never breaks a
/// link. The shared instance is the JavaScript engine of `TransferExpressionEngine`; tests may put
/// in another.
class TransferFunctionCache
{
public:
    virtual ~TransferFunctionCache() = default;

    /// Why an expression gave x back for a reason of its own; a value that is no finite number
    /// is none of them (x is what such a value means). `regularExpression`: it asked a regular
    /// expression to match, which a transfer refuses (a match runs where no time limit reaches it).
    enum class Failure { none, loop, doesNotCompile, threw, ranOut, regularExpression };
    struct Outcome
    {
        double value = 0;
        Failure failure = Failure::none;
    };

    /// The expression's value at x; x itself when it has none.
    virtual double evaluate(const QString &expression, double x) = 0;
    /// `evaluate` in at most `within` (or the expression's own limit when that is shorter), and why
    /// it gave x. A cache that cannot tell gives `evaluate`'s value as no failure.
    virtual Outcome evaluateWithin(const QString &expression, double x, std::chrono::nanoseconds within)
    {
        (void)within;
        return {evaluate(expression, x), Failure::none};
    }

    /// The application-wide instance; any thread.
    static std::shared_ptr<TransferFunctionCache> shared();
    /// Replaces the shared instance; none puts the expression engine back.
    static void setShared(std::shared_ptr<TransferFunctionCache> cache);

    /// Whether the transfer leaves the value as it is: none, blank, or "x" once white space and line
    /// breaks are trimmed from both ends.
    static bool isIdentityTransfer(const std::optional<QString> &transfer);
};
