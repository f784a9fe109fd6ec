#pragma once

#include <QtCore/QString>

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

    /// The expression's value at x; x itself when it has none.
    virtual double evaluate(const QString &expression, double x) = 0;

    /// The application-wide instance; any thread.
    static std::shared_ptr<TransferFunctionCache> shared();
    /// Replaces the shared instance; none puts the expression engine back.
    static void setShared(std::shared_ptr<TransferFunctionCache> cache);

    /// Whether the transfer leaves the value as it is: none, blank, or "x" once white space and line
    /// breaks are trimmed from both ends.
    static bool isIdentityTransfer(const std::optional<QString> &transfer);
};
