/*
 * Keeps one process-wide transfer function evaluator behind a mutex, starting with an identity
 * that returns its input unchanged.
 */
#include "TesselApp/Inspector/TransferFunctionCache.h"

#include <mutex>

namespace {

class IdentityTransferFunctionCache final : public TransferFunctionCache
{
public:
    double evaluate(const QString &, double x) override { return x; }
};

std::mutex &sharedLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<TransferFunctionCache> &sharedSlot()
{
    static std::shared_ptr<TransferFunctionCache> slot = std::make_shared<IdentityTransferFunctionCache>();
    return slot;
}

} // namespace

std::shared_ptr<TransferFunctionCache> TransferFunctionCache::shared()
{
    // The lock covers only the pointer copy, not later `evaluate` calls. A caller's copy keeps its
    // cache alive after a replacement.
    const std::lock_guard guard(sharedLock());
    return sharedSlot();
}

void TransferFunctionCache::setShared(std::shared_ptr<TransferFunctionCache> cache)
{
    const std::lock_guard guard(sharedLock());
    // Null brings the identity back, so `shared` never returns null.
    sharedSlot() = cache ? std::move(cache) : std::make_shared<IdentityTransferFunctionCache>();
}
