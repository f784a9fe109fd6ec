// The engine reserves its heap with mmap and, where the address-space limit refuses a reservation,
// writes to a poisoned address instead of failing the allocation. The peak then says nothing: one
// large refused request leaves it far below the limit. The host's own mmap answers every caller in
// its libraries, so that the fault that follows a refusal is known for the limit's doing.
//
// This file includes no header that declares mmap, whose declaration may be renamed to mmap64.
#include "TesselFormulaHost/AddressSpaceRefusals.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::atomic<bool> refused{false};

void *mapped(void *address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    const long result = ::syscall(SYS_mmap, address, length, protection, flags, fd, offset);
    if (result == -1 && errno == ENOMEM)
        refused.store(true, std::memory_order_relaxed);
    return reinterpret_cast<void *>(result);
}

} // namespace

extern "C" {

void *mmap(void *address, std::size_t length, int protection, int flags, int fd, off_t offset) noexcept
{
    return mapped(address, length, protection, flags, fd, offset);
}

void *mmap64(void *address, std::size_t length, int protection, int flags, int fd, off_t offset) noexcept
{
    return mapped(address, length, protection, flags, fd, offset);
}
}

namespace FormulaHost {

bool addressSpaceRefused()
{
    return refused.load(std::memory_order_relaxed);
}

} // namespace FormulaHost
