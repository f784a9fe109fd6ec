#pragma once

/// Sets how the allocator keeps memory that is freed, for the whole process; called first thing at
/// the start of the application (and of programs that measure it). Left to itself, the allocator
/// hands most of a freed document's heap back to the system, and the next open or save has every
/// one of those pages faulted in and zeroed again, which takes longer than the reading itself; and
/// it moves its threshold for mapping large blocks after the first large free, so that the same
/// read costs differently depending on what came before. Both are fixed here: freed heap
/// up to `keptFreeBytes` stays with the process (closing a document window still trims the heap
/// on purpose), and blocks from `mappedBlockBytes` on are always mapped on their own.
void TCKeepFreedHeapForReuse();

namespace TCHeapSettings {
constexpr long keptFreeBytes = 1L << 30;
/// The ceiling the allocator's own moving threshold reaches on 64-bit systems.
constexpr long mappedBlockBytes = 32L << 20;
} // namespace TCHeapSettings
