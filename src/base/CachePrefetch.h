#pragma once

// Hints for code that walks objects scattered over the heap: asking for a line a little
// before it is read hides the memory's latency. A hint changes nothing the code computes.

#include <cstddef>
#include <cstdint>

namespace kalvo::cacheprefetch
{

constexpr std::size_t lineBytes = 64;

/** Asks for one line to be read into the cache; any address, even one not mapped. */
inline void prefetchLine (const void* address) noexcept { __builtin_prefetch (address, 0, 3); }

/** Asks for every line that [begin, end) touches. */
inline void prefetchLines (const void* begin, const void* end) noexcept
{
    const auto first = reinterpret_cast<std::uintptr_t> (begin) & ~(std::uintptr_t) (lineBytes - 1);
    const auto last = reinterpret_cast<std::uintptr_t> (end);

    for (auto line = first; line < last; line += lineBytes)
        prefetchLine (reinterpret_cast<const void*> (line));
}

} // namespace kalvo::cacheprefetch
