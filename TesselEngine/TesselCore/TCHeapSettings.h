#pragma once

#include <cstddef>

/// Sets how the allocator keeps memory that is freed, for the whole process; called first thing at
/// the start of the application (and of programs that measure it). Left to itself, the allocator
/// hands most of a freed document's heap back to the system, and the next open or save has every
/// one of those pages faulted in and zeroed again, which takes longer than the reading itself; and
/// it moves its threshold for mapping large blocks after the first large free, so that the same
/// read costs differently depending on what came before. Both are fixed here: freed heap
/// up to `keptFreeBytes` stays with the process (closing a document window still trims the heap
/// on purpose), and blocks from `mappedBlockBytes` on are always mapped on their own.
///
/// Threads share at most `arenaCount` allocator arenas. Each worker that reads or builds a document
/// would otherwise have an arena of its own, and every one of them kept the pages that a few
/// blocks still in use hold after the document went (about a megabyte per open and close of a
/// large piece); shared, the freed room is used again by the next document.
///
/// The heap also grows in steps of `reservedHeapBytes` (address space only: pages are taken as
/// they are first written) that are asked to be backed by huge pages where the system allows them
/// for programs that ask. A document is read into a few hundred megabytes of scattered small
/// blocks, and in 4 KB pages the translation of their addresses cost as much as the reading, and
/// varied by half from one run to the next on virtual machines.
void TCKeepFreedHeapForReuse();

/// Asks for huge pages for the heap grown since the last call: the heap may outgrow its reserve
/// between calls. Cheap when it has not grown; called where a document is about to be read, with
/// what the read may take. From `expectedBytesWorthGrowing` on, the heap first grows to hold that
/// much free (up to what a trim leaves): what a read writes into heap grown during it would be in
/// small pages, and stay so.
void TCAdviseHeapGrowth(std::size_t expectedBytes = 0);

/// Until the next `TCTrimHeap`, heap freed at the end of an arena goes back to the system as it is
/// freed, and small blocks freed are merged with their free neighbours at once; called before a
/// document and its window are freed. A trim gives back the main heap's
/// end and the free pages inside every arena, but not the free end of the other arenas (those the
/// workers that read a document allocate from): only a free in that arena does, and only beyond
/// the pad and threshold that are otherwise kept. Each arena's end then stayed at the highest mark
/// any document had taken it to, which rose by a few megabytes now and then.
void TCBeginGivingBackFreedHeap();

/// Gives the freed heap back to the system (a document window closed), keeps what is freed from
/// then on again, and reserves the next step as `TCKeepFreedHeapForReuse` does. The heap it keeps
/// (live blocks scattered in pages given back around them) stays in small pages: advised, the
/// system would fill each huge page's worth holding one of them back to two megabytes.
void TCTrimHeap();
/// `TCTrimHeap` in two steps: the system's release of the freed pages, which takes long (~0.4 s for
/// the views of ten thousand strips, most of it in the kernel) and may run on any thread; then, on
/// the main thread, the rest (the reserve grows the main heap from there). A thread that allocates
/// from an arena being trimmed waits for that arena alone.
void TCReleaseFreedHeapPages();
void TCEndTrimHeap();

/// How many times `TCTrimHeap` ran: what measures the memory a closed document leaves waits for it.
int TCHeapTrimCount();

namespace TCHeapSettings {
constexpr long keptFreeBytes = 1L << 30;
constexpr int arenaCount = 4;
/// The threshold and pad while freed heap is given back (`TCBeginGivingBackFreedHeap`); the pad
/// is also the allocator's own default, which holds where no reserve is made.
constexpr long releasedFreeBytes = 128L << 10;
constexpr long defaultTopPadBytes = 128L << 10;
/// The allocator's own bound of the blocks kept in fast bins, which a teardown sets to none.
constexpr int fastBinBytes = int(64 * sizeof(std::size_t) / 4);
/// The ceiling the allocator's own moving threshold reaches on 64-bit systems.
constexpr long mappedBlockBytes = 32L << 20;
constexpr long reservedHeapBytes = 256L << 20;
/// The size of the huge pages the heap's reserve is aligned to.
constexpr std::size_t hugePageBytes = std::size_t(2) << 20;
constexpr std::size_t expectedBytesWorthGrowing = std::size_t(64) << 20;
} // namespace TCHeapSettings
