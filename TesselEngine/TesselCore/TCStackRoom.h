#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

/// Lets a recursive walk go as deep as its data does: where the calling thread's stack runs short, the
/// walk goes on on a thread of its own with a fresh stack and the caller waits for it. The frames a
/// build makes (a sanitizer's are several times larger) then never decide how deep a tree may be.
namespace TCStackRoom {

/// What a walk keeps free below its frame before it moves on to a fresh stack.
inline constexpr std::size_t reserve = std::size_t(256) * 1024;
/// The stack of each thread a walk moves on to (reserved address space, filled only as it is used).
inline constexpr std::size_t freshStackSize = std::size_t(256) * 1024 * 1024;

/// The lowest address of the calling thread's stack; null when the thread does not say.
const char *stackEnd();

/// Bytes left below the caller's frame on its thread's stack; none known gives the largest value.
inline std::size_t remaining()
{
    thread_local const char *const end = stackEnd();
    const char *here = static_cast<const char *>(__builtin_frame_address(0));
    if (end == nullptr)
        return std::size_t(-1);
    return here > end ? std::size_t(here - end) : 0;
}
/// Runs `work` on a new thread with a stack of `freshStackSize` bytes and waits for it; what it
/// throws is thrown here. Without a thread to be had it runs here.
void runOnFreshStack(const std::function<void()> &work);

/// `work()` here while `reserve` bytes are free, else on a fresh stack.
template<typename Work>
decltype(auto) withRoom(Work &&work)
{
    if (remaining() >= reserve)
        return std::forward<Work>(work)();
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        runOnFreshStack([&] { std::forward<Work>(work)(); });
    } else {
        std::optional<Result> result;
        runOnFreshStack([&] { result.emplace(std::forward<Work>(work)()); });
        return Result(std::move(*result));
    }
}

} // namespace TCStackRoom
