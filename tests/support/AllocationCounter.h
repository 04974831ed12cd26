#pragma once

#include <cstdint>

namespace kalvo::test
{

/** Counts heap allocations and frees made on marked threads, and on the
    engine's render workers (threads named renderWorkerName), while armed.
    A test binary that links the kalvo_test_allocation_counter object library
    has its global operator new and delete replaced by counting versions
    (AllocationCounter.cpp). */
struct AllocationCounter
{
    /** The name the engine's render workers carry (RenderThreadPool::workerThreadName). */
    static constexpr const char* renderWorkerName = "kalvo render";

    /** Marks or unmarks the calling thread (the audio thread). */
    static void setCountingOnThisThread (bool) noexcept;
    static void arm (bool) noexcept;
    static std::int64_t getAllocations() noexcept;
    static std::int64_t getFrees() noexcept;
    static void reset() noexcept;
};

} // namespace kalvo::test
