#pragma once

#include <cstddef>
#include <functional>

/// Runs `body(begin, end)` over every chunk of [0, `count`), chunks of at least `grain` items, on
/// the calling thread and on free threads of the global pool; returns once every chunk has run.
/// The caller takes each chunk no pool thread has begun, so a pool busy with other work costs no
/// wait beyond the chunks already under way, and a call from a pool thread cannot deadlock. A
/// `count` under twice `grain` runs on the caller alone. Chunks run in no set order and at once:
/// `body` may only write what its own chunk owns.
/// `maximumThreads` (the caller included) bounds the threads where more than that would contend
/// for something they share; 0 leaves it to the pool.
void TCParallelChunks(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)> &body,
    std::size_t maximumThreads = 0);

/// From this many items on, a pass over a sequence's children or a selection, each item read or
/// written by itself, runs in chunks of `TCParallelPassGrain`: below it the helpers' start costs more
/// than they save.
constexpr std::size_t TCParallelPassThreshold = 4096;
constexpr std::size_t TCParallelPassGrain = 1024;

/// A pass over `count` items, each read or written by itself: in chunks of `TCParallelPassGrain`
/// from `TCParallelPassThreshold` items on, else on the caller in one piece.
void TCParallelPass(std::size_t count, const std::function<void(std::size_t, std::size_t)> &body);

/// Ends the helper threads if none of them has work, and says whether it did. Each thread keeps a
/// few freed blocks of every small size for itself until it ends; blocks of a closed document that
/// lie scattered through the freed heap, each holding its page.
bool TCParallelChunksEndIdleThreads();

/// Writes a byte in each page of `storage`, `bytes` long, allocated and holding nothing constructed
/// yet, on several threads at once. The first write to fresh memory takes the system a while per
/// page; a large array then built in it on the calling thread pays none of that there. Under
/// `TCParallelTouchThreshold` bytes it does nothing.
void TCParallelTouch(void *storage, std::size_t bytes);
constexpr std::size_t TCParallelTouchThreshold = std::size_t(4) << 20;
