#pragma once

namespace kalvo
{

/** Hands the memory the process has freed but the allocator still keeps back
    to the system. A large project that was replaced leaves most of what it
    took in the allocator's free lists, scattered so that the allocator never
    gives it back by itself: the process would go on holding it. Takes some
    milliseconds with a large heap; message thread, after a project was replaced. */
void releaseFreedMemory();

} // namespace kalvo
