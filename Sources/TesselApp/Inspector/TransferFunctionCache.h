#pragma once

#include <QtCore/QString>

#include <memory>

/// Evaluates the transfer expressions of links. An expression that does not compile, fails or
/// gives a number that is not finite leaves x unchanged, so a broken expression never breaks a
/// link. Until the expression engine is here the shared instance is the identity.
class TransferFunctionCache
{
public:
    virtual ~TransferFunctionCache() = default;

    /// The expression's value at x; x itself when it has none.
    virtual double evaluate(const QString &expression, double x) = 0;

    /// The application-wide instance; any thread.
    static std::shared_ptr<TransferFunctionCache> shared();
    /// Replaces the shared instance; none puts the identity back.
    static void setShared(std::shared_ptr<TransferFunctionCache> cache);
};
