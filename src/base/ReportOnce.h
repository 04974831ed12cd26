#pragma once

#include <atomic>

namespace kalvo
{

/** Lets a path that meets the same condition again and again (every note of a
    node without a track) report it once: shouldReport() is true on the first
    call, and again only after clear() says the condition went away.

    Lock-free and allocation-free; any thread may call either method.
*/
class ReportOnce
{
public:
    /** True when the condition is new: the first call since construction or clear(). */
    bool shouldReport() noexcept { return ! reported.exchange (true, std::memory_order_relaxed); }

    /** The condition cleared; the next shouldReport() is true again. */
    void clear() noexcept
    {
        if (reported.load (std::memory_order_relaxed))
            reported.store (false, std::memory_order_relaxed);
    }

    bool isReported() const noexcept { return reported.load (std::memory_order_relaxed); }

private:
    std::atomic<bool> reported { false };
};

} // namespace kalvo
