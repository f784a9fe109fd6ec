/*
 * Holds the application's one transfer cache behind a mutex and recognises transfers that need no
 * evaluation.
 */
#include "TesselApp/Links/TransferFunctionCache.h"

#include "TesselApp/Links/TransferExpressionEngine.h"

#include <mutex>

namespace {

std::mutex &sharedLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<TransferFunctionCache> &sharedSlot()
{
    static std::shared_ptr<TransferFunctionCache> slot = std::make_shared<TransferExpressionEngine>();
    return slot;
}

} // namespace

std::shared_ptr<TransferFunctionCache> TransferFunctionCache::shared()
{
    const std::lock_guard guard(sharedLock());
    // The pointer is copied under the lock, so a caller keeps its cache alive even after setShared
    // replaces it.
    return sharedSlot();
}

void TransferFunctionCache::setShared(std::shared_ptr<TransferFunctionCache> cache)
{
    const std::lock_guard guard(sharedLock());
    sharedSlot() = cache ? std::move(cache) : std::make_shared<TransferExpressionEngine>();
}

bool TransferFunctionCache::isIdentityTransfer(const std::optional<QString> &transfer)
{
    if (!transfer)
        return true;
    const QString trimmed = transfer->trimmed();
    // Compares text, not meaning: " x " counts as identity, "x+0" does not.
    return trimmed.isEmpty() || trimmed == u"x";
}
