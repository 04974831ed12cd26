// The engine tests' counting allocator serves this test binary too.
#include "../engine/AllocationCounter.cpp"
