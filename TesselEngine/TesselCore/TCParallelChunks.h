#pragma once

#include <cstddef>
#include <functional>

/// Runs `body(begin, end)` over every chunk of [0, `count`), chunks of at least `grain` items, on
/// the calling thread and on free threads of the global pool; returns once every chunk has run.
/// The caller takes each chunk no pool thread has begun, so a pool busy with other work costs no
/// wait beyond the chunks already under way, and a call from a pool thread cannot deadlock. A
/// `count` under twice `grain` runs on the caller alone. Chunks run in no set order and at once:
/// `body` may only write what its own chunk owns.
void TCParallelChunks(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)> &body);
