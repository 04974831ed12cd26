/*
 * Replaces the global operator new and delete of a test binary, so that heap use on chosen threads
 * can be counted. Each replacement first calls a note function, which counts only while armed and
 * only on a marked thread or a render worker, and then goes to the C allocator. The armed flag and
 * the totals are atomics shared by the threads, while the marks belong to one thread each. Direct
 * calls to malloc and free are not counted.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/prctl.h>

namespace
{
thread_local bool countingThread = false;
thread_local bool isRenderWorker = false; // once seen to be one: a worker keeps its name
// Tested before countsOnThisThread, so unarmed calls never ask the system for a thread name.
std::atomic<bool> armed { false };
std::atomic<std::int64_t> allocations { 0 }, frees { 0 };

/** Asked only while armed, of threads not marked: a worker names itself as it starts. */
bool countsOnThisThread() noexcept
{
    if (countingThread || isRenderWorker)
        return true;

    // On the stack, because this runs inside operator new, and an allocation here would lead back
    // into it. Linux thread names fit in 16 bytes with their terminator.
    char name[16] {};
    prctl (PR_GET_NAME, name, 0, 0, 0);
    const auto* prefix = kalvo::test::AllocationCounter::renderWorkerName;
    // Only the start has to match, so "kalvo render 3" counts too. A no is not remembered: the
    // thread is asked again next time, in case it takes its name later.
    isRenderWorker = std::strncmp (name, prefix, std::strlen (prefix)) == 0;
    return isRenderWorker;
}

void noteAllocation() noexcept
{
    if (armed.load (std::memory_order_relaxed) && countsOnThisThread())
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void noteFree (void* p) noexcept
{
    // Deleting null frees nothing, so it does not count.
    if (p != nullptr && armed.load (std::memory_order_relaxed) && countsOnThisThread())
        frees.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (std::size_t size) noexcept
{
    // Noted before the memory is requested, so a failed request counts as well.
    noteAllocation();
    // malloc (0) may return null, which the callers would take for a failure, so an empty request
    // gets one byte.
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    // posix_memalign refuses alignments smaller than a pointer: with 8 byte pointers, an alignment
    // of 4 is raised to 8.
    auto align =
        static_cast<std::size_t> (alignment) < sizeof (void*) ? sizeof (void*) : static_cast<std::size_t> (alignment);
    void* p = nullptr;
    return posix_memalign (&p, align, size == 0 ? 1 : size) == 0 ? p : nullptr;
}
} // namespace

namespace kalvo::test
{
void AllocationCounter::setCountingOnThisThread (bool shouldCount) noexcept { countingThread = shouldCount; }
void AllocationCounter::arm (bool shouldCount) noexcept { armed.store (shouldCount); }
std::int64_t AllocationCounter::getAllocations() noexcept { return allocations.load(); }
std::int64_t AllocationCounter::getFrees() noexcept { return frees.load(); }

void AllocationCounter::reset() noexcept
{
    allocations.store (0);
    frees.store (0);
}
} // namespace kalvo::test

//==============================================================================
// Replacements of the global allocation functions for the whole test binary.
void* operator new (std::size_t size)
{
    if (auto* p = allocate (size))
        return p;

    // The throwing forms may not return null; the nothrow forms below pass it on to their caller.
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    if (auto* p = allocate (size))
        return p;

    throw std::bad_alloc();
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = allocateAligned (size, alignment))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = allocateAligned (size, alignment))
        return p;

    throw std::bad_alloc();
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, a);
}

// Every form of delete can end in free, the aligned ones too, because free takes memory from both
// malloc and posix_memalign. The size and alignment arguments are not needed.
void operator delete (void* p) noexcept
{
    noteFree (p);
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    noteFree (p);
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    noteFree (p);
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    noteFree (p);
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    noteFree (p);
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    noteFree (p);
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    noteFree (p);
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    noteFree (p);
    std::free (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    noteFree (p);
    std::free (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    noteFree (p);
    std::free (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    noteFree (p);
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    noteFree (p);
    std::free (p);
}
