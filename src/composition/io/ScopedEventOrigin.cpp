/*
 * Keeps one origin byte per thread; each guard saves the previous value and puts it back, so
 * guards can nest.
 */
#include "composition/io/ScopedEventOrigin.h"

namespace kalvo
{

static thread_local uint8_t threadEventOrigin = 0;

ScopedEventOrigin::ScopedEventOrigin (uint8_t origin) noexcept : previous (threadEventOrigin)
{
    threadEventOrigin = origin;
}

ScopedEventOrigin::~ScopedEventOrigin() noexcept { threadEventOrigin = previous; }

uint8_t ScopedEventOrigin::current() noexcept { return threadEventOrigin; }

} // namespace kalvo
